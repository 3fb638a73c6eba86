#pragma once

#include "ovbase/foundation/Cached.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/BoxCache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvuVisitPoints;

/// What the renderer keeps with a cloud.
class OVBASE_API OvmPointCloudUserData {
public:
    virtual ~OvmPointCloudUserData() = default;

    /// True when the data needs a deferred release: only a drawing thread may delete it.
    virtual bool IsHoldingDrawResource() const { return false; }
    /// Called once a cloud has taken the data over; empty here and in the renderer's data.
    virtual void OnAttached() {}
    /// Called when a cloud hands the data back to the caller of ReleaseUserData; empty here and in the renderer's data.
    virtual void OnReleased() {}
    virtual void ClearBufferObject() {}
    /// Frees the GPU buffers that belong to draws numbered below `drawNumber`.
    virtual void ClearBufferObjectUnder(unsigned /*drawNumber*/) {}
};

/// A point cloud of a project: its identity, placement and display state. The points stay in the kernel's file.
///
/// Several threads may read a cloud at once. To reopen, move or close it, stop the background drawing and hold the
/// project-data lock.
class OVBASE_API OvmPointCloud {
public:
    enum PointCloudType : int {
        kPlainCloud = 0,    ///< No scan structure, or none that can be read.
        kPanoramicScan = 1, ///< Taken from one position; has a depth map.
        kLineScan = 2,      ///< Taken along a path; has a depth-line trajectory.
    };

    enum LoadType : int {
        kLoadNormal = 0,
        kLoadDelayByGrid = 1, ///< A level-of-detail tile whose file is opened on demand.
    };

    /// Marks a cell of the scan table in which nothing was measured.
    static constexpr std::uint64_t kNoScanPoint = ~std::uint64_t{0};

    using UserData = OvmPointCloudUserData;

    OvmPointCloud(const OvmPointCloud&) = delete;
    OvmPointCloud& operator=(const OvmPointCloud&) = delete;

    /// Position in the project's array; -1 for a grid tile.
    int GetIndex() const { return m_index; }
    void SetId(int id) { m_id = id; }
    int GetId() const { return m_id; }
    void SetName(const std::wstring& name) { m_name = name; }
    /// The file's name while the cloud has none of its own.
    std::wstring GetName() const;
    void SetBodyUniqKey(const std::wstring& key);
    const std::wstring& GetBodyUniqKey() const { return m_bodyKey; }

    /// Refused while the cloud is open.
    bool SetPocFile(const std::wstring& path);
    const std::wstring& GetPocFilePath() const { return m_path; }

    void SetLoaded(bool loaded) { m_loaded = loaded; }
    bool IsLoaded() const { return m_loaded; }
    void SetToBeRemoved(bool toBeRemoved) { m_toBeRemoved = toBeRemoved; }
    bool IsToBeRemoved() const { return m_toBeRemoved; }
    LoadType GetLoadType() const { return m_loadType; }
    bool IsLoadTypeNormal() const { return m_loadType == kLoadNormal; }
    /// The cell of a grid tile; -1 for other clouds.
    int GetGridLevelIndex() const { return m_gridLevel; }
    int GetGridIndexX() const { return m_gridX; }
    int GetGridIndexY() const { return m_gridY; }

