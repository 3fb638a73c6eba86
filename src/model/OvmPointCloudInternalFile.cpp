#include "ovbase/model/OvmPointCloudInternal.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmPointCloud.h"

#include <initializer_list>

namespace ovbase {
namespace {

using platform::SystemPath;
using wql::WqmGpOutOfCoreManager;
using wql::WqmPointCloud;

/// Null when the file is not a usable cloud.
std::unique_ptr<WqmPointCloud> OpenKernelCloud(const SystemPath& path) {
    auto cloud = std::make_unique<WqmPointCloud>();
    WqmPointCloud::ResetLastReOpenStatus();
    const std::string keptBase = WqmGpOutOfCoreManager::GetOutOfCoreFileKeepedBase();
    WqmGpOutOfCoreManager::SetOutOfCoreFileKeepedBase(path.Folder().string());
    const bool opened = cloud->ReOpenOutOfCoreFile(path.Name().string(), /*readOnly=*/true, /*inKeptBase=*/true);
    WqmGpOutOfCoreManager::SetOutOfCoreFileKeepedBase(keptBase);
    return opened ? std::move(cloud) : nullptr;
}

void Close(WqmPointCloud& cloud) {
    cloud.Finalize();
    cloud.Initialize();
}

/// Works across file systems too. After a failure the file is at `from` only.
bool MoveFile(const SystemPath& from, const SystemPath& to) {
    if (platform::Rename(from, to)) {
        LogInfo("MoveFile Succeeded");
        return true;
    }
    if (!platform::CopyFile(from, to))
        return Fail("cannot move " + from.string() + " to " + to.string());
    if (!platform::RemoveFile(from)) {
        platform::RemoveFile(to);
        return Fail("cannot remove " + from.string());
    }
    LogInfo("CopyFile And DeleteFile Succeeded");
    return true;
}

/// Tells a file in the vault where it came from, which is where its layer file stays.
bool RecordOrigin(WqmPointCloud& cloud, const std::string& linkPath) {
    if (!cloud.ReOpenOutOfCoreFile(linkPath, /*readOnly=*/false))
        return false;
    cloud.SetOrgFileName(linkPath);
    const bool stored = cloud.PrepareForSerializeStore();
    Close(cloud);
    return stored;
}

/// Moves the open cloud's file to `target` and reopens it through a link in its old place.
bool ReplaceByLink(WqmPointCloud& cloud, const std::string& target, const std::string& uuid) {
    const std::string source = cloud.GetOutOfCoreFilePath();
    const bool knowsOrigin = !cloud.GetOrgFileName().empty();
    const WqmPointCloud::ACCS access(&cloud);
    Close(cloud);
    WqmPointCloud::ResetLastReOpenStatus();

    bool inVault = MoveFile(source, target);
    if (inVault) {
        if (WqmPointCloud::WriteUuidToLinkPoc(source, uuid) && (knowsOrigin || RecordOrigin(cloud, source)) &&
            cloud.ReOpenOutOfCoreFile(source))
            return true;
        LogError("cannot link " + source + " to the vault");
        inVault = !MoveFile(target, source);
    }
    if (!cloud.ReOpenOutOfCoreFile(inVault ? target : source))
        LogError("cannot reopen " + source);
    return false;
}

} // namespace

bool OvmPointCloudInternal::IsOpened() const {
    return !m_reopening && m_cloud;
}

int OvmPointCloudInternal::GetPocFileVersion() const {
    return m_cloud ? static_cast<int>(m_cloud->GetOutOfCoreFileVersion()) : -1;
}

void OvmPointCloudInternal::ClearPointCloud() {
    m_userData.reset();
    m_cloud = nullptr;
    m_ownedCloud.reset();
    SetDirtyContents();
}

void OvmPointCloudInternal::SetDirtyContents() {
    m_scanIndexKey = -1;
    SetDirtyTotalMatrix();
    if (m_owner) {
        m_owner->SetDirtyMMBox();
        SetDirtyOwnerCounts();
        NoteShownChange(true);
    }
}

bool OvmPointCloudInternal::ReOpenPocFile() {
    return !m_path.empty() && ReOpenPocFile(m_path);
}

bool OvmPointCloudInternal::ReOpenPocFile(const std::wstring& path) {
    if (m_borrowed)
        return Fail("a borrowed point cloud cannot be reopened");
    WqmGpOutOfCoreManager::ClearFailedFlag();
    const SystemPath file(path);
    if (file.empty())
        return Fail("the point cloud's path is empty");
    const std::wstring formerDpmPath = GetCorrespondingDpmFilePath();
    m_path = path;
    // Only decides that this reopening fails; the open cloud is kept either way.
    if (!platform::FoundFile(file))
        return false;
    return ReplaceKernelCloud(formerDpmPath, OpenKernelCloud(file));
}

std::unique_ptr<WqmPointCloud> OvmPointCloudInternal::OpenPocFileApart(const std::wstring& path) {
    WqmGpOutOfCoreManager::ClearFailedFlag();
    const SystemPath file(path);
    // Only decides that this opening fails.
    if (file.empty() || !platform::FoundFile(file))
        return nullptr;
    return OpenKernelCloud(file);
}

bool OvmPointCloudInternal::AdoptPocFile(const std::wstring& path, std::unique_ptr<WqmPointCloud> opened) {
    if (m_borrowed)
        return Fail("a borrowed point cloud cannot be reopened");
    if (path.empty())
        return Fail("the point cloud's path is empty");
    const std::wstring formerDpmPath = GetCorrespondingDpmFilePath();
    m_path = path;
    return opened && ReplaceKernelCloud(formerDpmPath, std::move(opened));
}

bool OvmPointCloudInternal::ReplaceKernelCloud(const std::wstring& formerDpmPath,
                                               std::unique_ptr<WqmPointCloud> opened) {
    m_reopening = true;
    ClearPointCloud();
    m_ownedCloud = std::move(opened);
    m_cloud = m_ownedCloud.get();
    if (m_cloud) {
        ReadMatrix(m_matrix);
        SetDirtyPointCloudInfo();
        RenewDepthData(formerDpmPath);
    }
    m_reopening = false;
    SetDirtyContents();
    return m_cloud != nullptr;
}

void OvmPointCloudInternal::RenewDepthData(const std::wstring& formerDpmPath) {
    // Depth data that lay beside the former file must not describe the new one.
    for (OvmDepthData* data : std::initializer_list<OvmDepthData*>{m_depthMap, m_trajectory}) {
        if (data && data->m_path == formerDpmPath)
            data->SetDpmFilePath(GetCorrespondingDpmFilePath());
    }
    ClearDepthMap();
    PrepareDepthMap();
    ClearDepthLineTrajectory();
    PrepareDepthLineTrajectory();
}

bool OvmPointCloudInternal::MoveToVault(const std::string& uuid) {
    if (!IsOpened() || !m_cloud->IsOutOfCore())
        return Fail("the point cloud is not open");
    const std::string source = m_cloud->GetOutOfCoreFilePath();
    if (WqmPointCloud::IsLinkPoc(source))
        return Fail(source + " is a link already");
    const SystemPath vault = WqmGpOutOfCoreManager::GetOutOfCoreFileVaultBase();
    const std::string name = WqmPointCloud::GetFileNameInVault(uuid);
    if (vault.empty() || name.empty())
        return Fail("there is no vault, or the UUID cannot name a file");
    const SystemPath target = vault / name;
    // A name that could not be looked at may hold another cloud, which the move would replace.
    const platform::LookUp look = platform::Look(target, platform::Links::Refuse);
    if (look.There())
        return Fail(target.string() + " exists already");
    if (look.Unknown()) {
        LogWarning("cannot move a point cloud to " + target.string() +
                   ", which cannot be looked at: " + platform::ErrorText(look.error));
        return false;
    }
    if (!m_cloud->PrepareForSerializeStore())
        return Fail("the edited layers of " + source + " cannot be stored");

    m_reopening = true;
    const bool moved = ReplaceByLink(*m_cloud, target.string(), uuid);
    if (moved || m_cloud->GetOutOfCoreFilePath() == target.string())
        m_path = target.wstring();
    if (!m_cloud->IsOutOfCore())
        ClearPointCloud();
    m_reopening = false;
    return moved;
}

} // namespace ovbase
