#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/spatial/GridVisit.h"

#include <cstdint>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace wql {
class WqmPointCloud;
}

namespace ovbase {

class OvbBox;
class OvmFiles;
class OvmPointCloud;
class OvvDrawMethodManager;
class OvvDrawMethodManagerViewInfo;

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
    using VisitCheckResult = GridVisitCheckResult;
    using VisitAccessRequest = GridVisitAccessRequest;
    /// A cell as (level, x, y).
    using CellIndex3 = std::tuple<int, int, int>;

    /// Chooses the tiles that one view draws (VisitByAreaOnScreen).
    class OVBASE_API SearchAreaOnScreenOperationInterface {
    public:
        SearchAreaOnScreenOperationInterface(OvvDrawMethodManager* manager, int viewId, const OvbCoord3& eyePoint,
                                             int threadId)
            : m_manager(manager), m_viewId(viewId), m_eyePoint(eyePoint), m_threadId(threadId) {}
        SearchAreaOnScreenOperationInterface(const SearchAreaOnScreenOperationInterface&) = default;
        SearchAreaOnScreenOperationInterface& operator=(const SearchAreaOnScreenOperationInterface&) = default;
        virtual ~SearchAreaOnScreenOperationInterface();

        OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
        int GetViewID() const { return m_viewId; }
        const OvbCoord3& GetEyePoint() const { return m_eyePoint; }
        int GetThreadID() const { return m_threadId; }

        /// A chosen tile and the cell width (mm) of its level.
        virtual void AccessGridPointCloud(double width, OvmPointCloud* tile) = 0;

    private:
        OvvDrawMethodManager* m_manager;
        int m_viewId;
        OvbCoord3 m_eyePoint;
        int m_threadId;
    };

    /// Walks the cells it accepts and is handed the tiles it asks for (VisitGridPointCloud).
    class OVBASE_API SearchGridPointCloudOperationInterface {
    public:
        SearchGridPointCloudOperationInterface(OvvDrawMethodManager* manager, int threadId)
            : m_manager(manager), m_threadId(threadId) {}
        SearchGridPointCloudOperationInterface(const SearchGridPointCloudOperationInterface&) = default;
        SearchGridPointCloudOperationInterface& operator=(const SearchGridPointCloudOperationInterface&) = default;
        virtual ~SearchGridPointCloudOperationInterface();

        /// May be null.
        OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
        int GetThreadID() const { return m_threadId; }

        /// The cell's rectangle (mm) on the project's ground.
        virtual GridCellAnswer CheckGridPointCloudRect(int level, double minX, double minY, double maxX,
                                                       double maxY) = 0;
        virtual void AccessGridPointCloud(double width, OvmPointCloud* tile) = 0;

    private:
        OvvDrawMethodManager* m_manager;
        int m_threadId;
    };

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
    /// Opens the first closed tile, or else removes one marked tile while no drawing needs it. True when it opened one.
    bool OpenGridPoc(OvvDrawMethodManager* manager);

    /// A tile that waits to open, by its place and file.
    struct TileToOpen {
        int level = -1;
        Cell cell;
        std::wstring path;
    };
    /// OpenGridPoc in two steps under the project-data lock, so that the file may be read between them without it:
    /// the first tile to open, or none, in which case a marked tile may have been removed instead.
    std::optional<TileToOpen> FindTileToOpen(OvvDrawMethodManager* manager);
    /// Gives the tile the cloud opened from its file, when it is still in its place and still waits; a tile whose
    /// file did not open is kept for its depth map or removed, as OpenGridPoc does. True when the tile was found.
    bool AdoptOpenedTile(const TileToOpen& tile, std::unique_ptr<wql::WqmPointCloud> opened);
    /// Whether OpenGridPoc is still to try `tile`: it is neither opened, marked, nor kept for its depth map alone.
    bool IsWaitingToOpen(const OvmPointCloud* tile) const;
    /// The tiles of a level by cell.
    const std::vector<std::map<Cell, OvmPointCloud*>>& GetGridPointCloudMaps() const { return m_tiles; }

