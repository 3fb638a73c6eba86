#include "ovbase/model/OvmPointCloudInternal.h"

#include "model/ObjectArray.h"
#include "model/TrimmedBox.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvuCalcMMBox.h"
#include "ovbase/spatial/OvuVisitPoints.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <string_view>

namespace ovbase {

OvmPointCloudInternal::OvmPointCloudInternal(OvmFiles* owner, void* kernelCloud) : OvmPointCloud(owner) {
    auto* cloud = static_cast<wql::WqmPointCloud*>(kernelCloud);
    if (!cloud)
        return;
    m_path = platform::ToWide(cloud->GetOutOfCoreFilePath());
    // Only refuses to adopt the kernel cloud; nothing on disk changes.
    if (!platform::FoundFile(m_path)) {
        LogError("the kernel cloud has no file");
        return;
    }
    m_cloud = cloud;
    m_borrowed = true;
    wql::WqmPointCloud::ResetLastReOpenStatus();
}

OvmPointCloudInternal::~OvmPointCloudInternal() {
    if (m_userData && m_userData->IsHoldingDrawResource())
        LogError("a point cloud is deleted while it holds drawing resources");
}

bool OvmPointCloudInternal::CalcMMBox(double box[2][3], bool trimmed) const {
    if (!m_cloud || !box)
        return false;
    if (trimmed)
        return CalcTrimmedBox(*m_cloud, box);

    // An empty cloud has an inside-out box, which a transformation would turn into a real one.
    float full[2][3];
    if (!m_cloud->GetMMBox(full) || full[0][0] > full[1][0])
        return false;
    std::ranges::copy(full[0], box[0]);
    std::ranges::copy(full[1], box[1]);
    return true;
}

bool OvmPointCloudInternal::CalcMMBoxTransformedWithMatrix(double box[2][3], bool trimmed) const {
    return CalcMMBox(box, trimmed) && OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(box, GetTotalMatrix(), box);
}

bool OvmPointCloudInternal::Accept(OvuVisitPoints* visitor) const {
    if (!visitor)
        return Fail("there is no visitor");
    if (!m_cloud)
        return Fail("the point cloud is not open");
    visitor->m_pointCloud = this;
    visitor->OnPointCloudChanged(this);
    return m_cloud->DoForPoint(visitor->m_editor.get()) || Fail("the points could not be visited");
}

std::uint64_t OvmPointCloudInternal::GetPointNum() const {
    return m_cloud ? m_cloud->GetPointNum() : 0;
}

bool OvmPointCloudInternal::IsSetDensityRadius() const {
    return m_cloud && m_cloud->IsSetDensityRadius();
}

void OvmPointCloudInternal::UpdateLayerPointNum() const {
    if (m_cloud)
        m_cloud->UpdateLayerPointNum();
}

bool OvmPointCloudInternal::GetLayerPointNum(std::vector<std::int64_t>& counts) const {
    if (!m_cloud || !m_cloud->IsValidLayerPointNum())
        return false;
    counts.assign(wql::WqmPointCloud::kLayerNum, 0);
    if (const std::int64_t* stored = m_cloud->GetLayerPointNumPtr())
        std::copy_n(stored, counts.size(), counts.begin());
    return true;
}

void OvmPointCloudInternal::SetUpAsDelayByGrid(const std::wstring& path, int level, int x, int y) {
    m_path = path;
    m_gridLevel = level;
    m_gridX = x;
    m_gridY = y;
    m_loadType = kLoadDelayByGrid;
}

void OvmPointCloudInternal::ForceSetPointCloudType(PointCloudType type) {
    const std::lock_guard lock(m_cacheMutex);
    m_type = type;
}

void OvmPointCloudInternal::AttachUserData(UserData* data) {
    if (data == m_userData.get())
        return;
    m_userData.reset(data);
    if (data)
        data->OnAttached();
}

OvmPointCloudInternal::UserData* OvmPointCloudInternal::ReleaseUserData() {
    UserData* data = m_userData.release();
    if (data)
        data->OnReleased();
    return data;
}

void OvmPointCloudInternal::ClearBufferObject() {
    if (m_userData)
        m_userData->ClearBufferObject();
}

void OvmPointCloudInternal::ClearBufferObjectUnder(unsigned drawNumber) {
    if (m_userData)
        m_userData->ClearBufferObjectUnder(drawNumber);
}

std::wstring OvmPointCloudInternal::GetCorrespondingDpmFilePath() const {
    constexpr std::wstring_view kExtension = L"dpm";
    if (m_path.size() < kExtension.size())
        return m_path;
    return m_path.substr(0, m_path.size() - kExtension.size()).append(kExtension);
}

void OvmPointCloudInternal::Link(OvmDepthData* data, const std::wstring& path) {
    if (!data)
        return;
    data->m_cloud = this;
    data->SetDpmFilePath(path);
}

OvmDepthMap* OvmPointCloudInternal::PrepareDepthMap() {
    if (!m_depthMap && m_owner && GetPointCloudType() == kPanoramicScan)
        PrepareDepthMap(GetCorrespondingDpmFilePath());
    return m_depthMap;
}

OvmDepthMap* OvmPointCloudInternal::PrepareDepthMap(const std::wstring& path) {
    if (!m_depthMap && m_owner) {
        const OvmFiles::CriticalSectionForFiles lock;
        const int index = m_owner->CreateDepthMap();
        m_depthMap = ObjectAt(m_owner->GetDepthMapArray(), index);
        Link(m_depthMap, path);
    }
    return m_depthMap;
}

OvmDepthLineTrajectory* OvmPointCloudInternal::PrepareDepthLineTrajectory() {
    if (!m_trajectory && m_owner && GetPointCloudType() == kLineScan) {
        const OvmFiles::CriticalSectionForFiles lock;
        const int index = m_owner->CreateDepthLineTrajectory();
        m_trajectory = ObjectAt(m_owner->GetDepthLineTrajectoryArray(), index);
        Link(m_trajectory, GetCorrespondingDpmFilePath());
    }
    return m_trajectory;
}

void OvmPointCloudInternal::ClearDepthMap() {
    if (m_depthMap)
        m_depthMap->ClearData();
}

void OvmPointCloudInternal::ClearDepthLineTrajectory() {
    if (m_trajectory)
        m_trajectory->ClearData();
}

} // namespace ovbase
