// The two walks over a tile pyramid, and the summaries that need no drawing.
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuOctreeUtil.h"

#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Number.h"
#include "platform/Text.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

namespace ovbase {
namespace {

using Grid = OvuGridPointCloudInfoManager;

// Has to equal the bias in CellIndex, or the walk would place a coordinate on a cell's edge in
// another cell than the rest of the class does.
constexpr double kCellBias = 1e-10;
// Added before the ratio of two widths is cut to a whole number; see ChildRatio.
constexpr double kRatioBias = 0.1;
constexpr double kGroundDepth = 1e8; ///< Half the height (mm) that a cell's box spans for the view test.
// The view's extent is divided by the coarsest width, so a smaller one is refused.
constexpr double kMinTopWidth = 1e-6;
// Stands in for a tile whose point cloud has no density radius set.
constexpr float kDefaultDensityRadius = 5.0f;
constexpr std::size_t kListedLevels = 4;
/// Cells of the coarsest level visited around the view; a far plane beyond all tiles must not ask for more.
constexpr double kMaxTopCells = 1 << 20;
/// Cells of one level along each axis of a cell of the next coarser level, at most.
constexpr int kMaxChildRatio = 256;

/// Level, x and y of a tile file name; empty for any other name.
std::optional<Grid::CellIndex3> ParseTileName(const std::wstring& name) {
    const std::string narrow = platform::ToUtf8(name);
    // Layer files are refused, so a tile with a layer file beside it is not counted twice.
    if (!Grid::IsGridPointCloudFileName(narrow, false))
        return std::nullopt;
    // The name is "Grid_point_cloud_<digit>_<x>_<y>.<extension>", checked just now.
    std::string_view text(narrow);
    // Takes off the "_" before the level too, which leaves the level digit in front.
    text.remove_prefix(std::string_view("Grid_point_cloud_").size());
    const int level = text.front() - '0';
    text.remove_prefix(2);
    const auto x = platform::ConsumeNumber<long>(text);
    if (!x || text.empty())
        return std::nullopt;
    text.remove_prefix(1);
    const auto y = platform::ConsumeNumber<long>(text);
    // Where long is wider than int, an index could pass the name check and change its value in the
    // casts below, pointing at another cell.
    if (!y || *x < std::numeric_limits<int>::min() || *x > std::numeric_limits<int>::max() ||
        *y < std::numeric_limits<int>::min() || *y > std::numeric_limits<int>::max())
        return std::nullopt;
    return Grid::CellIndex3{level, static_cast<int>(*x), static_cast<int>(*y)};
}

/// Orders each axis of a box read from a tile.
OvbBox OrderedBox(const double box[2][3]) {
    // Works axis by axis: corners (5, 0, 2) and (1, 3, 2) give low (1, 0, 2) and high (5, 3, 2).
    OvbCoord3 low, high;
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::min(box[0][axis], box[1][axis]);
        high[axis] = std::max(box[0][axis], box[1][axis]);
    }
    return {low, high};
}

// The first box is taken as it is. Starting from a default box instead would mix that box's own
// extent into the result.
void Merge(std::optional<OvbBox>& into, const OvbBox& box) {
    if (into)
        *into += box;
    else
        into = box;
}

} // namespace

/// Removes a tile made for one access when it goes out of scope.
class LC_AutoPocRemover {
public:
    explicit LC_AutoPocRemover(Grid& grid) : m_grid(grid) {}
    // A copy would hold the same tile and remove it a second time.
    LC_AutoPocRemover(const LC_AutoPocRemover&) = delete;
    LC_AutoPocRemover& operator=(const LC_AutoPocRemover&) = delete;
    ~LC_AutoPocRemover() {
        if (m_tile)
            m_grid.RemoveGridPointCloud(m_tile, false, -1);
    }

    // Meant only for tiles that CreateGridPointCloud returned. One that FindUnmarked found is in
    // use elsewhere and must outlive the access. An unarmed remover does nothing.
    void Arm(OvmPointCloud* tile) { m_tile = tile; }

private:
    Grid& m_grid;
    OvmPointCloud* m_tile = nullptr;
};

Grid::SearchAreaOnScreenOperationInterface::~SearchAreaOnScreenOperationInterface() = default;
Grid::SearchGridPointCloudOperationInterface::~SearchGridPointCloudOperationInterface() = default;

