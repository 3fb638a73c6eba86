#include "ovbase/model/OvmPointCloud.h"

#include "model/ContentChanges.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "wql/WquFilePath.h"
#include "wql/WquUnicodeUtil.h"

namespace ovbase {

OvmPointCloud::OvmPointCloud(OvmFiles* owner) : m_owner(owner) {}

OvmPointCloud::~OvmPointCloud() = default;

std::wstring OvmPointCloud::GetName() const {
    return m_name.empty() ? GetPocFileName() : m_name;
}

std::wstring OvmPointCloud::GetPocFileName() const {
    const wql::WquFilePath path(OrvaneBaseEnv::ConvertStringUCS2IntoWquString(m_path));
    return wql::WquUnicodeUtil::ConvertStringAcpIntoUCS2(path.GetFileName());
}

void OvmPointCloud::SetBodyUniqKey(const std::wstring& key) {
    if (key == m_bodyKey)
        return;
    m_bodyKey = key;
    if (m_owner)
        m_owner->SetDirtyInstTreeMapping();
}

bool OvmPointCloud::SetPocFile(const std::wstring& path) {
    if (IsOpened())
        return false;
    m_path = path;
    return true;
}

void OvmPointCloud::SetShow(bool show) {
    const bool changed = show != m_show;
    m_show = show;
    SetDirtyBoxes();
    if (!m_owner)
        return;
    NoteShownChange(changed);
    m_owner->SetDirtyVisibleMMBox();
    SetDirtyOwnerCounts();
}

void OvmPointCloud::SetDirtyOwnerCounts() const {
    for (int flags = 0; flags <= (OvmFiles::kCountVisibleOnly | OvmFiles::kCountGridTiles); ++flags) {
        if (IsLoadTypeNormal() || (flags & OvmFiles::kCountGridTiles)) {
            m_owner->SetDirtyAllPointNum(flags);
            m_owner->SetDirtyAllPointCloudNum(flags);
        }
    }
}

void OvmPointCloud::SetMatrix(const OvbMatrix4& matrix) {
    const bool changed = !matrix.IsEqualMatrix(m_matrix);
    m_matrix = matrix;
    SetDirtyTotalMatrix();
    if (!m_owner)
        return;
    m_owner->SetDirtyMMBox();
    NoteShownChange(changed);
}

void OvmPointCloud::NoteShownChange(bool changed) const {
    // Grid tiles are placed and shown by drawing itself, as the cameras move.
    if (changed && IsLoadTypeNormal() && m_owner)
        NotePictureChange(*m_owner);
}

const OvbMatrix4& OvmPointCloud::GetTotalMatrix() const {
    const std::lock_guard lock(m_cacheMutex);
    return m_totalMatrix.Get([this] { return m_owner ? m_matrix * m_owner->GetMatrix() : m_matrix; });
}

const OvbMatrix4& OvmPointCloud::GetTotalMatrixInv() const {
    const std::lock_guard lock(m_cacheMutex);
    return m_totalMatrixInv.Get([this] {
        OvbMatrix4 inverse = GetTotalMatrix();
        inverse.Inverse();
        return inverse;
    });
}

void OvmPointCloud::SetDirtyTotalMatrix() {
    const std::lock_guard lock(m_cacheMutex);
    m_totalMatrix.Invalidate();
    m_totalMatrixInv.Invalidate();
    SetDirtyBoxes();
}

bool OvmPointCloud::IsDirtyTotalMatrix() const {
    const std::lock_guard lock(m_cacheMutex);
    return !m_totalMatrix.IsValid();
}

OvmPointCloud::PointCloudType OvmPointCloud::GetPointCloudType() const {
    const std::lock_guard lock(m_cacheMutex);
    if (!m_type) {
        PointCloudType type = kPlainCloud;
        int firstDimension = 0;
        int secondDimension = 0;
        if (ReadPointCloudInfo(type, firstDimension, secondDimension))
            m_type = type;
    }
    return m_type.value_or(kPlainCloud);
}

void OvmPointCloud::SetDirtyPointCloudInfo() {
    const std::lock_guard lock(m_cacheMutex);
    m_type.reset();
}

bool OvmPointCloud::IsDirtyPointCloudInfo() const {
    const std::lock_guard lock(m_cacheMutex);
    return !m_type;
}

bool OvmPointCloud::GetMMBoxTransformedWithMatrix(double box[2][3], bool trimmed) const {
    const std::lock_guard lock(m_cacheMutex);
    const BoxCache& cache = trimmed ? m_trimmedBox : m_fullBox;
    return cache.Get(box, [&](double fresh[2][3]) { return CalcMMBoxTransformedWithMatrix(fresh, trimmed); });
}

void OvmPointCloud::SetDirtyBoxes() {
    const std::lock_guard lock(m_cacheMutex);
    m_fullBox.SetDirty();
    m_trimmedBox.SetDirty();
}

} // namespace ovbase