    /// The tiles that the interface's view is to draw, coarsest first, created for existing files as needed.
    void VisitByAreaOnScreen(SearchAreaOnScreenOperationInterface* operation);
    /// Hands over the tiles of the cells the interface accepts; a tile made for the visit is removed again. False,
    /// after handing over the others, when the tile folder or a tile file could not be looked at.
    bool VisitGridPointCloud(SearchGridPointCloudOperationInterface* operation);
    /// False when the box (mm) lies wholly outside one of the planes of the view volume. The view's matrices take
    /// drawing coordinates, so the box is first multiplied by the manager's draw scale.
    static bool CheckInsideViewVolume(const OvvDrawMethodManagerViewInfo& view, const OvbBox& box,
                                      double drawScale = 1.0);

    /// The cells of the tile files of levels 0 to 3, by level; those that could not be looked at are missing, with a
    /// WARNING.
    void SearchCurrentAllGridPocFileInfo(std::vector<std::vector<Cell>>& cells) const;
    /// From the cell's level up, the path of the first tile file whose cell holds it, and that cell; empty when none,
    /// and when a file on the way could not be looked at.
    std::wstring GetLeafLevelGridIndex(const CellIndex3& cell, CellIndex3& found) const;
    /// Whether a cell of the next finer level inside this one has a tile file.
    bool IsExistLowerLevelGrid(const CellIndex3& cell) const;
    /// The box (mm) of the finest level's outermost tiles, opened for the purpose when needed; false when the tile
    /// folder cannot be listed whole.
    bool CalcRoughMMBox(OvbBox& box, bool trimmed);
    /// The box of the opened, shown tiles of the coarsest level that has tiles.
    bool CalcRoughMMBoxForDraw(OvbBox& box, bool trimmed) const;
    std::uint64_t CalcAllPointNum(bool shownOnly) const;
    std::uint64_t CalcAllPointCloudNum(bool shownOnly) const;
    /// 256 counts, summed over the tiles; false at the first tile without them.
    bool CalcLayerPointNum(bool shownOnly, std::vector<std::int64_t>& counts) const;
    void UpdateLayerPointNum() const;
    void SetDirtyTotalMatrix() const;

    /// Whether restricted drawing leaves the cell out; remembered per cell until ClearValidAreaCache.
    bool IsRestrictGridPoc(int level, int x, int y, double minX, double minY, double width,
                           const std::vector<Polygon>& validArea);
    void ClearValidAreaCache() { m_validCells.clear(); }

    /// A manager of `target` (null: the owner) with this one's folder, widths, name, show flag and revision; no tile.
    OvuGridPointCloudInfoManager* Duplicate(OvmFiles* target) const;

private:
    friend class LC_AutoPocRemover;

    void ClearAll();
    void VisitByAreaOnScreenRecur(SearchAreaOnScreenOperationInterface* operation, int level, int x, int y,
                                  double pixelSize);
    bool VisitGridPointCloudRecur(SearchGridPointCloudOperationInterface* operation, int level, int x, int y,
                                  GridCellAnswer parent);
    bool VisitMoreDetailedGridPointCloud(SearchGridPointCloudOperationInterface* operation, int level, int x, int y,
                                         GridCellAnswer answer);
    bool AccessToCurrentGridPointCloud(SearchGridPointCloudOperationInterface* operation, int level, int x, int y);
    bool CalcLevelMaxGridIndexAndArrayIndex(int x, int y, int level, int& topX, int& topY, int& arrayIndex) const;
    /// Whether the cell's tile file is there; empty, with a WARNING, when it cannot be looked at.
    std::optional<bool> LookForTileFile(int level, int x, int y) const;
    /// The cell's tile unless it is marked; unlike GetGridPointCloud, a cell without one is not an error here.
    OvmPointCloud* FindUnmarked(int level, const Cell& cell) const;
    /// How many cells of `level - 1` a cell of `level` spans along each axis; 0 (with an ERROR entry) for widths whose
    /// ratio is below 1 or above 256.
    int ChildRatio(int level) const;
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
    /// Tiles whose file does not open but whose depth map serves; the opener passes over them.
    std::set<const OvmPointCloud*> m_keptForDepth;
    /// Cleared by a visit of VisitGridPointCloud that could not look at some tile file.
    bool m_visitWhole = true;
};

} // namespace ovbase
