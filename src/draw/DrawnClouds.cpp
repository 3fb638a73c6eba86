#include "draw/DrawnClouds.h"

#include "draw/ManagerState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <utility>

namespace ovbase {
namespace {

/// The squared distance (mm²) of a cloud that cannot be drawn now, the largest unsigned 32-bit value. A drawable cloud
/// farther away than that keeps its own distance and its points.
constexpr double kUndrawable = 4294967295.0;

/// Squared distances (mm²) closer than this count as the same.
constexpr double kSameDistance = 0.001;

/// The scanner's position where that lies within the cloud, as its densest part is around it; otherwise the centre.
OvbCoord3 ReferencePoint(const OvmPointCloud& cloud, const OvbBox& box) {
    const OvbCoord3 scanner(&cloud.GetTotalMatrix().Value(3, 0));
    return box.IsInterference(scanner) ? scanner : box.GetCenter();
}

DrawnCloud Describe(OvmPointCloud* cloud, std::size_t projectIndex, const OvvDrawMethodManagerViewInfo& camera,
                    const OvbCoord3& eye) {
    DrawnCloud entry = {cloud, projectIndex, cloud && cloud->IsInHighlightInstancePath(), kUndrawable};
    if (!cloud || !cloud->IsShow() || !cloud->IsOpened() || !cloud->IsLoaded())
        return entry;

    double box[2][3];
    double distance = 0;
    if (!camera.IsParallel()) {
        if (!cloud->GetMMBoxTransformedWithMatrix(box, false))
            return entry;
        distance = (ReferencePoint(*cloud, {OvbCoord3(box[0]), OvbCoord3(box[1])}) - eye).LengthSQ();
        if (!std::isfinite(distance)) // A matrix that is not finite.
            return entry;
    }
    entry.squaredDistance = distance;
    entry.pointNum = cloud->GetPointNum();
    return entry;
}

/// Offsets of the prefetched cells from the camera cell, nearest first.
constexpr int kCellOffsets[] = {0, 1, -1, 2, -2};
constexpr double kMinGridWidth = 1e-6;
/// Half the height (mm) of a cell's box for the view test, when its tile has no box of its own yet.
constexpr double kGroundDepth = 1e8;
/// A camera that moved farther than this (mm, along x plus along y), or this much time (ms), asks for tiles again.
constexpr double kRequestMove = 10.0;
constexpr std::uint32_t kRequestPeriod = 10000;
/// Cells kept around the cameras on the two finest levels while printing without removing the printed tiles.
constexpr int kPrintingKeepRange[] = {20, 10};

static_assert(std::ranges::max(kCellOffsets) <= kCameraCellReach &&
              -std::ranges::min(kCellOffsets) <= kCameraCellReach);

std::optional<int> CellOf(double coordinate, double width) {
    return CameraCell(coordinate / width);
}

/// Whether the camera visit lists a tile of a cell beside the camera's: one that is drawn and meets the view volume,
/// or one that the tile opener is still to open and whose cell meets it. Listed unopened, the latter leaves the
/// picture unfinished, so that the view is drawn again once it has opened instead of being kept complete without it.
bool IsListedNeighbour(const OvvDrawMethodManager& manager, const OvvDrawMethodManagerViewInfo& camera,
                       const OvuGridPointCloudInfoManager& grid, double width, const OvmPointCloud& tile) {
    if (!tile.IsShow())
        return false;
    const double scale = manager.GetDrawScale();
    if (grid.IsWaitingToOpen(&tile)) {
        const double x = tile.GetGridIndexX() * width, y = tile.GetGridIndexY() * width;
        return OvuGridPointCloudInfoManager::CheckInsideViewVolume(
            camera, {{x, y, -kGroundDepth}, {x + width, y + width, kGroundDepth}}, scale);
    }
    double box[2][3];
    return tile.IsOpened() && tile.IsLoaded() && tile.GetMMBoxTransformedWithMatrix(box, false) &&
           OvuGridPointCloudInfoManager::CheckInsideViewVolume(camera, {OvbCoord3(box[0]), OvbCoord3(box[1])}, scale);
}

/// Keeps up a grid's tiles around the cameras, finest level first, and lists the tiles of each level's camera cell
/// and of its neighbours that can be drawn. Runs under the point-cloud drawing lock.
void ListGridTiles(OvvDrawMethodManager& manager, OvuGridPointCloudInfoManager& grid, std::size_t projectIndex,
                   int threadId, int viewId, const OvbCoord3& cameraAt, bool request, std::vector<DrawnCloud>& clouds) {
    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(viewId);
    for (int level = grid.GetGridLevelNum() - 1; level >= 0; --level) {
        const double w = grid.GetGridPocWidth(level);
        if (!(w >= kMinGridWidth)) {
            LogError();
            continue;
        }
        const std::optional<int> cameraX = CellOf(cameraAt.x(), w), cameraY = CellOf(cameraAt.y(), w);
        if (!cameraX || !cameraY) {
            LogError("the camera lies too far out, or nowhere, for the cells of a grid: its tiles are not drawn");
            return;
        }
        const int cx = *cameraX, cy = *cameraY;
        // The model operations must neither wait for this thread's drawing nor stop the other workers.
        const OvvAsyncDrawPointCloud::StopDrawing::Skip skip;
        // Tiles made for a printed frame stay until it ends, or are kept over a wider range when they are not
        // removed after it.
        const bool printing = manager.IsPrinting();
        if (!manager.IsInViewOperating(viewId) && !(printing && manager.IsAutoRemoveCreatedGridPocForPrinting())) {
            std::vector<OvuGridPointCloudInfoManager::Cell> eyes;
            for (int view = 0; view < manager.GetViewNum(); ++view) {
                const OvvDrawMethodManagerViewInfo& other = manager.GetViewInfo(view);
                const OvbCoord3 at = OvbCoord3() * other.GetModelviewMatrixInv() / manager.GetDrawScale();
                // A camera without a cell keeps no tiles near it.
                if (const std::optional<int> x = CellOf(at.x(), w), y = CellOf(at.y(), w); x && y)
                    eyes.emplace_back(*x, *y);
            }
            const int keep = printing && level <= 1 ? kPrintingKeepRange[level]
                                                    : OvuGridPointCloudInfoManager::GetGridPocKeepRange(level);
            grid.RemoveOutOfRangeGridInfo(level, keep, eyes);
        }
        const int range = std::min<int>(OvuGridPointCloudInfoManager::GetGridPocPrefetchRange(level),
                                        static_cast<int>(std::size(kCellOffsets)));
        for (int a = 0; a < range; ++a)
            for (int b = 0; b < range; ++b) {
                const int x = cx + kCellOffsets[a], y = cy + kCellOffsets[b];
                const auto& tiles = grid.GetGridPointCloudMaps();
                const bool present = static_cast<std::size_t>(level) < tiles.size() &&
                                     tiles[static_cast<std::size_t>(level)].contains({x, y});
                if (!present) {
                    if (!request)
                        continue;
                    // A missing file may be on its way; the host is told of it only while it is not.
                    const std::wstring file = grid.CreateGridPocFileNameWithPath(level, x, y);
                    if (manager.IsNowDownloadingGridPointCloud(file))
                        continue;
                    // Only a file that is not there is asked for: the host would fetch one that could not be looked at
                    // anew, over what is there.
                    const platform::LookUp look = platform::Look(platform::SystemPath(file));
                    if (look.Unknown()) {
                        LogWarning("cannot look at the grid tile " + platform::ToUtf8(file) + ": " +
                                   platform::ErrorText(look.error));
                        continue;
                    }
                    if (!look.There() || look.info.kind != platform::FileKind::Regular) {
                        manager.NotifyGridPointCloudRequest(file);
                        continue;
                    }
                }
                if (manager.IsRestrictDrawAreaMode() &&
                    grid.IsRestrictGridPoc(level, x, y, x * w, y * w, w, manager.GetValidAreaForRestrictDraw())) {
                    // An excluded cell gets no new tile, and an opened one is dropped.
                    if (present)
                        if (OvmPointCloud* tile = tiles[static_cast<std::size_t>(level)].at({x, y});
                            tile && tile->IsOpened() && tile->IsShow())
                            tile->SetToBeRemoved(true);
                    continue;
                }
                if (!present)
                    grid.CreateGridPointCloud(level, x, y, w, threadId);
            }
        const auto& tiles = grid.GetGridPointCloudMaps();
        if (static_cast<std::size_t>(level) >= tiles.size())
            continue;
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy) {
                const auto found = tiles[static_cast<std::size_t>(level)].find({cx + dx, cy + dy});
                if (found == tiles[static_cast<std::size_t>(level)].end() || !found->second ||
                    found->second->IsToBeRemoved())
                    continue;
                OvmPointCloud* tile = found->second;
                if ((dx == 0 && dy == 0) || IsListedNeighbour(manager, camera, grid, w, *tile))
                    clouds.push_back({tile, projectIndex, tile->IsInHighlightInstancePath(), 0, 0});
            }
    }
}

} // namespace