// Gives how many cells of the next finer level fit along one side of a cell. The bias absorbs
// inexact widths before the cut: 1000 / 250 gives 4.1 and so 4, and 3.95 gives 4.05 and also 4.
// The level must be at least 1, as level - 1 is read.
int Grid::ChildRatio(int level) const {
    const double ratio =
        m_widths[static_cast<std::size_t>(level)] / m_widths[static_cast<std::size_t>(level - 1)] + kRatioBias;
    // Widths come from files: a ratio out of range would have a cell stand for billions of finer ones.
    if (!(ratio >= 1 && ratio < kMaxChildRatio + 1)) {
        LogError();
        return 0;
    }
    return static_cast<int>(ratio);
}

// Silent counterpart of GetGridPointCloud. A marked tile counts as absent; asking
// CreateGridPointCloud for the same cell then takes it back into use.
OvmPointCloud* Grid::FindUnmarked(int level, const Cell& cell) const {
    if (level < 0 || static_cast<std::size_t>(level) >= m_tiles.size())
        return nullptr;
    const auto found = m_tiles[static_cast<std::size_t>(level)].find(cell);
    if (found == m_tiles[static_cast<std::size_t>(level)].end() || !found->second || found->second->IsToBeRemoved())
        return nullptr;
    return found->second;
}

// Has three answers: true for a regular file, false for nothing or something else such as a
// folder, and empty when the look itself failed. Callers that promise completeness must keep the
// last two apart.
std::optional<bool> Grid::LookForTileFile(int level, int x, int y) const {
    const platform::SystemPath path(CreateGridPocFileNameWithPath(level, x, y));
    const platform::LookUp look = platform::Look(path);
    if (look.Unknown()) {
        LogWarning("cannot look at the grid tile " + path.string() + ": " + platform::ErrorText(look.error));
        return std::nullopt;
    }
    return look.There() && look.info.kind == platform::FileKind::Regular;
}

// A box is rejected when all eight corners lie beyond the same plane. This may let through a box
// that passes near an edge of the view volume without touching it, but rejects none that is
// visible.
bool Grid::CheckInsideViewVolume(const OvvDrawMethodManagerViewInfo& view, const OvbBox& box, double drawScale) {
    const bool parallel = view.GetProjection() == OvvDrawMethodManagerViewInfo::Projection::Parallel;
    const double left = view.GetFrustumLeft(), right = view.GetFrustumRight();
    const double bottom = view.GetFrustumBottom(), top = view.GetFrustumTop();
    double zNear = view.GetFrustumNear(), zFar = view.GetFrustumFar();
    // Turns near 10 and far 100 into near -100 and far -10, so the depth tests below accept z from
    // 10 to 100 instead of -100 to -10.
    if (parallel && view.IsNearFarSwapModeDuringOrtho())
        std::tie(zNear, zFar) = std::pair(-zFar, -zNear);
    bool inside[6] = {};
    for (char corner = 0; corner < 8; ++corner) {
        // The box is in model coordinates and the view's matrix expects drawing coordinates, hence
        // the scale.
        const OvbCoord3 p = (box.GetCorner(corner) * drawScale) * view.GetModelviewMatrix();
        const double x = p.x(), y = p.y(), z = p.z();
        inside[0] |= z >= -zFar;
        inside[1] |= z <= -zNear;
        if (parallel) {
            inside[2] |= x >= left;
            inside[3] |= x <= right;
            inside[4] |= y >= bottom;
            inside[5] |= y <= top;
        } else {
            // The view looks along negative z, so the side planes open with depth. Multiplying out
            // avoids dividing by z: with near 1 and left -1 at z = -10, x = -8 gives 2 and is
            // inside, while x = -12 gives -2 and is outside.
            inside[2] |= x * zNear + z * left >= 0;
            inside[3] |= x * zNear + z * right <= 0;
            inside[4] |= y * zNear + z * bottom >= 0;
            inside[5] |= y * zNear + z * top <= 0;
        }
    }
    return std::ranges::all_of(inside, [](bool flag) { return flag; });
}

