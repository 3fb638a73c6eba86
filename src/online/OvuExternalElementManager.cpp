/*
 * Keeps the grid structures that hold external elements and ties the customizers that receive them
 * to the searching, clearing and hiding of their cells. Customizers register first;
 * StartReceiveAndDraw then fills in the grid parameters, opens the way for receive passes and
 * closes registration. A position leads to a top cell, and from there to one cell per level and
 * customizer. TopCellLock guards these cells, while the view information and the repaint flags
 * have locks of their own. Visibility changes that met a busy cell wait until a later call applies
 * them.
 */
#include "ovbase/online/OvuExternalElementManager.h"

#include "online/ExternalGrid.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <source_location>
#include <string>
#include <thread>

namespace ovbase {
namespace {

using namespace external_grid;

// One row of kParams, matched to a grid structure by index. The two radius lists need one entry
// per level.
struct BuiltInParam {
    int levels;
    double firstWidthMM;
    int magnification;
    int drawTimeMs;
    std::vector<int> inner;
    std::vector<int> outer;
};

/// Notes and images.
const BuiltInParam kParams[OvuExternalElementManager::GRID_STRUCTURE_MAX] = {
    {5, 100000, 2, 100, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}},
    {4, 20000, 10, 20, {1, 1, 1, 1}, {5, 2, 2, 2}},
};

// Guards the views, clip planes and draw scale, which are written and read together.
std::mutex& ViewInfoLock() {
    static std::mutex lock;
    return lock;
}

// Guards the repaint flags alone. No method here takes it while holding the view information lock
// or TopCellLock, which rules out a deadlock between them.
std::mutex& RepaintLock() {
    static std::mutex lock;
    return lock;
}

/// Whether a customizer index from the host has data in the top cell; logs an error at `site` otherwise.
bool HasCustomizer(const TopData& top, int customizer, std::source_location site = std::source_location::current()) {
    if (customizer >= 0 && static_cast<std::size_t>(customizer) < top.elements.size())
        return true;
    // The default argument for `site` is evaluated at the call, so the log names the method that
    // was given the bad index.
    LogError("no customizer has the index " + std::to_string(customizer), site);
    return false;
}

} // namespace

OvuExternalElementManager& OvuExternalElementManager::GetInstance() {
    static OvuExternalElementManager instance;
    return instance;
}

OvuExternalElementManager::OvuExternalElementManager() {
    // Room for the full number of structures, so the vector does not move its elements when
    // GetGridStructure adds one.
    m_structures.reserve(GRID_STRUCTURE_MAX);
}

OvuExternalElementManager::~OvuExternalElementManager() = default;

OvuExternalElementManager::GridStructure::~GridStructure() {
    // Threads first: none of them may still walk these cells.
    for (Customizer* customizer : m_customizers) {
        if (customizer) {
            customizer->EndReceiveThread();
            // Finalized, so that the customizer's destructor logs no error; index -1, so that it
            // does not call RemoveCustomizer on a manager that is going away.
            customizer->m_finalized = true;
            customizer->m_index = -1;
        }
    }
    // Taken after the joins, so that no thread is waited for with this lock held.
    const std::lock_guard lock(TopCellLock());
    m_topCells.clear();
    m_drawnCounts.clear();
    m_customizers.clear();
}

// Call after the customizers are registered: just the structures that exist by now get parameters,
// and AddCustomizer refuses once m_started is set.
void OvuExternalElementManager::StartReceiveAndDraw() {
    {
        const std::lock_guard lock(TopCellLock());
        for (std::size_t i = 0; i < m_structures.size(); ++i) {
            GridStructure::Param& param = m_structures[i]->m_param;
            const BuiltInParam& table = kParams[i];
            param.levelNum = table.levels;
            param.magnification = table.magnification;
            if (param.levelNum > 0 && table.firstWidthMM > 0 && param.magnification > 0) {
                param.drawTimeMs = table.drawTimeMs;
                param.widths.clear();
                // Each level is wider than the one below by the magnification. The second row,
                // with 20000 and 10, gives 20000, 200000, 2000000 and 20000000 mm for levels 0 to
                // 3.
                for (int level = 0; level < table.levels; ++level)
                    param.widths.push_back(table.firstWidthMM * std::pow(table.magnification, level));
                param.innerRadius = table.inner;
                param.outerRadius = table.outer;
            }
            // One slot of drawn counts per customizer, with the same index as in m_customizers.
            m_structures[i]->m_drawnCounts.resize(m_structures[i]->m_customizers.size());
        }
    }
    // Set last, because receive passes test it before they touch a structure, and must find the
    // parameters complete.
    m_started = true;
}