    void SetShow(bool show);
    bool IsShow() const { return m_show; }
    void SetInHighlightInstancePath(bool inPath) { m_inHighlightPath = inPath; }
    bool IsInHighlightInstancePath() const { return m_inHighlightPath; }
    /// The colours at the high and the low end of the cloud's own colour ramp.
    void SetPointCloudColorH(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_colorH.begin()); }
    void GetPointCloudColorH(unsigned char rgba[4]) const { std::ranges::copy(m_colorH, rgba); }
    void SetPointCloudColorL(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_colorL.begin()); }
    void GetPointCloudColorL(unsigned char rgba[4]) const { std::ranges::copy(m_colorL, rgba); }

    /// From the cloud's own coordinates to the project's.
    void SetMatrix(const OvbMatrix4& matrix);
    const OvbMatrix4& GetMatrix() const { return m_matrix; }
    /// The own matrix times the project's.
    const OvbMatrix4& GetTotalMatrix() const;
    const OvbMatrix4& GetTotalMatrixInv() const;
    /// Also drops the transformed boxes.
    void SetDirtyTotalMatrix();
    bool IsDirtyTotalMatrix() const;

    /// Read from the file once; a failed read gives kPlainCloud and is tried again.
    PointCloudType GetPointCloudType() const;
    void SetDirtyPointCloudInfo();
    bool IsDirtyPointCloudInfo() const;

    /// A trimmed box leaves out up to 2.5 % of the points on each side of each axis, so that stray points far from the
    /// scene do not decide its size. It is made of the cells of the point tree, not of the points, and widened by a
    /// tenth of its size on every side. CalcMMBox is in the cloud's own coordinates; the Get form is cached.
    virtual bool GetMMBoxTransformedWithMatrix(double box[2][3], bool trimmed) const;
    virtual bool CalcMMBox(double box[2][3], bool trimmed) const = 0;
    virtual bool CalcMMBoxTransformedWithMatrix(double box[2][3], bool trimmed) const = 0;

    virtual bool Accept(OvuVisitPoints* visitor) const = 0;
    virtual std::uint64_t GetPointNum() const = 0;
    virtual bool IsSetDensityRadius() const = 0;
    virtual void UpdateLayerPointNum() const = 0;
    /// One count for each of the 256 layers. False while the counts are not up to date.
    virtual bool GetLayerPointNum(std::vector<std::int64_t>& counts) const = 0;

    virtual bool ReOpenPocFile() = 0;
    /// The path is kept even when the file cannot be opened. A matrix stored in the file replaces the cloud's.
    virtual bool ReOpenPocFile(const std::wstring& path) = 0;
    virtual bool IsOpened() const = 0;
    /// -1 while the cloud is not open.
    virtual int GetPocFileVersion() const = 0;
    /// Closes the file and deletes the renderer's data.
    virtual void ClearPointCloud() = 0;

    virtual bool ReadMatrix(OvbMatrix4& matrix) const = 0;
    /// The scan grid has `firstDimension` times `secondDimension` cells.
    virtual bool ReadPointCloudInfo(PointCloudType& type, int& firstDimension, int& secondDimension) const = 0;
    /// The cell of the scan grid in which a point was measured.
    virtual bool ReadScanIndex(std::uint64_t pointIndex, int& scanIndex) const = 0;
    /// Makes a table that gives each cell of the scan grid its point index or kNoScanPoint, and adds the number of
    /// points to `count`. The caller frees the table with delete[], also when false comes with a table.
    virtual bool ReadAllScanPointData(std::uint64_t& count, std::uint64_t*& table) const = 0;

protected:
    explicit OvmPointCloud(OvmFiles* owner);
    virtual ~OvmPointCloud();

    std::wstring GetPocFileName() const;

private:
    friend class OvmFiles;
    friend class OvmPointCloudInternal;

    void SetDirtyBoxes();
    void SetDirtyOwnerCounts() const;
    /// Counts a change of how a cloud that its project lists shows (its visibility, placement or file): saved pictures
    /// of it are out of date.
    void NoteShownChange(bool changed) const;

    OvmFiles* m_owner;
    int m_index = -1;
    int m_id = -1;
    std::wstring m_name;
    std::wstring m_bodyKey;
    std::wstring m_path;

    bool m_loaded = true;
    std::atomic<bool> m_toBeRemoved = false;
    LoadType m_loadType = kLoadNormal;
    int m_gridLevel = -1;
    int m_gridX = -1;
    int m_gridY = -1;

    std::atomic<bool> m_show = true;
    std::atomic<bool> m_inHighlightPath = false;
    std::array<unsigned char, 4> m_colorH{255, 255, 255, 255};
    std::array<unsigned char, 4> m_colorL{0, 0, 0, 255};
    OvbMatrix4 m_matrix;

    /// The draw workers of several views may be the first to ask at the same time.
    mutable std::recursive_mutex m_cacheMutex;
    Cached<OvbMatrix4> m_totalMatrix;
    Cached<OvbMatrix4> m_totalMatrixInv;
    BoxCache m_fullBox;
    BoxCache m_trimmedBox;
    mutable std::optional<PointCloudType> m_type;
};

} // namespace ovbase