// Finds the range of coarsest cells that the view can cover and starts the recursion on each.
// Finer levels are reached only from there.
void Grid::VisitByAreaOnScreen(SearchAreaOnScreenOperationInterface* operation) {
    OvvDrawMethodManager* manager = operation ? operation->GetDrawMethodManager() : nullptr;
    if (m_widths.empty() || !manager) {
        LogError();
        return;
    }
    const OvvDrawMethodManagerViewInfo& view = manager->GetViewInfo(operation->GetViewID());
    const double topWidth = m_widths.back();
    // The negated form also refuses a NaN width.
    if (!(topWidth >= kMinTopWidth)) {
        LogError();
        return;
    }
    // The eye is in model coordinates; the view's matrices give drawing coordinates, the model's times the scale.
    const double drawScale = manager->GetDrawScale();
    const OvbCoord3& eye = operation->GetEyePoint();
    // The range starts at the eye and grows by the eight corners of the view volume, so the cell
    // under the eye is always in it.
    double minX = eye.x(), maxX = eye.x(), minY = eye.y(), maxY = eye.y();
    for (int corner = 0; corner < 8; ++corner) {
        const OvbCoord3 p = OvbCoord3(corner & 4 ? 1 : -1, corner & 2 ? 1 : -1, corner & 1 ? 1 : -1) *
                            view.GetModelviewProjectionMatrixInv() / drawScale;
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const double width = view.GetViewportWidth(), height = view.GetViewportHeight();
    if (width < 1 || height < 1) {
        LogError();
        return;
    }
    // Two points half way up the left and right edges of the view. Their distance over the
    // viewport width is the model length of one pixel: 800 drawing units over 400 pixels at scale
    // 2 give 1. The recursion uses it only in parallel projection, where it is the same at any
    // depth.
    const OvbCoord3 a = OvbCoord3(-1, 0, -1) * view.GetModelviewProjectionMatrixInv();
    const OvbCoord3 b = OvbCoord3(1, 0, -1) * view.GetModelviewProjectionMatrixInv();
    const double pixelSize = (b - a).Length() / width / drawScale;

    // A far plane far beyond the data would ask for cells without end: keep to the cells that have tile files,
    // and always the one under the eye.
    const auto cellOf = [&](double v) { return std::floor(v / topWidth + kCellBias); };
    // Kept as double because a distant far plane can give indices that no int holds. The limit
    // below is checked before they are cast.
    double x0 = cellOf(minX), x1 = cellOf(maxX), y0 = cellOf(minY), y1 = cellOf(maxY);
    if (!((x1 - x0 + 1) * (y1 - y0 + 1) <= kMaxTopCells)) {
        std::vector<std::vector<Cell>> files;
        const int top = GetGridLevelNum() - 1;
        // Starting at the infinities lets a folder without coarsest tiles shrink the range to the
        // eye's own cell.
        double fx0 = INFINITY, fx1 = -INFINITY, fy0 = INFINITY, fy1 = -INFINITY;
        // Only bounds what this frame draws, which the next frame looks for again.
        for (const platform::FolderEntry& entry :
             platform::ListWhatCanBeSeen(platform::SystemPath(GetGridPocAbsolutePath())))
            if (const auto cell = ParseTileName(entry.name); cell && std::get<0>(*cell) == top) {
                fx0 = std::min<double>(fx0, std::get<1>(*cell));
                fx1 = std::max<double>(fx1, std::get<1>(*cell));
                fy0 = std::min<double>(fy0, std::get<2>(*cell));
                fy1 = std::max<double>(fy1, std::get<2>(*cell));
            }
        const double eyeX = cellOf(eye.x()), eyeY = cellOf(eye.y());
        // The file range is widened to the eye and then cut with the view's range. With files in x
        // 2 to 9, the eye in 12 and a view from -1000000 to 1000000, cells 2 to 12 are visited.
        x0 = std::max(x0, std::min(fx0, eyeX));
        x1 = std::min(x1, std::max(fx1, eyeX));
        y0 = std::max(y0, std::min(fy0, eyeY));
        y1 = std::min(y1, std::max(fy1, eyeY));
        // If even the cells between the files are too many, nothing is visited in this pass.
        if (!((x1 - x0 + 1) * (y1 - y0 + 1) <= kMaxTopCells))
            return;
    }
    const int top = GetGridLevelNum() - 1;
    for (double x = x0; x <= x1; ++x)
        for (double y = y0; y <= y1; ++y)
            VisitByAreaOnScreenRecur(operation, top, static_cast<int>(x), static_cast<int>(y), pixelSize);
}

// Decides for one cell whether its tile is accessed, whether the finer cells are tried, or both. A
// perspective view accesses a tile and then goes on to finer ones; a parallel view accesses either
// the tile or the finer ones in its place.
void Grid::VisitByAreaOnScreenRecur(SearchAreaOnScreenOperationInterface* operation, int level, int x, int y,
                                    double pixelSize) {
    OvvDrawMethodManager* manager = operation->GetDrawMethodManager();
    if (level < 0 || level >= GetGridLevelNum() || !manager) {
        LogError();
        return;
    }
    const double w = m_widths[static_cast<std::size_t>(level)];
    // A restricted view leaves out the cells beyond its area, and looks below only those that touch it.
    bool valid = true;
    bool descend = true;
    if (manager->IsRestrictDrawAreaMode()) {
        const auto& area = manager->GetValidAreaForRestrictDraw();
        // A wide cell that only partly lies in the area is not valid itself but may have valid
        // finer cells, so the two questions are asked separately.
        valid = !IsRestrictGridPoc(level, x, y, x * w, y * w, w, area);
        descend = valid || OvvDrawMethodManager::IsGridDataInValidAreaForRestrictDraw(x * w, y * w, w, area);
        if (!valid && !descend)
            return;
    }
    const OvvDrawMethodManagerViewInfo& view = manager->GetViewInfo(operation->GetViewID());
    const double drawScale = manager->GetDrawScale();
    // Before the tile is opened only the cell's x and y are known, so a very tall box stands in
    // for its heights. The tile's real box is tested further down.
    if (!CheckInsideViewVolume(view, OvbBox({x * w, y * w, -kGroundDepth}, {(x + 1) * w, (y + 1) * w, kGroundDepth}),
                               drawScale))
        return;

    const auto descendFurther = [&] {
        if (!descend || level == 0)
            return;
        const int r = ChildRatio(level);
        // Cell x covers the finer cells x * r to (x + 1) * r - 1, which holds for negative indices
        // too: x = -1 and r = 4 give -4 to -1. The products are formed in long long so that they
        // cannot overflow an int.
        for (long long i = static_cast<long long>(x) * r; i < (static_cast<long long>(x) + 1) * r; ++i)
            for (long long j = static_cast<long long>(y) * r; j < (static_cast<long long>(y) + 1) * r; ++j)
                VisitByAreaOnScreenRecur(operation, level - 1, static_cast<int>(i), static_cast<int>(j), pixelSize);
    };
    if (!valid)
        return descendFurther();

    OvmPointCloud* tile = FindUnmarked(level, {x, y});
    // A cell with neither tile nor file ends the branch: finer tiles below it are not looked for.
    if (!tile) {
        // Picks what this frame draws; the next frame looks again.
        if (!platform::FoundFile(platform::SystemPath(CreateGridPocFileNameWithPath(level, x, y))))
            return;
        tile = CreateGridPointCloud(level, x, y, w, operation->GetThreadID());
        if (!tile)
            return;
        // Marked at once, yet still used in this visit; the mark only lets a later cleanup take it
        // away.
        if (manager->IsAutoRemoveCreatedGridPocForPrinting())
            tile->SetToBeRemoved(true);
    }
    if (!tile->IsOpened())
        tile->ReOpenPocFile();
    // A file that cannot be opened ends the branch just as a missing one does.
    if (!tile->IsOpened())
        return;

    double raw[2][3];
    const bool boxed = tile->GetMMBoxTransformedWithMatrix(raw, true);
    const OvbBox box = boxed ? OrderedBox(raw) : OvbBox();
    if (view.GetProjection() != OvvDrawMethodManagerViewInfo::Projection::Parallel) {
        // A panorama counts as a perspective view here.
        if (!boxed || !CheckInsideViewVolume(view, box, drawScale))
            return;
        double areas[3];
        const OvbBox drawn(box.GetMin() * drawScale, box.GetMax() * drawScale);
        OvuOctreeUtil::CalcAreaOnScreen(drawn, view.GetModelviewProjectionMatrix(), areas[0], areas[1], areas[2]);
        // The three parts of the projected box are added up. A tile smaller on screen than the
        // threshold is left out, and with it everything finer.
        if (manager->GetThresholdForDrawGridByAreaOnScreen() > areas[0] + areas[1] + areas[2])
            return;
        operation->AccessGridPointCloud(w, tile);
        return descendFurther();
    }
    if (!boxed || !CheckInsideViewVolume(view, box, drawScale))
        return descendFurther();
    // Nothing finer exists, so the density no longer matters.
    if (level == 0) {
        operation->AccessGridPointCloud(w, tile);
        return;
    }
    const auto* internal = dynamic_cast<const OvmPointCloudInternal*>(tile);
    const wql::WqmPointCloud* kernel = internal ? internal->GetPointCloud() : nullptr;
    // The radius is scaled by the level's width over the finest width: a radius of 5 on a level
    // four times as wide counts as 20.
    const double radius =
        (kernel && kernel->IsSetDensityRadius() ? kernel->GetDensityRadius() : kDefaultDensityRadius) * w / m_widths[0];
    // The radius over the pixel size is the radius in pixels. At 20 and a pixel of 10 that is 2,
    // so a threshold of 2 or more takes this tile and stops; a lower one goes on to finer tiles.
    // The lower limit on pixelSize keeps the division from blowing up.
    if (pixelSize >= 1e-6 && manager->GetThresholdForDrawGridByDensity() >= radius / pixelSize) {
        operation->AccessGridPointCloud(w, tile);
        return;
    }
    descendFurther();
}

// Walks the tiles from their files, without regard to any view volume. The result tells whether
// every needed look at the folder and its files succeeded, not whether anything was found. A tile
// that exists but does not open leaves it true.
bool Grid::VisitGridPointCloud(SearchGridPointCloudOperationInterface* operation) {
    if (m_widths.empty() || !operation) {
        LogError();
        return false;
    }
    const int top = GetGridLevelNum() - 1;
    const platform::SystemPath folder(GetGridPocAbsolutePath());
    const platform::Listing listing = platform::ListWholeFolder(folder);
    // Reset for each walk and then cleared by AccessToCurrentGridPointCloud deep in the recursion,
    // so one object can carry only one such walk at a time. An absent folder counts as complete,
    // since it has no tiles.
    m_visitWhole = listing.Whole() || listing.FolderAbsent();
    if (!m_visitWhole)
        LogWarning("cannot list the grid tiles in " + folder.string() + ": " + platform::ErrorText(listing.error));
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind == platform::FileKind::Folder)
            continue;
        // Only coarsest tiles start a walk, so a finer file with no coarsest tile above it is not
        // reached.
        if (const auto cell = ParseTileName(entry.name); cell && std::get<0>(*cell) == top)
            VisitGridPointCloudRecur(operation, top, std::get<1>(*cell), std::get<2>(*cell),
                                     {VisitCheckResult::kPartly, VisitAccessRequest::kTileThenFiner});
    }
    return m_visitWhole;
}