bool OvuExternalElementManager::IsStartedReceiveAndDraw() const {
    return m_started;
}

// Returns null for an index out of range, or for a structure that does not exist while `create` is
// false. The structures are held by pointer, so a returned one keeps its address when others are
// added.
OvuExternalElementManager::GridStructure* OvuExternalElementManager::GetGridStructure(int index, bool create) {
    if (index < 0 || index >= GRID_STRUCTURE_MAX)
        return nullptr;
    if (static_cast<std::size_t>(index) >= m_structures.size()) {
        if (!create)
            return nullptr;
        // Fills the gap as well: asking for index 1 in an empty list creates structures 0 and 1,
        // since the position in the list is the index.
        while (m_structures.size() <= static_cast<std::size_t>(index))
            m_structures.push_back(std::make_unique<GridStructure>());
    }
    return m_structures[static_cast<std::size_t>(index)].get();
}

bool OvuExternalElementManager::AddCustomizer(Customizer* customizer) {
    // Late registration is refused because the drawn counts were sized at the start.
    if (m_started || !customizer)
        return false;
    // Asked before the lock is taken, so that the customizer's own code does not run under it.
    const int index = customizer->OnGetGridStructureIndex();
    const std::lock_guard lock(TopCellLock());
    GridStructure* structure = GetGridStructure(index, true);
    if (!structure || customizer->GetExternalElementStructureIndex() >= 0)
        return Fail();
    // The index is the position in m_customizers, and it also selects the customizer's entry in
    // `elements` of each top cell. An index of 0 or more therefore marks a customizer that is
    // already registered.
    customizer->SetExternalElementStructureIndex(static_cast<int>(structure->m_customizers.size()));
    structure->m_customizers.push_back(customizer);
    return true;
}

void OvuExternalElementManager::RemoveCustomizer(Customizer* customizer) {
    const std::lock_guard lock(TopCellLock());
    for (auto& structure : m_structures) {
        for (Customizer*& slot : structure->m_customizers) {
            // From here on GetCustomizer returns null for this index without logging an error, and
            // loops over m_customizers have to test for null.
            if (slot == customizer)
                slot = nullptr; // The other customizers keep their indices.
        }
    }
}

// The lock covers the lookup alone, so the caller has to make sure that the customizer outlives
// its use of the pointer.
OvuExternalElementCustomizer* OvuExternalElementManager::GetCustomizer(int structure, int customizer) {
    const std::lock_guard lock(TopCellLock());
    GridStructure* found = GetGridStructure(structure, false);
    if (!found || customizer < 0 || static_cast<std::size_t>(customizer) >= found->m_customizers.size()) {
        LogError();
        return nullptr;
    }
    return found->m_customizers[static_cast<std::size_t>(customizer)];
}

bool OvuExternalElementManager::IsExistRunningCustomizer() {
    const std::lock_guard lock(TopCellLock());
    for (const auto& structure : m_structures) {
        for (const Customizer* customizer : structure->m_customizers) {
            if (customizer && customizer->IsRunningReceiveThread())
                return true;
        }
    }
    return false;
}

void OvuExternalElementManager::SetCurrentViewInfo(const std::vector<OvvDrawMethodManagerViewInfo>& views,
                                                   const std::vector<OvvClipPlanes>& clipPlanes, double drawScale) {
    // All three change under one lock, so a receive pass does not pair new views with old clip
    // planes or an old scale.
    const std::lock_guard lock(ViewInfoLock());
    m_views = views;
    m_clipPlanes = clipPlanes;
    m_drawScale = drawScale;
}

