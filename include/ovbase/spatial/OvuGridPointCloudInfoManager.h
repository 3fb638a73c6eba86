#pragma once

#include "ovbase/foundation/Export.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmPointCloud;
class OvvDrawMethodManager;

/// The level-of-detail tiles of one point cloud stored as a pyramid of square cells over the project's XY plane.
/// Level 0 has the smallest cells. A tile is an unmanaged cloud of the project, made when its cell is first needed
/// and opened later; tiles that leave the views' range are marked and removed when drawing allows.
///
/// There is no lock of its own: OpenGridPoc and the destruction take the project-data lock, and every other operation
/// is called with it held.
class OVBASE_API OvuGridPointCloudInfoManager {
public:
    using Cell = std::pair<int, int>;
    using Polygon = std::vector<std::pair<double, double>>;

    explicit OvuGridPointCloudInfoManager(OvmFiles* owner);
    OvuGridPointCloudInfoManager(const OvuGridPointCloudInfoManager&) = delete;
    OvuGridPointCloudInfoManager& operator=(const OvuGridPointCloudInfoManager&) = delete;
    virtual ~OvuGridPointCloudInfoManager();
    /// The project calls it before it deletes the manager: every tile goes.
    virtual void OnPreDelete();

    static int GetGridPocLevelMaxNum() { return 6; }
    static std::string GetGridPocInfoIniFileName() { return "GridPocInfo.ini"; }
    /// Appends the widths that "GridPocInfo.ini" in `folder` lists, up to the first level it lacks.
    static bool GetGridWidthFromGridPocIniFile(const std::string& folder, std::vector<double>& widths);
    /// "Grid_point_cloud_<level>_<x>_<y>.poc", case aside; with `acceptLayerFile` the layer side file too.
    static bool IsGridPointCloudFileName(const std::string& name, bool acceptLayerFile);
    /// Cells at least this wide (mm) must lie wholly inside the valid area of restricted drawing.
    static double GetRestrictGridPocTolerance();
    /// In cells around an eye cell.
    static int GetGridPocKeepRange(int level);
    static int GetGridPocPrefetchRange(int level);
    /// The cell that holds a coordinate (mm).
    static int CellIndex(double coordinate, double width);

    /// Widths (mm) by level, ascending. -1 for a level out of range.
    double GetGridPocWidth(int level) const;
    const std::vector<double>& GetGridPocWidth() const { return m_widths; }
    std::vector<double>& ModifyGridPocWidth() { return m_widths; }
    void SetGridPocWidth(const std::vector<double>& widths) { m_widths = widths; }
    int GetGridLevelNum() const { return static_cast<int>(m_widths.size()); }

    /// Absolute, or relative to the project's session folder.
    const std::wstring& GetGridPocFolder() const { return m_folder; }
    void SetGridPocFolder(const std::wstring& folder);
    const std::wstring& GetGridPocAbsolutePath() const;
    bool IsExternalGirdPoc() const;
    std::wstring CreateGridPocFileNameWithPath(int level, int x, int y) const;

    int GetGeneratedRevisionNumber() const { return m_generatedRevision; }
    void SetGeneratedRevisionNumber(int revision) { m_generatedRevision = revision; }
    const std::wstring& GetGridPocName() const { return m_name; }
    void SetGridPocName(const std::wstring& name) { m_name = name; }
    bool IsShow() const { return m_show; }
    void SetShow(bool show) { m_show = show; }
    OvmFiles* GetOwner() const { return m_owner; }

    /// Null when the cell has no tile (logged), or when its tile is marked and `skipMarked` is set. Makes nothing.
    OvmPointCloud* GetGridPointCloud(int x, int y, int level, bool skipMarked) const;
    /// A new tile of the cell, not opened. An occupied cell keeps its tile, which is given back unmarked.
    OvmPointCloud* CreateGridPointCloud(int level, int x, int y, double width, int threadId);
    void RemoveGridPointCloud(OvmPointCloud* tile, bool onlyWhenMarked, int threadId);
    void RemoveGridPointCloudIfToBeRemoved();
    /// Marks every tile of the level farther than `range` cells, along some axis, from each of `cells`.
    void RemoveOutOfRangeGridInfo(int level, int range, const std::vector<Cell>& cells);
    /// Opens the first closed tile (passing over those kept for their depth map), or else removes one marked tile while
    /// no drawing needs it. True when it tried to open one.
    bool OpenGridPoc(OvvDrawMethodManager* manager);
    /// The tiles of a level by cell.
    const std::vector<std::map<Cell, OvmPointCloud*>>& GetGridPointCloudMaps() const { return m_tiles; }

    /// Whether restricted drawing leaves the cell out; remembered per cell until ClearValidAreaCache.
    bool IsRestrictGridPoc(int level, int x, int y, double minX, double minY, double width,
                           const std::vector<Polygon>& validArea);
    void ClearValidAreaCache() { m_validCells.clear(); }

    /// A manager of `target` (null: the owner) with this one's folder, widths, name, show flag and revision; no tile.
    OvuGridPointCloudInfoManager* Duplicate(OvmFiles* target) const;

private:
    void ClearAll();
    void RemoveAllGridPointCloud(int threadId);

    OvmFiles* m_owner;
    std::vector<std::map<Cell, OvmPointCloud*>> m_tiles;
    std::vector<double> m_widths;
    std::wstring m_folder;
    mutable std::wstring m_absoluteFolder;
    int m_generatedRevision = -1;
    std::wstring m_name;
    bool m_show = true;
    std::map<std::tuple<int, int, int>, bool> m_validCells;
    /// Tiles whose file is missing but whose depth map is there: opening them again would only fail again.
    std::set<const OvmPointCloud*> m_keptForDepth;
};

} // namespace ovbase