// Returns whether a tile was accessed in this cell or anywhere below it, which is what the
// kFinerElseTile case builds on.
bool Grid::VisitGridPointCloudRecur(SearchGridPointCloudOperationInterface* operation, int level, int x, int y,
                                    GridCellAnswer parent) {
    if (level < 0 || level >= GetGridLevelNum()) {
        LogError();
        return false;
    }
    const double w = m_widths[static_cast<std::size_t>(level)];
    GridCellAnswer answer = parent;
    // If the parent lay wholly inside and wanted the finest tiles, the same holds for each cell
    // within it, so the operation is not asked again.
    if (parent != GridCellAnswer{VisitCheckResult::kInside, VisitAccessRequest::kFinerElseTile}) {
        answer = operation->CheckGridPointCloudRect(level, x * w, y * w, (x + 1) * w, (y + 1) * w);
        if (answer.first == VisitCheckResult::kOutside)
            return false;
    }
    switch (answer.second) {
    case VisitAccessRequest::kFinerOnly: return VisitMoreDetailedGridPointCloud(operation, level, x, y, answer);
    case VisitAccessRequest::kTileThenFiner: {
        // Kept in a variable because `||` would skip its second operand: with the access written
        // first, a successful one would leave out all finer cells.
        const bool own = AccessToCurrentGridPointCloud(operation, level, x, y);
        return VisitMoreDetailedGridPointCloud(operation, level, x, y, answer) || own;
    }
    case VisitAccessRequest::kTileOnly: return AccessToCurrentGridPointCloud(operation, level, x, y);
    case VisitAccessRequest::kFinerElseTile:
        // Here the short cut of `||` is wanted: the cell's own tile is accessed only if nothing
        // finer was. One finer tile out of 16 is enough to leave the coarser one out.
        return VisitMoreDetailedGridPointCloud(operation, level, x, y, answer) ||
               AccessToCurrentGridPointCloud(operation, level, x, y);
    }
    LogError();
    return false;
}

