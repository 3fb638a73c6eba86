#include "ovbase/model/OvuCalcMMBox.h"

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmPointCloud.h"

#include <optional>

namespace ovbase {
namespace {

OvbBox FromRows(const double rows[2][3]) {
    return {OvbCoord3(rows[0]), OvbCoord3(rows[1])};
}

void Unite(std::optional<OvbBox>& sum, const OvbBox& box) {
    if (sum)
        *sum += box;
    else
        sum = box;
}

bool ToRows(const std::optional<OvbBox>& box, double rows[2][3]) {
    if (!box || !rows)
        return false;
    box->GetMin().GetComponents(rows[0]);
    box->GetMax().GetComponents(rows[1]);
    return true;
}

std::optional<OvbBox> UniteClouds(const std::vector<OvmPointCloud*>& clouds,
                                  bool (OvmPointCloud::*getBox)(double[2][3], bool) const, bool trimmed) {
    std::optional<OvbBox> sum;
    for (const OvmPointCloud* cloud : clouds) {
        double rows[2][3];
        if (cloud && (cloud->*getBox)(rows, trimmed))
            Unite(sum, FromRows(rows));
    }
    return sum;
}

} // namespace

bool OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(const double box[2][3], const OvbMatrix4& matrix,
                                                  double result[2][3]) {
    if (!box)
        return false;
    const OvbBox source = FromRows(box);
    std::optional<OvbBox> sum;
    for (char index = 0; index < OvbBox::kCornerCount; ++index) {
        const OvbCoord3 corner = source.GetCorner(index) * matrix;
        Unite(sum, {corner, corner});
    }
    return ToRows(sum, result);
}

bool OvuCalcMMBox::CalcPocFilesMMB(const std::vector<OvmPointCloud*>& clouds, double box[2][3], bool trimmed) {
    return ToRows(UniteClouds(clouds, &OvmPointCloud::CalcMMBoxTransformedWithMatrix, trimmed), box);
}

bool OvuCalcMMBox::GetPocFilesMMB(const std::vector<OvmPointCloud*>& clouds, double box[2][3], bool trimmed) {
    return ToRows(UniteClouds(clouds, &OvmPointCloud::GetMMBoxTransformedWithMatrix, trimmed), box);
}

} // namespace ovbase