class OvvDrawMethodManager::SearchDrawGridOperation
    : public OvuGridPointCloudInfoManager::SearchAreaOnScreenOperationInterface {
public:
    SearchDrawGridOperation(OvvDrawMethodManager* manager, int viewId, const OvbCoord3& camera, int threadId,
                            const OvuGridPointCloudInfoManager& grid, std::size_t projectIndex,
                            std::vector<DrawnCloud>& clouds)
        : SearchAreaOnScreenOperationInterface(manager, viewId, camera, threadId),
          m_grid(grid),
          m_projectIndex(projectIndex),
          m_clouds(clouds) {}

    void AccessGridPointCloud(double width, OvmPointCloud* tile) override {
        OvvDrawMethodManager* manager = GetDrawMethodManager();
        if (!(width >= kMinGridWidth) || !manager) {
            LogError();
            return;
        }
        if (!tile || ListedByCameraVisit(*manager, width, *tile))
            return;
        m_clouds.push_back({tile, m_projectIndex, tile->IsInHighlightInstancePath(), 0, 0});
    }

private:
    /// The camera cell and its drawable neighbours are listed by the visit around the camera.
    bool ListedByCameraVisit(const OvvDrawMethodManager& manager, double width, OvmPointCloud& tile) const {
        const std::optional<int> cameraX = CellOf(GetEyePoint().x(), width), cameraY = CellOf(GetEyePoint().y(), width);
        if (!cameraX || !cameraY)
            return false; // That visit lists nothing then.
        const std::int64_t dx = std::int64_t{tile.GetGridIndexX()} - *cameraX;
        const std::int64_t dy = std::int64_t{tile.GetGridIndexY()} - *cameraY;
        if (dx == 0 && dy == 0)
            return true;
        if (std::abs(dx) > 1 || std::abs(dy) > 1)
            return false;
        return IsListedNeighbour(manager, manager.GetViewInfo(GetViewID()), m_grid, width, tile);
    }

    const OvuGridPointCloudInfoManager& m_grid;
    std::size_t m_projectIndex;
    std::vector<DrawnCloud>& m_clouds;
};