bool Grid::VisitMoreDetailedGridPointCloud(SearchGridPointCloudOperationInterface* operation, int level, int x, int y,
                                           GridCellAnswer answer) {
    if (level < 0 || level >= GetGridLevelNum()) {
        LogError();
        return false;
    }
    // False at the finest level makes kFinerElseTile fall back to the cell's own tile.
    if (level == 0)
        return false;
    const int r = ChildRatio(level);
    bool any = false;
    for (long long i = static_cast<long long>(x) * r; i < (static_cast<long long>(x) + 1) * r; ++i)
        for (long long j = static_cast<long long>(y) * r; j < (static_cast<long long>(y) + 1) * r; ++j)
            any |= VisitGridPointCloudRecur(operation, level - 1, static_cast<int>(i), static_cast<int>(j), answer);
    return any;
}

bool Grid::AccessToCurrentGridPointCloud(SearchGridPointCloudOperationInterface* operation, int level, int x, int y) {
    if (level < 0 || level >= GetGridLevelNum()) {
        LogError();
        return false;
    }
    const double w = m_widths[static_cast<std::size_t>(level)];
    // The restriction is applied per tile, so finer cells may still be accessed where a coarser
    // one was left out.
    if (const OvvDrawMethodManager* manager = operation->GetDrawMethodManager();
        manager && manager->IsRestrictDrawAreaMode() &&
        IsRestrictGridPoc(level, x, y, x * w, y * w, w, manager->GetValidAreaForRestrictDraw()))
        return false;
    // Its destructor runs on return, after the access below. An operation must therefore not keep
    // the pointer to a tile past AccessGridPointCloud.
    LC_AutoPocRemover remover(*this);
    OvmPointCloud* tile = FindUnmarked(level, {x, y});
    if (!tile) {
        const std::optional<bool> there = LookForTileFile(level, x, y);
        // A failed look makes the whole walk incomplete, although the walk itself goes on.
        m_visitWhole &= there.has_value();
        if (!there.value_or(false) || !(tile = CreateGridPointCloud(level, x, y, w, operation->GetThreadID())))
            return false;
        // This also covers a marked tile that CreateGridPointCloud took back into use: it is
        // removed after the access like a new one.
        remover.Arm(tile);
    }
    if (!tile->IsOpened())
        tile->ReOpenPocFile();
    if (!tile->IsOpened())
        return false;
    operation->AccessGridPointCloud(w, tile);
    return true;
}

