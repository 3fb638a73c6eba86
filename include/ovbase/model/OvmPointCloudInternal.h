#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/model/OvmPointCloud.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wql {
class WqmPointCloud;
}

namespace ovbase {

class OvmDepthData;
class OvmDepthLineTrajectory;
class OvmDepthMap;

/// The point cloud over a kernel cloud, which is either opened and owned here or borrowed from the host. A borrowed
/// one is never replaced, and the host deletes it after this body. Only a project makes and deletes these.
class OVBASE_API OvmPointCloudInternal : public OvmPointCloud {
public:
    /// Null while no file is open.
    const wql::WqmPointCloud* GetPointCloud() const { return m_cloud; }
    wql::WqmPointCloud* ModifyPointCloud() { return m_cloud; }

    bool CalcMMBox(double box[2][3], bool trimmed) const override;
    bool CalcMMBoxTransformedWithMatrix(double box[2][3], bool trimmed) const override;
    bool Accept(OvuVisitPoints* visitor) const override;
    std::uint64_t GetPointNum() const override;
    bool IsSetDensityRadius() const override;
    void UpdateLayerPointNum() const override;
    bool GetLayerPointNum(std::vector<std::int64_t>& counts) const override;

    bool ReOpenPocFile() override;
    bool ReOpenPocFile(const std::wstring& path) override;
    /// Opens a point-cloud file into a kernel cloud of no project, so that a thread may read the file without the
    /// project-data lock and then hand the cloud to AdoptPocFile under it. Null when the file cannot be opened.
    static std::unique_ptr<wql::WqmPointCloud> OpenPocFileApart(const std::wstring& path);
    /// ReOpenPocFile of `path` with the cloud that OpenPocFileApart opened from it; null changes nothing but the path.
    bool AdoptPocFile(const std::wstring& path, std::unique_ptr<wql::WqmPointCloud> opened);
    bool IsOpened() const override;
    int GetPocFileVersion() const override;
    void ClearPointCloud() override;

    bool ReadMatrix(OvbMatrix4& matrix) const override;
    bool ReadPointCloudInfo(PointCloudType& type, int& firstDimension, int& secondDimension) const override;
    bool ReadScanIndex(std::uint64_t pointIndex, int& scanIndex) const override;
    bool ReadAllScanPointData(std::uint64_t& count, std::uint64_t*& table) const override;

    /// Makes the cloud a grid tile. Nothing is opened.
    void SetUpAsDelayByGrid(const std::wstring& path, int level, int x, int y);
    /// Spares the file from being read for its type.
    void ForceSetPointCloudType(PointCloudType type);

    /// Moves the file into the kernel's vault and leaves a link file in its place. After a failure the file is where
    /// it was and the cloud is open.
    bool MoveToVault(const std::string& uuid);

    /// Takes ownership and deletes the data attached before.
    void AttachUserData(UserData* data);
    /// Hands ownership to the caller.
    UserData* ReleaseUserData();
    UserData* GetUserData() const { return m_userData.get(); }
    void ClearUserData() { m_userData.reset(); }
    void ClearDispElem() { ClearUserData(); }
    void ClearBufferObject();
    void ClearBufferObjectUnder(unsigned drawNumber);
    void SetIntensityCustomDrawMode(bool custom) { m_intensityCustomDrawMode = custom; }
    bool IsIntensityCustomDrawMode() const { return m_intensityCustomDrawMode; }

    /// The cloud's path with "dpm" for its last three characters.
    std::wstring GetCorrespondingDpmFilePath() const;

    /// The project owns the depth data. Prepare gives the linked object, or links a new one when the cloud's type has
    /// such data (the form with a path does not ask the type); no file is read. Clear empties it and keeps the link.
    OvmDepthMap* GetDepthMap() const { return m_depthMap; }
    OvmDepthMap* PrepareDepthMap();
    OvmDepthMap* PrepareDepthMap(const std::wstring& path);
    void ClearDepthMap();
    OvmDepthLineTrajectory* GetDepthLineTrajectory() const { return m_trajectory; }
    OvmDepthLineTrajectory* PrepareDepthLineTrajectory();
    void ClearDepthLineTrajectory();

private:
    friend class OvmDepthLineTrajectory;
    friend class OvmDepthMap;
    friend class OvmFiles;

    /// `kernelCloud` is a wql::WqmPointCloud to borrow, or null.
    OvmPointCloudInternal(OvmFiles* owner, void* kernelCloud);
    ~OvmPointCloudInternal() override;

    void SetDirtyContents();
    /// Puts `opened` in place of the cloud that is open.
    bool ReplaceKernelCloud(const std::wstring& formerDpmPath, std::unique_ptr<wql::WqmPointCloud> opened);
    void Link(OvmDepthData* data, const std::wstring& path);
    void RenewDepthData(const std::wstring& formerDpmPath);
    bool CheckAttributesReadable() const;

    wql::WqmPointCloud* m_cloud = nullptr; ///< The owned cloud or the borrowed one.
    std::unique_ptr<wql::WqmPointCloud> m_ownedCloud;
    bool m_borrowed = false;
    std::atomic<bool> m_reopening = false;

    std::unique_ptr<UserData> m_userData;
    bool m_intensityCustomDrawMode = false;

    OvmDepthMap* m_depthMap = nullptr;
    OvmDepthLineTrajectory* m_trajectory = nullptr;
    mutable std::atomic<std::int64_t> m_scanIndexKey = -1; ///< The kernel's data key; negative until it is known.
};

} // namespace ovbase