void OvuExternalElementManager::GetCurrentViewInfo(std::vector<OvvDrawMethodManagerViewInfo>& views,
                                                   std::vector<OvvClipPlanes>& clipPlanes, double* drawScale) {
    const std::lock_guard lock(ViewInfoLock());
    views = m_views;
    clipPlanes = m_clipPlanes;
    if (drawScale)
        *drawScale = m_drawScale;
}

// The member pointer chooses which whole number of Param is read, so the getters share one lookup.
// An unknown structure gives -1 and is logged at the place that `site` names.
int OvuExternalElementManager::GetGridParam(int structure, int GridStructure::Param::*field,
                                            std::source_location site) {
    const std::lock_guard lock(TopCellLock());
    const GridStructure* found = GetGridStructure(structure, false);
    if (!found) {
        LogError({}, site);
        return -1;
    }
    return found->m_param.*field;
}

int OvuExternalElementManager::GetLevelNum(int structure) {
    return GetGridParam(structure, &GridStructure::Param::levelNum);
}

int OvuExternalElementManager::GetGridWidthMagni(int structure) {
    return GetGridParam(structure, &GridStructure::Param::magnification);
}

void OvuExternalElementManager::SetNeedInvalidateView(int view, bool need) {
    if (!external_grid::IsViewId(view))
        return;
    const std::lock_guard lock(RepaintLock());
    // Grows on demand: with one flag stored, view 3 makes the list four long, and views 1 and 2
    // start without a request.
    if (static_cast<std::size_t>(view) >= m_repaint.size())
        m_repaint.resize(static_cast<std::size_t>(view) + 1);
    m_repaint[static_cast<std::size_t>(view)] = need;
}

void OvuExternalElementManager::SetNeedInvalidateAllView(bool need) {
    // The count is copied and the lock released first, so that the two locks are not nested.
    std::size_t views = 0;
    {
        const std::lock_guard lock(ViewInfoLock());
        views = m_views.size();
    }
    for (std::size_t view = 0; view < views; ++view)
        SetNeedInvalidateView(static_cast<int>(view), need);
}

bool OvuExternalElementManager::IsNeedInvalidateView(int view) const {
    if (view < 0) {
        LogError();
        return false;
    }
    // The redraw monitor asks for every view all the time, so a view without a flag yet is no error.
    const std::lock_guard lock(RepaintLock());
    // Tested under the lock, because SetNeedInvalidateView may be resizing the list on another
    // thread.
    if (static_cast<std::size_t>(view) >= m_repaint.size())
        return false;
    return m_repaint[static_cast<std::size_t>(view)];
}