// Lists cells by level for the four finest levels at most; tiles of coarser levels are ignored.
// Cells are appended, so entries already in the caller's vectors remain.
void Grid::SearchCurrentAllGridPocFileInfo(std::vector<std::vector<Cell>>& cells) const {
    cells.resize(std::min<std::size_t>(m_widths.size(), kListedLevels));
    const platform::SystemPath folder(GetGridPocAbsolutePath());
    const platform::Listing listing = platform::ListWholeFolder(folder);
    // An incomplete listing is only logged here, and the cells that could be seen are still
    // returned.
    if (!listing.Whole() && !listing.FolderAbsent())
        LogWarning("cannot list the grid tiles in " + folder.string() + ": " + platform::ErrorText(listing.error));
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind == platform::FileKind::Folder)
            continue;
        if (const auto cell = ParseTileName(entry.name); cell && std::size_t(std::get<0>(*cell)) < cells.size())
            cells[std::get<0>(*cell)].emplace_back(std::get<1>(*cell), std::get<2>(*cell));
    }
}

// Climbs from the given cell to coarser levels and returns the path of the first tile file, with
// its cell in `found`. With widths 250 and 1000, cell (5, -3) of level 0 has its centre at (1375,
// -625) and so lies in cell (1, -1) of level 1. An empty path leaves `found` unchanged.
std::wstring Grid::GetLeafLevelGridIndex(const CellIndex3& cell, CellIndex3& found) const {
    const auto [level, x, y] = cell;
    if (level < 0 || level >= GetGridLevelNum())
        return {};
    const double w = m_widths[static_cast<std::size_t>(level)];
    for (int up = level; up < GetGridLevelNum(); ++up) {
        const double upWidth = m_widths[static_cast<std::size_t>(up)];
        // The centre of the given cell, to stay clear of the edges of the coarser cell.
        const int ux = CellIndex((x + 0.5) * w, upWidth), uy = CellIndex((y + 0.5) * w, upWidth);
        // A finer tile that could not be looked at may be the one asked for: no coarser one stands in for it.
        const std::optional<bool> there = LookForTileFile(up, ux, uy);
        if (!there)
            return {};
        if (*there) {
            found = {up, ux, uy};
            return CreateGridPocFileNameWithPath(up, ux, uy);
        }
    }
    return {};
}