namespace {

/// Whether `cloud` is one of the grid's tiles.
bool IsTileOf(const OvuGridPointCloudInfoManager& grid, const OvmPointCloud* cloud) {
    if (!cloud || cloud->IsLoadTypeNormal())
        return false;
    const auto& tiles = grid.GetGridPointCloudMaps();
    const int level = cloud->GetGridLevelIndex();
    if (level < 0 || static_cast<std::size_t>(level) >= tiles.size())
        return false;
    const auto found = tiles[static_cast<std::size_t>(level)].find({cloud->GetGridIndexX(), cloud->GetGridIndexY()});
    return found != tiles[static_cast<std::size_t>(level)].end() && found->second == cloud;
}

/// A tile whose points are gone may still serve with its depth map, which lies beside its file.
bool HasDepthFile(const OvmPointCloud& tile) {
    const auto* internal = dynamic_cast<const OvmPointCloudInternal*>(&tile);
    // Only keeps a tile in memory for drawing; a tile dropped here is looked for again by the next frame.
    return internal && OrvaneBaseEnv::IsFileExist(internal->GetCorrespondingDpmFilePath().c_str());
}

/// A printed frame draws every tile on the paper, however far, and opens again those of the grid's listed tiles whose
/// files were closed. A tile that still cannot be opened is dropped, unless it has a depth map; its entry is taken out
/// first, as the tile is deleted, and the other entries stay.
void AddPrintedTiles(OvvDrawMethodManager& manager, OvuGridPointCloudInfoManager& grid, std::size_t projectIndex,
                     int threadId, int viewId, const OvbCoord3& camera, std::vector<DrawnCloud>& clouds) {
    OvvDrawMethodManager::SearchDrawGridOperation operation(&manager, viewId, camera, threadId, grid, projectIndex,
                                                            clouds);
    grid.VisitByAreaOnScreen(&operation);

    // Any thread but worker 0 removes only a tile already marked for removal; a tile that stays keeps its entry and
    // counts as not opened, so that a later frame tries it again.
    const bool onlyWhenMarked = threadId != 0;
    std::vector<OvmPointCloud*> unopenable;
    for (const DrawnCloud& entry : clouds) {
        OvmPointCloud* tile = entry.cloud;
        if (!IsTileOf(grid, tile) || tile->IsOpened() || std::ranges::find(unopenable, tile) != unopenable.end())
            continue;
        tile->ReOpenPocFile();
        if (tile->IsLoaded() && !tile->IsOpened() && !HasDepthFile(*tile) && (!onlyWhenMarked || tile->IsToBeRemoved()))
            unopenable.push_back(tile);
    }
    if (unopenable.empty())
        return;
    std::erase_if(clouds,
                  [&](const DrawnCloud& c) { return std::ranges::find(unopenable, c.cloud) != unopenable.end(); });
    // The model removes tiles without waiting for this thread's own drawing.
    const OvvAsyncDrawPointCloud::StopDrawing::Skip skip;
    for (OvmPointCloud* tile : unopenable)
        grid.RemoveGridPointCloud(tile, onlyWhenMarked, -1);
}

} // namespace

