#include "ovbase/model/OvuCalcMMBox.h"

#include "model/BoxUnion.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmPointCloud.h"

namespace ovbase {
namespace {

BoxUnion UniteClouds(const std::vector<OvmPointCloud*>& clouds, bool (OvmPointCloud::*getBox)(double[2][3], bool) const,
                     bool trimmed) {
    BoxUnion all;
    for (const OvmPointCloud* cloud : clouds)
        all.AddFrom([&](double rows[2][3]) { return cloud && (cloud->*getBox)(rows, trimmed); });
    return all;
}

} // namespace

bool OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(const double box[2][3], const OvbMatrix4& matrix,
                                                  double result[2][3]) {
    if (!box)
        return false;
    const OvbBox source = ToBox(box);
    BoxUnion corners;
    for (char index = 0; index < OvbBox::kCornerCount; ++index) {
        const OvbCoord3 corner = source.GetCorner(index) * matrix;
        corners.Add({corner, corner});
    }
    return corners.CopyTo(result);
}

bool OvuCalcMMBox::CalcPocFilesMMB(const std::vector<OvmPointCloud*>& clouds, double box[2][3], bool trimmed) {
    return UniteClouds(clouds, &OvmPointCloud::CalcMMBoxTransformedWithMatrix, trimmed).CopyTo(box);
}

bool OvuCalcMMBox::GetPocFilesMMB(const std::vector<OvmPointCloud*>& clouds, double box[2][3], bool trimmed) {
    return UniteClouds(clouds, &OvmPointCloud::GetMMBoxTransformedWithMatrix, trimmed).CopyTo(box);
}

} // namespace ovbase
