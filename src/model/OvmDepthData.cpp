/*
 * Gives depth data its visibility and placement. While a point cloud is linked, all the getters
 * answer from it; otherwise the data's own values count, and the total matrix and its inverse are
 * cached until invalidated.
 */
#include "ovbase/model/OvmDepthData.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"

namespace ovbase {

OvmDepthData::~OvmDepthData() = default;

void OvmDepthData::SetShow(bool show) {
    // The value is logged as misplaced but still stored; it shows only once no cloud is linked.
    if (m_cloud)
        LogError("linked depth data is shown and hidden with its point cloud");
    m_show = show;
}

bool OvmDepthData::IsShow() const {
    return m_cloud ? m_cloud->IsShow() : m_show;
}

void OvmDepthData::SetMatrix(const OvbMatrix4& matrix) {
    if (m_cloud)
        LogError("linked depth data is placed by its point cloud");
    m_matrix = matrix;
    SetDirtyTotalMatrix();
}

const OvbMatrix4& OvmDepthData::GetMatrix() const {
    return m_cloud ? m_cloud->GetMatrix() : m_matrix;
}

const OvbMatrix4& OvmDepthData::GetTotalMatrix() const {
    if (m_cloud)
        return m_cloud->GetTotalMatrix();
    // The own matrix acts first, then the owner's.
    return m_totalMatrix.Get([this] { return m_owner ? m_matrix * m_owner->GetMatrix() : m_matrix; });
}

const OvbMatrix4& OvmDepthData::GetTotalMatrixInv() const {
    if (m_cloud)
        return m_cloud->GetTotalMatrixInv();
    return m_totalMatrixInv.Get([this] {
        OvbMatrix4 inverse = GetTotalMatrix();
        inverse.Inverse();
        return inverse;
    });
}

void OvmDepthData::SetDirtyTotalMatrix() {
    m_totalMatrix.Invalidate();
    // The inverse is derived from the total matrix, so both caches must go together.
    m_totalMatrixInv.Invalidate();
}

} // namespace ovbase
