/*
 * Walks the grid cells a view covers, level by level, and hands them to an operation that either
 * draws them or asks for their data. Draw and Update share two walks, one for parallel and one for
 * perspective views. Draw applies waiting visibility changes, then walks against a time limit.
 * Update walks against a cell count, remembers where a parallel scan stopped, then releases cells
 * the view has left and removes top cells that nothing uses. The walks take the top cell lock only
 * around lookups, while the releasing part of Update holds it throughout.
 */
#include "online/ExternalGrid.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

// Which cells of which levels a view draws and receives, and when cells are given up.
namespace ovbase::external_grid {
namespace {

// Bounds the counting loop in SelectLevel, which takes the lock once per cell. A rectangle of 50
// by 50 cells is still counted; one of 50 by 51 is refused without counting.
constexpr int kMaxCellsForLevelSelection = 2500;
constexpr int kMaxCellsPerPass = 50;
// A horizontal part of the view direction no longer than this counts as looking straight up or
// down.
constexpr double kTiny = 1e-7;

// What a walk does with a cell it has chosen. The walks decide which cells are worth giving; the
// operation decides whether there is time or room for more.
class SearchOperationInterface {
public:
    virtual ~SearchOperationInterface() = default;
    // WalkParallel branches on this: drawing goes through level selection and the clip planes,
    // while receiving also considers cells that have no data yet. WalkPerspective treats both
    // kinds alike.
    virtual bool IsDraw() const = 0;
    /// Whether the walk may go on.
    virtual bool OnCell(const TopCell& top, Customizer& customizer, int view, int level, int x, int y, int index,
                        bool visible) = 0;
};

// Draws the given cells until the deadline has passed. The clock is read after the cell, so even a
// deadline that is already over lets one cell through.
class DrawGridOperationInterface : public SearchOperationInterface {
public:
    DrawGridOperationInterface(Structure& structure, OvvDrawMethodManager* manager, std::uint32_t deadline)
        : m_structure(structure), m_manager(manager), m_deadline(deadline) {}
    bool IsDraw() const override { return true; }
    bool OnCell(const TopCell& top, Customizer& customizer, int view, int level, int x, int y, int index,
                bool) override {
        // A cell without a top cell has nothing to draw, but the clock below is still checked for
        // it, so a long run of empty cells cannot outlast the limit.
        if (top)
            DrawCell(m_structure, top, customizer.GetExternalElementStructureIndex(), level, x, y, index, m_manager,
                     view);
        // The signed difference keeps the comparison right when the tick counter wraps: with a
        // deadline of 0xFFFFFFF0 and a tick of 5 it is 21, so the time is over, although 5 is the
        // smaller number. This holds while the two are less than 2^31 apart.
        if (static_cast<std::int32_t>(platform::Tick() - m_deadline) > 0) {
            timedOut = true;
            return false;
        }
        return true;
    }
    // The walks return true when an operation ends them, so Draw has to read this flag to know
    // that the remaining levels must be left out.
    bool timedOut = false;

private:
    Structure& m_structure;
    OvvDrawMethodManager* m_manager;
    std::uint32_t m_deadline;
};

// Passes cells to UpdateCell and counts those for which it returns true; the others cost nothing
// of the limit.
class UpdateGridOperationInterface : public SearchOperationInterface {
public:
    explicit UpdateGridOperationInterface(Structure& structure) : m_structure(structure) {}
    bool IsDraw() const override { return false; }
    bool OnCell(const TopCell&, Customizer& customizer, int view, int level, int x, int y, int, bool visible) override {
        if (!UpdateCell(m_structure, customizer, view, level, x, y, visible))
            return true;
        // The 51st counted cell makes this false. The count then stands above the limit, which
        // also fails the loop condition in Update, so no further level is walked.
        return ++handled <= kMaxCellsPerPass;
    }
    // Runs on over the levels of one Update call, because that call uses a single operation for
    // all of them.
    int handled = 0;

private:
    Structure& m_structure;
};

// Cell numbers of one level, with both ends included.
struct Rectangle {
    int firstX, lastX, firstY, lastY;
    long long Cells() const {
        // Widened before subtracting, since the span of two int cell numbers may not fit an int.
        // Columns 2 to 4 and rows 7 to 7 give 3 * 1 = 3 cells.
        return (static_cast<long long>(lastX) - firstX + 1) * (static_cast<long long>(lastY) - firstY + 1);
    }
};

/// The view's volume in model coordinates, as the cells of one level that it spans.
std::optional<Rectangle> ViewRectangle(const OvvDrawMethodManagerViewInfo& camera, double width, double drawScale) {
    // The camera looks along negative z, so the near and far distances are negated to become z
    // values. In the swap mode the two trade places and keep their sign.
    const double nearZ = camera.IsNearFarSwapModeDuringOrtho() ? camera.GetFrustumFar() : -camera.GetFrustumNear();
    const double farZ = camera.IsNearFarSwapModeDuringOrtho() ? camera.GetFrustumNear() : -camera.GetFrustumFar();
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    // The three bits of i pick right or left, top or bottom, and far or near, which gives the
    // eight corners of the volume; i = 5 is right, bottom, far. The inverse matrix leads to drawn
    // coordinates, and dividing by the draw scale leads to model coordinates.
    for (int i = 0; i < 8; ++i) {
        const OvbCoord3 corner =
            OvbCoord3((i & 1) ? camera.GetFrustumRight() : camera.GetFrustumLeft(),
                      (i & 2) ? camera.GetFrustumTop() : camera.GetFrustumBottom(), (i & 4) ? farZ : nearZ) *
            camera.GetModelviewMatrixInv() / drawScale;
        minX = std::min(minX, corner.x());
        maxX = std::max(maxX, corner.x());
        minY = std::min(minY, corner.y());
        maxY = std::max(maxY, corner.y());
    }
    // Only x and y count, because a cell is a column of any height. For a tilted view the
    // rectangle also holds cells outside the volume, so the callers test the cells again.
    const auto fx = CellOf(minX, width), lx = CellOf(maxX, width), fy = CellOf(minY, width), ly = CellOf(maxY, width);
    if (!fx || !lx || !fy || !ly)
        return std::nullopt; // Cell numbers beyond an int: nothing to walk.
    return Rectangle{*fx, *lx, *fy, *ly};
}

// Cell x reaches from x * width to (x + 1) * width, also below zero: with a width of 100, cell -1
// spans -100 to 0.
OvbBox FlatBox(double width, int x, int y, double zMin, double zMax) {
    return OvbBox(OvbCoord3(x * width, y * width, zMin), OvbCoord3((x + 1) * width, (y + 1) * width, zMax));
}

/// Cell boxes are in model millimetres; the view's matrices take them times the draw scale.
bool InView(const OvvDrawMethodManagerViewInfo& camera, const OvbBox& box, double drawScale) {
    return OvuGridPointCloudInfoManager::CheckInsideViewVolume(camera, box, drawScale);
}

/// Where the camera is, in model coordinates.
OvbCoord3 CameraInModel(const OvvDrawMethodManagerViewInfo& camera, double drawScale) {
    return camera.GetCameraPosition() / drawScale;
}

/// The height range of the cell's parent at the next level, widened by half its height on both sides.
std::pair<double, double> ParentRange(Structure& structure, TopData* top, int customizer, int level, int x, int y) {
    if (!top || level + 1 >= structure.m_param.levelNum)
        return {-kNoHeight, kNoHeight};
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    const double parentWidth = structure.m_param.widths[static_cast<std::size_t>(level + 1)];
    // The middle of the cell is looked up rather than its corner, which may lie on the border
    // between two parents and be rounded into the wrong one.
    const auto px = CellOf((x + 0.5) * w, parentWidth), py = CellOf((y + 0.5) * w, parentWidth);
    GridIndex key;
    int index = -1;
    if (!px || !py || !Locate(structure, level + 1, *px, *py, key, index))
        return {-kNoHeight, kNoHeight};
    const GridData* parent = GetGridData(structure, *top, customizer, level + 1, index, 0);
    if (!parent || parent->chunks.empty())
        return {-kNoHeight, kNoHeight};
    // A parent from 100 to 140 gives a half of 20 and so the range 80 to 160.
    const double half = (parent->zMax - parent->zMin) / 2;
    return {parent->zMin - half, parent->zMax + half};
}

/// Level selection: whether the level has few enough elements in view to be drawn.
enum class Selection { Scan, Stop };

// Trusts the customizer's own count first and falls back to adding up the received cells. Stop
// means that this level is not drawn, and in Draw that no finer one is either. The caller must not
// hold the top cell lock, which is taken here for one cell at a time.
Selection SelectLevel(Structure& structure, Customizer& customizer, const OvvDrawMethodManagerViewInfo& camera,
                      const OvvClipPlanes& planes, double drawScale, int level, const Rectangle& r) {
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    const long maximum = customizer.OnGetMaxDrawExternalElementNum();
    const OvbBox all(OvbCoord3(r.firstX * w, r.firstY * w, -kNoHeight),
                     OvbCoord3((r.lastX + 1) * w, (r.lastY + 1) * w, kNoHeight));
    if (customizer.OnRequestExternalElementNum(all, level) < maximum)
        return Selection::Scan;
    const bool topLevel = level == structure.m_param.levelNum - 1;
    // This applies to the coarsest level too, unlike the stops found in the loop below.
    if (r.Cells() > kMaxCellsForLevelSelection)
        return Selection::Stop;
    const int c = customizer.GetExternalElementStructureIndex();
    long sum = 0;
    for (int x = r.firstX; x <= r.lastX; ++x) {
        for (int y = r.firstY; y <= r.lastY; ++y) {
            const std::lock_guard lock(TopCellLock());
            int index = -1;
            const TopCell top = FindTopCell(structure, level, x, y, index, -1);
            bool stop = false;
            if (!top) {
                // Without a top cell neither count nor height is known, so the cell blocks the
                // level if any height of its column is in view.
                stop = InView(camera, FlatBox(w, x, y, -kNoHeight, kNoHeight), drawScale);
            } else if (const GridData* cell = GetGridData(structure, *top, c, level, index, 0)) {
                const OvbBox box = CellBox(structure, top.get(), c, level, x, y);
                if (cell->total > 0 && InView(camera, box, drawScale) && planes.IsInterferenceWithoutMatrix(box))
                    sum += cell->total;
                // With a maximum of 1000, cells of 600 and 500 elements reach 1100 at the second
                // one and end the count there.
                stop = sum >= maximum;
            } else {
                // The top cell exists but this cell has no data. The parent's heights narrow the
                // test, so a missing cell that is probably out of view does not hold the level
                // back.
                const auto [zMin, zMax] = ParentRange(structure, top.get(), c, level, x, y);
                stop = InView(camera, FlatBox(w, x, y, zMin, zMax), drawScale);
            }
            // A visible cell with an unknown count stops a finer level, as drawing it would leave
            // a hole. The coarsest level has nothing above it to stand in, so it is drawn
            // regardless.
            if (stop)
                return topLevel ? Selection::Scan : Selection::Stop;
        }
    }
    return Selection::Scan;
}

/// One level of a parallel view. False stops the calling loop over the levels.
bool WalkParallel(Structure& structure, SearchOperationInterface& operation,
                  const std::vector<Customizer*>& customizers, int view, const OvvDrawMethodManagerViewInfo& camera,
                  const OvvClipPlanes& planes, double drawScale, int level, Customizer::RestartInfo& restart,
                  const std::atomic<bool>* stop) {
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    // Recomputed for each level because the cell numbers depend on its width.
    const std::optional<Rectangle> rectangle = ViewRectangle(camera, w, drawScale);
    if (!rectangle)
        return false;
    const Rectangle& r = *rectangle;
    for (Customizer* customizer : customizers) {
        if (!customizer)
            continue;
        const int c = customizer->GetExternalElementStructureIndex();
        if (operation.IsDraw() &&
            SelectLevel(structure, *customizer, camera, planes, drawScale, level, r) == Selection::Stop)
            return false;
        // A scan goes on where it stopped only while the view spans the same cells. Once the
        // rectangle differs, the stored position may lie outside it, so the scan starts over at
        // the first cell.
        if (!restart.m_resume || restart.m_firstX != r.firstX || restart.m_lastX != r.lastX ||
            restart.m_firstY != r.firstY || restart.m_lastY != r.lastY) {
            restart.m_firstX = r.firstX;
            restart.m_lastX = r.lastX;
            restart.m_firstY = r.firstY;
            restart.m_lastY = r.lastY;
            restart.m_nextX = r.firstX;
            restart.m_nextY = r.firstY;
        }
        for (bool last = false; !last;) {
            if (stop && *stop)
                return false; // The thread is ending: leave the rest of the scan for good.
            const int x = restart.m_nextX, y = restart.m_nextY;
            // The position moves on before the cell is handled, so a pass ended by its cell limit
            // resumes with the following cell. For x 0 to 1 and y 0 to 2 the order is (0,0),
            // (0,1), (0,2), (1,0), (1,1), (1,2), after which it is back at (0,0) for the next
            // pass.
            if (y < r.lastY) {
                restart.m_nextY = y + 1;
            } else if (x < r.lastX) {
                restart.m_nextX = x + 1;
                restart.m_nextY = r.firstY;
            } else {
                restart.m_nextX = r.firstX;
                restart.m_nextY = r.firstY;
                last = true;
            }
            TopCell top;
            int index = -1;
            OvbBox box;
            {
                // The lock covers the lookup and the box only and is released before OnCell.
                // Drawing or updating a cell therefore does not run under it from here.
                const std::lock_guard lock(TopCellLock());
                top = FindTopCell(structure, level, x, y, index, -1);
                box = CellBox(structure, top.get(), c, level, x, y);
            }
            const bool visible = InView(camera, box, drawScale);
            bool give = false;
            bool cellVisible = visible;
            if (operation.IsDraw()) {
                // The clip planes hold back drawing only; in a parallel view a clipped cell is
                // still received.
                give = visible && planes.IsInterferenceWithoutMatrix(box);
            } else if (visible) {
                give = true;
            } else if (level + 1 < structure.m_param.levelNum) {
                // The cell's own box is out of view, but without data that box proves little. Such
                // a cell is given if the height range guessed from its parent is in view, and it
                // is marked as not visible. At the coarsest level there is no parent to guess
                // from, so it is passed over.
                const std::lock_guard lock(TopCellLock());
                const auto [zMin, zMax] = ParentRange(structure, top.get(), c, level, x, y);
                GridIndex key;
                int cellIndex = -1;
                const bool hasData = top && Locate(structure, level, x, y, key, cellIndex) &&
                                     GetGridData(structure, *top, c, level, cellIndex, 0);
                give = !hasData && InView(camera, FlatBox(w, x, y, zMin, zMax), drawScale);
                cellVisible = false;
            }
            if (give && !operation.OnCell(top, *customizer, view, level, x, y, index, cellVisible))
                return true;
        }
    }
    return true;
}

// Whether the cell's square at the given height may be in a perspective view. It is ruled out only
// if all four corners lie beyond the same limit, so a square near a corner of the view can pass
// without being visible. Top and bottom of the view are not tested. The near distance must not be
// zero, as it is divided by.
bool FacesMeetNear(const OvvDrawMethodManagerViewInfo& camera, double drawScale, double width, int x, int y,
                   double height) {
    const double nearDepth = camera.GetFrustumNear(), farDepth = camera.GetFrustumFar();
    const double left = camera.GetFrustumLeft(), right = camera.GetFrustumRight();
    int beyondFar = 0, beforeNear = 0, leftOf = 0, rightOf = 0;
    for (int i = 0; i < 4; ++i) {
        const OvbCoord3 corner =
            OvbCoord3((x + (i & 1)) * width, (y + (i >> 1)) * width, height) * drawScale * camera.GetModelviewMatrix();
        const double depth = -corner.z();
        beyondFar += depth >= farDepth;
        beforeNear += depth <= nearDepth;
        // The sides of the view spread with depth. With near 1 and left -0.5, the left side at
        // depth 10 is at -5.
        leftOf += corner.x() <= left * depth / nearDepth;
        rightOf += corner.x() >= right * depth / nearDepth;
    }
    return beyondFar < 4 && beforeNear < 4 && leftOf < 4 && rightOf < 4;
}

/// One level of a perspective view.
bool WalkPerspective(Structure& structure, SearchOperationInterface& operation,
                     const std::vector<Customizer*>& customizers, int view, const OvvDrawMethodManagerViewInfo& camera,
                     const OvvClipPlanes& planes, double drawScale, int level) {
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    // The origin of camera space taken through the inverse matrix is the eye. The point (0, 0, 1)
    // lies behind it, so the negated difference is the direction of view, of which only the
    // horizontal part is needed.
    const OvbCoord3 drawnEye = OvbCoord3() * camera.GetModelviewMatrixInv();
    const OvbCoord3 ahead = OvbCoord3(0, 0, 1) * camera.GetModelviewMatrixInv();
    double hx = -(ahead.x() - drawnEye.x()), hy = -(ahead.y() - drawnEye.y());
    const OvbCoord3 eye = drawnEye / drawScale;
    const auto cx = CellOf(eye.x(), w), cy = CellOf(eye.y(), w);
    // True lets the next, coarser level be tried, where wider cells may bring the eye back into
    // the range of cell numbers.
    if (!cx || !cy)
        return true;
    const int radius = structure.m_param.innerRadius[static_cast<std::size_t>(level)];
    // Returns true for a cell it passes over, so that the walk goes on; false comes only from the
    // operation.
    const auto give = [&](Customizer& customizer, int x, int y, bool neighbour) {
        TopCell top;
        int index = -1;
        OvbBox box;
        {
            const std::lock_guard lock(TopCellLock());
            top = FindTopCell(structure, level, x, y, index, -1);
            box = CellBox(structure, top.get(), customizer.GetExternalElementStructureIndex(), level, x, y);
        }
        if (!planes.IsInterferenceWithoutMatrix(box) ||
            (neighbour && !FacesMeetNear(camera, drawScale, w, x, y, eye.z())))
            return true;
        return operation.OnCell(top, customizer, view, level, x, y, index, true);
    };
    for (Customizer* customizer : customizers) {
        if (!customizer)
            continue;
        // The eye's own cell comes first, so it is served before the limits run out, and it skips
        // the test against the sides of the view.
        if (!give(*customizer, *cx, *cy, false))
            return true;
        // Looking straight up or down, the neighbours matter only if the eye is in an outer third
        // of its cell. At 0.8 and 0.5 of the width sx is 1 and sy is 0, so they are walked; at 0.5
        // and 0.5 both are 0 and the own cell is enough.
        if (std::hypot(hx, hy) <= kTiny) {
            const double inX = eye.x() / w - *cx, inY = eye.y() / w - *cy;
            const int sx = inX < 1.0 / 3 ? -1 : inX > 2.0 / 3 ? 1 : 0;
            const int sy = inY < 1.0 / 3 ? -1 : inY > 2.0 / 3 ? 1 : 0;
            if (sx == 0 && sy == 0)
                continue;
            hx = sx;
            hy = sy;
        }
        // FacesMeetNear divides by the near distance, so the neighbours are left out when it is
        // almost zero.
        if (std::abs(camera.GetFrustumNear()) < 1e-6)
            continue;
        // A radius of 1 gives the 8 cells around the eye's cell, a radius of 2 gives 24.
        for (int dx = -radius; dx <= radius; ++dx) {
            for (int dy = -radius; dy <= radius; ++dy) {
                if ((dx != 0 || dy != 0) && !give(*customizer, *cx + dx, *cy + dy, true))
                    return true;
            }
        }
    }
    return true;
}

/// Whether another view than `view` still holds the cell.
bool HeldByOtherView(const std::vector<OvvDrawMethodManagerViewInfo>& views, double drawScale, int view, int level,
                     double width, int outer, int x, int y) {
    for (std::size_t other = 0; other < views.size(); ++other) {
        const OvvDrawMethodManagerViewInfo& camera = views[other];
        if (static_cast<int>(other) == view || camera.IsTempView())
            continue;
        if (camera.IsParallel()) {
            if (InView(camera, FlatBox(width, x, y, -kNoHeight, kNoHeight), drawScale))
                return true;
            continue;
        }
        const OvbCoord3 eye = CameraInModel(camera, drawScale);
        const auto cx = CellOf(eye.x(), width), cy = CellOf(eye.y(), width);
        if (cx && cy && std::abs(static_cast<long>(*cx) - x) <= outer && std::abs(static_cast<long>(*cy) - y) <= outer)
            return true;
    }
    static_cast<void>(level);
    return false;
}

/// Lets go of the cells of `top` that `view` no longer needs. True when a clearing removed elements.
bool ReleaseTopCell(Structure& structure, TopData& top, int view,
                    const std::vector<OvvDrawMethodManagerViewInfo>& views, double drawScale) {
    const Structure::Param& p = structure.m_param;
    const auto levels = static_cast<std::size_t>(p.levelNum);
    if (p.widths.size() < levels || p.innerRadius.size() < levels || p.outerRadius.size() < levels) {
        LogError();
        return false;
    }
    const OvvDrawMethodManagerViewInfo& camera = views[static_cast<std::size_t>(view)];
    bool removed = false;
    for (int level = p.levelNum - 1; level >= 0; --level) {
        const double w = p.widths[static_cast<std::size_t>(level)];
        if (w < 1e-6 || static_cast<std::size_t>(level) >= top.cellsInUse.size())
            continue;
        auto& byView = top.cellsInUse[static_cast<std::size_t>(level)];
        if (static_cast<std::size_t>(view) >= byView.size())
            continue;
        const int inner = p.innerRadius[static_cast<std::size_t>(level)];
        // At least one ring of cells lies between keeping and dropping, so an eye that crosses one
        // cell border back and forth does not clear a cell and need it again at once.
        const int outer = std::max(p.outerRadius[static_cast<std::size_t>(level)], inner + 1);
        auto& cells = byView[static_cast<std::size_t>(view)];
        for (auto it = cells.begin(); it != cells.end();) {
            const int x = it->m_x, y = it->m_y;
            GridIndex key;
            int index = -1;
            if (!Locate(structure, level, x, y, key, index)) {
                ++it;
                continue;
            }
            // Kept leaves the cell alone. Unlisted releases the view's use but keeps the entry in
            // cellsInUse, so later passes look at it again. Dropped erases the entry as well and
            // may clear the cell.
            enum { Kept, Unlisted, Dropped } fate = Kept;
            if (camera.IsParallel()) {
                // Out of view at any height means dropped. If the column is in view but the cell's
                // actual box is not, the cell is only released, since a tilt or shift could soon
                // show it.
                if (!InView(camera, FlatBox(w, x, y, -kNoHeight, kNoHeight), drawScale))
                    fate = Dropped;
                else if (!InView(camera, CellBoxAll(structure, &top, level, x, y), drawScale))
                    fate = Unlisted;
            } else {
                const OvbCoord3 eye = CameraInModel(camera, drawScale);
                const auto cx = CellOf(eye.x(), w), cy = CellOf(eye.y(), w);
                const long d = cx ? std::abs(static_cast<long>(*cx) - x) : 1L << 40,
                           e = cy ? std::abs(static_cast<long>(*cy) - y) : 1L << 40;
                // With inner and outer both 2, outer becomes 3: a cell 2 away is kept, one 3 away
                // is released and one 4 away is dropped. The larger of the two distances decides.
                fate = d > outer || e > outer ? Dropped : d <= inner && e <= inner ? Kept : Unlisted;
            }
            if (fate == Kept) {
                ++it;
                continue;
            }
            ReleaseView(structure, top, view, level, index);
            if (fate == Unlisted) {
                ++it;
                continue;
            }
            it = cells.erase(it);
            // Another view that has moved away may still count the cell until its own pass comes.
            if (!HeldByOtherView(views, drawScale, view, level, w, outer, x, y)) {
                ReleaseEveryView(structure, top, level, index);
                // The call stands before the "or", so an earlier removal cannot short-circuit it
                // and leave this cell uncleared.
                removed = ClearCellAll(structure, top, level, index) || removed;
            }
        }
    }
    return removed;
}

/// Whether a cell of the top cell is drawn, received or held by a host's guard right now.
bool HasBusyCell(const TopData& top) {
    for (const auto& element : top.elements) {
        for (const auto& level : element.levels) {
            for (const auto& [index, cell] : level.cells) {
                if (IsBusy(cell))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

} // namespace ovbase::external_grid

namespace ovbase {

using namespace external_grid;

void OvuExternalElementManager::GridStructure::Draw(OvvDrawMethodManager* manager, int view,
                                                    const OvvDrawMethodManagerViewInfo& camera,
                                                    const OvvClipPlanes& clipPlanes) {
    if (!external_grid::IsViewId(view))
        return;
    std::vector<Customizer*> customizers;
    bool shownOrHidden = false;
    {
        const std::lock_guard lock(TopCellLock());
        const auto levels = static_cast<std::size_t>(std::max(m_param.levelNum, 0));
        if (levels == 0 || m_param.widths.size() < levels || m_param.innerRadius.size() < levels) {
            LogError();
            return;
        }
        // Copied under the lock, so that the walks below can go through the list without holding
        // it.
        customizers = m_customizers;
        // The frame runs on the host's thread: changes of what cells show that waited for them are made here too,
        // so that they do not wait for the host's next call into the grid, which may never come.
        shownOrHidden = external_grid::ApplyWaitingVisibility(*this);
    }
    if (shownOrHidden)
        OvuExternalElementManager::GetInstance().SetNeedInvalidateAllView(true); // The other views show them too.
    const double drawScale = manager ? manager->GetDrawScale() : 1.0;
    // Written as a negated comparison so that NaN is refused along with zero and negative scales;
    // the second test refuses infinity. The walks divide by this value.
    if (!(drawScale > 0) || !std::isfinite(drawScale)) {
        LogError();
        return;
    }
    // One limit for all levels together, not one for each.
    const std::uint32_t deadline = platform::Tick() + static_cast<std::uint32_t>(m_param.drawTimeMs);
    const int levels = m_param.levelNum;
    for (int step = 0; step < levels; ++step) {
        // A parallel view goes from the coarsest level down, so a Stop leaves out the finer ones.
        // A perspective view begins with the finest, so the coarser ones are lost when time runs
        // out.
        const int level = camera.IsParallel() ? levels - 1 - step : step;
        DrawGridOperationInterface operation(*this, manager, deadline);
        // Made anew for each level, so an interrupted drawing scan is not continued in the next
        // frame.
        Customizer::RestartInfo restart(false);
        const bool goOn = camera.IsParallel() ? WalkParallel(*this, operation, customizers, view, camera, clipPlanes,
                                                             drawScale, level, restart, nullptr)
                                              : WalkPerspective(*this, operation, customizers, view, camera, clipPlanes,
                                                                drawScale, level);
        if (operation.timedOut || (camera.IsParallel() && !goOn))
            break;
    }
}

void OvuExternalElementManager::GridStructure::Update(Customizer* customizer, int view,
                                                      const std::vector<OvvDrawMethodManagerViewInfo>& views,
                                                      const std::vector<OvvClipPlanes>& clipPlanes,
                                                      std::vector<Customizer::RestartInfo>& restart, double drawScale) {
    const auto levels = static_cast<std::size_t>(std::max(m_param.levelNum, 0));
    if (!customizer || view < 0 || static_cast<std::size_t>(view) >= views.size() ||
        static_cast<std::size_t>(view) >= clipPlanes.size() || levels == 0 || m_param.widths.size() < levels ||
        m_param.innerRadius.size() < levels || m_param.outerRadius.size() < levels || !(drawScale > 0) ||
        !std::isfinite(drawScale)) {
        LogError();
        return;
    }
    // One entry per level, kept by the caller between calls so that long scans can be spread over
    // several passes.
    if (restart.size() < levels)
        restart.resize(levels);
    const OvvDrawMethodManagerViewInfo& camera = views[static_cast<std::size_t>(view)];
    UpdateGridOperationInterface operation(*this);
    const std::vector<Customizer*> served{customizer};
    for (std::size_t step = 0; step < levels && operation.handled <= kMaxCellsPerPass; ++step) {
        const int level = camera.IsParallel() ? static_cast<int>(levels - 1 - step) : static_cast<int>(step);
        if (camera.IsParallel())
            WalkParallel(*this, operation, served, view, camera, clipPlanes[static_cast<std::size_t>(view)], drawScale,
                         level, restart[static_cast<std::size_t>(level)], &customizer->m_ending);
        else
            WalkPerspective(*this, operation, served, view, camera, clipPlanes[static_cast<std::size_t>(view)],
                            drawScale, level);
        // An ending customizer leaves before the release step, so nothing is cleared on its way
        // out.
        if (customizer->m_ending)
            return;
    }

    std::vector<TopCell> gone; // Destroyed after the lock is released.
    const std::lock_guard lock(TopCellLock());
    // Candidates are only noted here, because erasing from m_topCells would invalidate the
    // iterator of this loop.
    for (auto& [key, top] : m_topCells) {
        if (ReleaseTopCell(*this, *top, view, views, drawScale) && top->inUse < 1)
            m_removalCandidates.insert(key);
    }
    // Candidates stay in the set until they can be removed, so one still in use now is tried again
    // in later passes. Use is checked afresh, as it may have changed since the key was noted.
    for (auto it = m_removalCandidates.begin(); it != m_removalCandidates.end();) {
        const auto found = m_topCells.find(*it);
        if (found == m_topCells.end()) {
            ++it;
            continue;
        }
        bool inUse = false;
        for (const auto& byView : found->second->cellsInUse) {
            for (const auto& cells : byView)
                inUse = inUse || !cells.empty();
        }
        // A host's guard points straight at its cell, so a top cell with a cell held, drawn or received stays for a
        // later pass.
        if (inUse || HasBusyCell(*found->second)) {
            ++it;
            continue;
        }
        // Moved out before the erase, so that the map entry goes now while the top cell itself
        // lives on until the lock is free.
        gone.push_back(std::move(found->second));
        m_topCells.erase(found);
        it = m_removalCandidates.erase(it);
    }
}

} // namespace ovbase