// Empties the cells of one customizer and leaves those of the others in the same top cells. Busy
// cells are left for another round, so this returns once a whole round has met none. A thread that
// keeps such a cell busy itself must not call this, or the rounds never end.
void OvuExternalElementManager::ClearCustomizerData(Customizer* customizer) {
    const int c = customizer->GetExternalElementStructureIndex();
    if (c < 0)
        return;
    GridStructure* structure = GetGridStructure(customizer->OnGetGridStructureIndex(), false);
    if (!structure) {
        LogError();
        return;
    }
    for (;;) {
        bool busy = false;
        {
            const std::lock_guard lock(TopCellLock());
            for (auto& [key, top] : structure->m_topCells) {
                // A top cell may have no entry for this customizer yet.
                if (static_cast<std::size_t>(c) >= top->elements.size())
                    continue;
                auto& levels = top->elements[static_cast<std::size_t>(c)].levels;
                for (auto& levelInfo : levels) {
                    for (auto& [index, cell] : levelInfo.cells) {
                        if (external_grid::IsBusy(cell)) {
                            busy = true;
                            continue;
                        }
                        // inUse counts the cells in use across the customizers, so it falls just
                        // for a cell that EmptyCell reports as emptied. A later round walks the
                        // same cells again and must not count them twice.
                        if (external_grid::EmptyCell(cell))
                            --top->inUse;
                    }
                }
                // The key is only noted for removal, since erasing the top cell here would break
                // the loop that walks m_topCells.
                if (top->inUse < 1)
                    structure->m_removalCandidates.insert(key);
            }
            // The counts go in the last round, when no busy cell is left that they could still
            // describe.
            if (!busy && static_cast<std::size_t>(c) < structure->m_drawnCounts.size())
                structure->m_drawnCounts[static_cast<std::size_t>(c)].clear();
        }
        if (!busy)
            break;
        // Sleeps with the lock released, so that the thread using a busy cell can finish with it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Runs after the lock is released and the cells are empty; the customizer then forgets where
    // its next pass would have continued.
    customizer->OnPostRemoveData();
}

void OvuExternalElementManager::ApplyWaitingVisibility() {
    bool applied = false;
    {
        const std::lock_guard lock(TopCellLock());
        // The call stands left of the ||, so it runs for each structure. The other way round, the
        // first change would keep the remaining structures from being visited.
        for (auto& structure : m_structures)
            applied = external_grid::ApplyWaitingVisibility(*structure) || applied;
    }
    // The flags are set after TopCellLock is released, and not at all when nothing changed, which
    // spares a redraw.
    if (applied)
        SetNeedInvalidateAllView(true);
}

// Clears the cells at each position on all levels. `customizer` only has to be known to the top
// cell; it does not limit what is cleared.
void OvuExternalElementManager::ClearGridData(int structureIndex, int customizer,
                                              const std::vector<OvbCoord3>& positions) {
    // Comes before the lock below, since it takes the same lock itself.
    ApplyWaitingVisibility();
    const std::lock_guard lock(TopCellLock());
    GridStructure* structure = GetGridStructure(structureIndex, false);
    if (!structure || !HasLevels(*structure)) {
        LogError();
        return;
    }
    const double topWidth = TopWidth(*structure);
    for (const OvbCoord3& position : positions) {
        const auto tx = CellOf(position.x(), topWidth), ty = CellOf(position.y(), topWidth);
        // A position without a cell index is skipped, and the remaining ones are still handled.
        if (!tx || !ty)
            continue;
        const auto found = structure->m_topCells.find(GridIndex(*tx, *ty));
        if (found == structure->m_topCells.end())
            continue;
        TopData& top = *found->second;
        if (!HasCustomizer(top, customizer))
            continue;
        bool removed = false;
        for (int level = 0; level < structure->m_param.levelNum; ++level) {
            const std::optional<int> index = IndexAt(*structure, level, position);
            if (!index)
                continue;
            // Every customizer's counts fall, since the cell is cleared for all of them.
            ReleaseEveryView(*structure, top, level, *index);
            removed = ClearCellAll(*structure, top, level, *index) || removed;
        }
        // Noted for removal only if this call cleared something and no customizer uses a cell of
        // the top cell any more.
        if (removed && top.inUse < 1)
            structure->m_removalCandidates.insert(found->first);
    }
}

void OvuExternalElementManager::ChangeVisibleExternalElement(
    int structureIndex, int customizer,
    const std::vector<std::pair<std::pair<OvbCoord3, std::wstring>, bool>>& entries) {
    if (entries.empty())
        return;
    // Earlier changes first, so that the last word on a name stays the last.
    ApplyWaitingVisibility();
    {
        const std::lock_guard lock(TopCellLock());
        GridStructure* structure = GetGridStructure(structureIndex, false);
        // A top width close to zero is refused here, before CellOf has to place positions by it.
        if (!structure || !HasLevels(*structure) || TopWidth(*structure) < 1e-6) {
            LogError();
            return;
        }
        for (const auto& [where, visible] : entries) {
            const auto& [position, name] = where;
            const auto tx = CellOf(position.x(), TopWidth(*structure)), ty = CellOf(position.y(), TopWidth(*structure));
            if (!tx || !ty)
                continue;
            const auto found = structure->m_topCells.find(GridIndex(*tx, *ty));
            // Names in top cells that hold nothing are passed over: this call leaves no change
            // waiting for elements that arrive there later.
            if (found == structure->m_topCells.end() || found->second->inUse < 1)
                continue;
            TopData& top = *found->second;
            if (!HasCustomizer(top, customizer))
                continue;
            // The entry gives a position but no level, so the name is tried in the cell at that
            // position on each level.
            for (int level = 0; level < structure->m_param.levelNum; ++level) {
                const std::optional<int> index = IndexAt(*structure, level, position);
                if (!index)
                    continue;
                // A cell that is drawn or received right now takes the change at a later call, once it is free.
                if (GridData* cell = GetGridData(*structure, top, customizer, level, *index, 0))
                    SetVisibleInCell(*structure, {found->first, customizer, level, *index}, *cell, name, visible);
            }
        }
    }
    // Asks for a repaint of the views even if no entry matched a cell.
    SetNeedInvalidateAllView(true);
}

// Hands `operation` the blocks that a view has drawn in the cells that the line through `point`
// along `direction` meets. It works from the cells listed as in use for that view, so other cells
// are not tested.
void OvuExternalElementManager::DrawBlockSearcher(Customizer::SearchOperationInterface& operation,
                                                  const OvbCoord3& point, const OvbVector3& direction,
                                                  int structureIndex, int customizer, int view) {
    ApplyWaitingVisibility();
    const std::lock_guard lock(TopCellLock());
    GridStructure* structure = GetGridStructure(structureIndex, false);
    if (!external_grid::IsViewId(view))
        return;
    if (!structure || !HasLevels(*structure)) {
        LogError();
        return;
    }
    const int levels = structure->m_param.levelNum;
    for (auto& [key, topCell] : structure->m_topCells) {
        TopData& top = *topCell;
        // The last test keeps the level index below inside cellsInUse, whose length may differ
        // from the level number.
        if (top.inUse < 1 || !HasCustomizer(top, customizer) || static_cast<int>(top.cellsInUse.size()) != levels)
            continue;
        // From the widest cells down to the smallest, so that a miss at the highest level can
        // spare the tests below it.
        for (int level = levels - 1; level >= 0; --level) {
            const auto& byView = top.cellsInUse[static_cast<std::size_t>(level)];
            if (static_cast<std::size_t>(view) >= byView.size())
                continue;
            bool missedTop = false;
            for (const GridIndex& cellIndex : byView[static_cast<std::size_t>(view)]) {
                GridIndex topKey;
                int index = -1;
                // Turns the cell's grid-wide index into its position within the top cell, which
                // GetGridData needs.
                if (!Locate(*structure, level, cellIndex.m_x, cellIndex.m_y, topKey, index))
                    continue;
                const OvbBox box = CellBox(*structure, &top, customizer, level, cellIndex.m_x, cellIndex.m_y);
                if (!LineMeetsBox(point, direction, box)) {
                    // Only a miss at the highest level ends the search of this top cell. With four
                    // levels, a miss at level 3 skips levels 2 to 0, while a miss at level 1 skips
                    // just that one cell.
                    missedTop = level == levels - 1;
                    continue;
                }
                GridData* cell = GetGridData(*structure, top, customizer, level, index, 0);
                // The drawn chunks stay as they are while a later one is received or the cell is drawn.
                if (!cell || static_cast<std::size_t>(view) >= cell->drawnChunks.size())
                    continue;
                // Limits the search to what the view shows: with four chunks received and two
                // drawn, the first two are searched. If the count says five but three chunks are
                // left, the minimum keeps the index within those three.
                const int drawn = std::min<int>(cell->drawnChunks[static_cast<std::size_t>(view)],
                                                static_cast<int>(cell->chunks.size()));
                // The callback runs with TopCellLock held, so a slow one delays the other users of
                // the cells.
                for (int i = 0; i < drawn; ++i)
                    operation.OnSearchBlock(cell->chunks[static_cast<std::size_t>(i)]);
            }
            if (missedTop)
                break;
        }
    }
}

} // namespace ovbase