// Looks at the next finer level only and stops at the first file. Level 0 has nothing below it.
bool Grid::IsExistLowerLevelGrid(const CellIndex3& cell) const {
    const auto [level, x, y] = cell;
    if (level < 1 || level >= GetGridLevelNum())
        return false;
    const int r = ChildRatio(level);
    // The host's yes-or-no question, which has no answer for "cannot tell": a tile file that cannot be looked at counts
    // as none here. The library's own walks take such a tile for unknown and fail.
    for (long long i = static_cast<long long>(x) * r; i < (static_cast<long long>(x) + 1) * r; ++i)
        for (long long j = static_cast<long long>(y) * r; j < (static_cast<long long>(y) + 1) * r; ++j)
            if (LookForTileFile(level - 1, static_cast<int>(i), static_cast<int>(j)).value_or(false))
                return true;
    return false;
}

// Gives the coarsest cell that contains a cell, and the cell's place in a row-by-row array of that
// coarsest cell.
bool Grid::CalcLevelMaxGridIndexAndArrayIndex(int x, int y, int level, int& topX, int& topY, int& arrayIndex) const {
    if (level < 0 || level >= GetGridLevelNum() || m_widths[level] > m_widths.back() || m_widths.back() < 1e-8) {
        LogError();
        return false;
    }
    const double w = m_widths[static_cast<std::size_t>(level)];
    // With widths 250 and 1000, n is 4. Cell (-3, 5) then has topX -1 and topY 1, and its place is
    // 4 * (5 - 4) + (-3 + 4) = 5.
    const int n = static_cast<int>(m_widths.back() / w + kCellBias);
    topX = CellIndex((x + 0.5) * w, m_widths.back());
    topY = CellIndex((y + 0.5) * w, m_widths.back());
    arrayIndex = level == GetGridLevelNum() - 1 ? 0 : n * (y - topY * n) + (x - topX * n);
    return true;
}

// Opens at most four tiles, those furthest out in x and y on the finest level that has files. The
// x and y extent follows from them, but heights of the tiles in between are not looked at, hence
// rough. `box` is written only on success.
bool Grid::CalcRoughMMBox(OvbBox& box, bool trimmed) {
    // Tiles may be made and removed: drawing stops before the project-data lock is taken, never after.
    const OvvAsyncDrawPointCloud::StopDrawing stop;
    const OvmFiles::CriticalSectionForFiles lock;
    // Per level the files with the smallest and largest x and y.
    std::vector<std::array<std::optional<Cell>, 4>> extremes(m_widths.size());
    // Outermost tiles that could not be seen would leave the box too small.
    const platform::SystemPath folder(GetGridPocAbsolutePath());
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole() && !listing.FolderAbsent()) {
        LogWarning("cannot list the grid tiles in " + folder.string() + ": " + platform::ErrorText(listing.error));
        return false;
    }
    for (const platform::FolderEntry& entry : listing.entries) {
        const auto cell = ParseTileName(entry.name);
        if (entry.info.kind == platform::FileKind::Folder || !cell ||
            std::size_t(std::get<0>(*cell)) >= m_widths.size())
            continue;
        const Cell c{std::get<1>(*cell), std::get<2>(*cell)};
        // Cells (0, 0), (5, 1) and (2, 7) give lowX and lowY (0, 0), highX (5, 1) and highY (2,
        // 7).
        auto& [lowX, highX, lowY, highY] = extremes[std::get<0>(*cell)];
        if (!lowX || c.first < lowX->first)
            lowX = c;
        if (!highX || c.first > highX->first)
            highX = c;
        if (!lowY || c.second < lowY->second)
            lowY = c;
        if (!highY || c.second > highY->second)
            highY = c;
    }
    // The first file seen on a level sets all four entries, so testing one is enough and the loop
    // below can read each of them.
    const auto level = std::ranges::find_if(extremes, [](const auto& four) { return four[0].has_value(); });
    if (level == extremes.end())
        return false;
    const int l = static_cast<int>(level - extremes.begin());
    std::optional<OvbBox> merged;
    std::set<Cell> done;
    for (const auto& cell : *level) {
        // One cell may be the extreme in several directions; it is opened once.
        if (!done.insert(*cell).second)
            continue;
        // Declared inside the loop, so a tile made here is gone before the next one is created.
        LC_AutoPocRemover remover(*this);
        OvmPointCloud* tile = FindUnmarked(l, *cell);
        if (!tile) {
            if (!(tile = CreateGridPointCloud(l, cell->first, cell->second, m_widths[l], -1)))
                continue;
            remover.Arm(tile);
        }
        if (!tile->IsOpened())
            tile->ReOpenPocFile();
        double raw[2][3];
        if (tile->IsOpened() && tile->GetMMBoxTransformedWithMatrix(raw, trimmed))
            Merge(merged, OrderedBox(raw));
    }
    if (merged)
        box = *merged;
    return merged.has_value();
}