std::optional<int> CameraCell(double widths) {
    const double cell = std::floor(widths);
    if (!(cell >= double{std::numeric_limits<int>::min()} + kCameraCellReach &&
          cell <= double{std::numeric_limits<int>::max()} - kCameraCellReach))
        return std::nullopt;
    return static_cast<int>(cell);
}

// Being "the same within a tolerance" is no ordering, so the runs of such entries are sorted apart.
void SortForDrawing(std::vector<DrawnCloud>& clouds) {
    std::ranges::stable_sort(clouds, {},
                             [](const DrawnCloud& c) { return std::pair(!c.highlighted, c.squaredDistance); });
    for (auto first = clouds.begin(); first != clouds.end();) {
        const auto end = std::find_if(first, clouds.end(), [&](const DrawnCloud& c) {
            return c.highlighted != first->highlighted || c.squaredDistance - first->squaredDistance >= kSameDistance;
        });
        std::ranges::stable_sort(first, end, std::greater(), &DrawnCloud::pointNum);
        first = end;
    }
}

std::size_t CountClouds(const std::vector<OvmFiles*>& projects) {
    std::size_t count = 0;
    for (const OvmFiles* project : projects)
        count += project ? project->GetPointCloudArray().size() : 0;
    return count;
}

void ListDrawnClouds(OvvDrawMethodManager& manager, const std::vector<OvmFiles*>& projects, int threadId, int viewId) {
    const OvvDrawMethodManagerViewInfo& camera = manager.GetViewInfo(viewId);
    const OvbCoord3 eyeInView = camera.IsParallel() ? OvbCoord3() : OvbCoord3(0, 0, -camera.GetFrustumNear());
    const OvbCoord3 eye = eyeInView * camera.GetModelviewMatrixInv() / manager.GetDrawScale();

    // Missing tiles are asked for again once the camera has moved or a while has passed, not in every frame.
    ViewRecord& record = ManagerState::Of(manager).views[viewId];
    const OvbCoord3 cameraPosition = OvbCoord3() * camera.GetModelviewMatrixInv();
    // The cells of the tiles are in model units.
    const OvbCoord3 cameraAt = cameraPosition / manager.GetDrawScale();
    bool request = false;
    if (manager.IsShowBackgroundPointCloud()) {
        ManagerState& state = ManagerState::Of(manager);
        const bool gridChanged = state.gridInfoChanged.exchange(false);
        request = gridChanged ||
                  std::abs(cameraPosition.x() - record.tileRequestCamera.x()) +
                          std::abs(cameraPosition.y() - record.tileRequestCamera.y()) >
                      kRequestMove ||
                  platform::MillisecondsSince(record.tileRequestTick) >= kRequestPeriod;
        if (request) {
            record.tileRequestTick = platform::Tick();
            record.tileRequestCamera = cameraPosition;
        }
    }

    // Built aside, since the removal of a grid tile empties the view's own list.
    std::vector<DrawnCloud> clouds;
    for (std::size_t index = 0; index < projects.size(); ++index) {
        if (!projects[index] || !manager.IsShowPointCloud())
            continue;
        for (OvmPointCloud* cloud : projects[index]->GetPointCloudArray()) {
            if (!cloud || cloud->IsLoadTypeNormal())
                clouds.push_back(Describe(cloud, index, camera, eye));
        }
    }
    if (manager.IsShowBackgroundPointCloud())
        for (std::size_t index = 0; index < projects.size(); ++index)
            for (OvuGridPointCloudInfoManager* grid : projects[index] ? projects[index]->GetGridPocInfoManagerArray()
                                                                      : std::vector<OvuGridPointCloudInfoManager*>())
                if (grid && grid->IsShow())
                    ListGridTiles(manager, *grid, index, threadId, viewId, cameraAt, request, clouds);
    if (manager.IsShowBackgroundPointCloud() && manager.IsPrinting()) {
        for (std::size_t index = 0; index < projects.size(); ++index)
            for (OvuGridPointCloudInfoManager* grid : projects[index] ? projects[index]->GetGridPocInfoManagerArray()
                                                                      : std::vector<OvuGridPointCloudInfoManager*>())
                if (grid && grid->IsShow())
                    AddPrintedTiles(manager, *grid, index, threadId, viewId, cameraAt, clouds);
    }

    SortForDrawing(clouds);
    record.drawnClouds = std::move(clouds);
    record.drawnCloudsOf.assign(projects.begin(), projects.end());
}

} // namespace ovbase