// Uses only tiles already in memory and creates none, so drawing need not be stopped as in
// CalcRoughMMBox. It searches from the back, and so takes the coarsest level that has tiles. That
// level is not exchanged for a finer one if none of its tiles is opened and shown.
bool Grid::CalcRoughMMBoxForDraw(OvbBox& box, bool trimmed) const {
    const OvmFiles::CriticalSectionForFiles lock;
    const auto level = std::find_if(m_tiles.rbegin(), m_tiles.rend(), [](const auto& tiles) { return !tiles.empty(); });
    if (level == m_tiles.rend())
        return false;
    std::optional<OvbBox> merged;
    for (const auto& [cell, tile] : *level) {
        double raw[2][3];
        if (tile && tile->IsOpened() && tile->IsShow() && tile->GetMMBoxTransformedWithMatrix(raw, trimmed))
            Merge(merged, OrderedBox(raw));
    }
    if (merged)
        box = *merged;
    return merged.has_value();
}

// Adds up the tiles in memory on all levels, not the files in the folder, so the number changes as
// tiles come and go.
std::uint64_t Grid::CalcAllPointNum(bool shownOnly) const {
    if (shownOnly && !m_show)
        return 0;
    std::uint64_t count = 0;
    for (const auto& tiles : m_tiles)
        for (const auto& [cell, tile] : tiles)
            if (tile && (!shownOnly || (tile->IsShow() && tile->IsOpened())))
                count += tile->GetPointNum();
    return count;
}

std::uint64_t Grid::CalcAllPointCloudNum(bool shownOnly) const {
    if (shownOnly && !m_show)
        return 0;
    std::uint64_t count = 0;
    for (const auto& tiles : m_tiles)
        for (const auto& [cell, tile] : tiles)
            count += tile && (!shownOnly || (tile->IsShow() && tile->IsOpened()));
    return count;
}

// `counts` always gets one entry per possible layer. A hidden pyramid asked for shown points only
// is a success with all zeros.
bool Grid::CalcLayerPointNum(bool shownOnly, std::vector<std::int64_t>& counts) const {
    counts.assign(OvmFiles::s_nLayerMaxNum, 0);
    if (shownOnly && !m_show)
        return true;
    std::vector<std::int64_t> part;
    for (const auto& tiles : m_tiles)
        for (const auto& [cell, tile] : tiles) {
            if (!tile || (shownOnly && !(tile->IsShow() && tile->IsOpened())))
                continue;
            // A tile that cannot give a full set of counts fails the whole call. `counts` then
            // holds the sum of the tiles before it, so it may be used only after a true return.
            if (!tile->GetLayerPointNum(part) || part.size() < counts.size() ||
                std::ranges::any_of(part, [](std::int64_t n) { return n < 0; }))
                return false;
            for (std::size_t i = 0; i < counts.size(); ++i)
                counts[i] += part[i];
        }
    return true;
}

// Const because only the tiles behind the pointers change, not the maps.
void Grid::UpdateLayerPointNum() const {
    for (const auto& tiles : m_tiles)
        for (const auto& [cell, tile] : tiles)
            if (tile)
                tile->UpdateLayerPointNum();
}

// Reaches the tiles of every level, marked ones included, since a marked tile can be taken back
// into use.
void Grid::SetDirtyTotalMatrix() const {
    for (const auto& tiles : m_tiles)
        for (const auto& [cell, tile] : tiles)
            if (tile)
                tile->SetDirtyTotalMatrix();
}

} // namespace ovbase
