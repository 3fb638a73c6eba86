/*
 * Does the arithmetic and bookkeeping of a grid with several levels, whose cells hold chunks of
 * elements that a customizer delivers. A cell is found through its top cell, the cell of the last
 * level that contains it, and an index inside that. UpdateCell receives one chunk for a view and
 * DrawCell draws the chunks counted for it; both mark the cell busy through CellWork and let the
 * top-cell lock go during the long part. A clearing or a visibility change that meets a busy cell
 * waits in the cell, for SettleCell or ApplyWaitingVisibility.
 */
#include "online/ExternalGrid.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ovbase::external_grid {
namespace {

// Added to a quotient before it is rounded, so that a value on a cell's edge does not fall into
// the cell before it: 0.3 / 0.1 comes out just below 3 in doubles, but must give cell 3.
constexpr double kEdge = 1e-10;
// Widths that differ by less than this count as equal, and a smaller width counts as none.
constexpr double kTinyWidth = 1e-8;

// The number of elements counted as drawn for a view at one level, over all cells of the
// customizer. The tables grow on demand, so use the reference at once: a later call for a higher
// view may move what it refers to. The view must not be negative.
long& DrawnCount(Structure& structure, int customizer, int view, int level) {
    auto& byView = structure.m_drawnCounts[static_cast<std::size_t>(customizer)];
    if (static_cast<std::size_t>(view) >= byView.size())
        byView.resize(static_cast<std::size_t>(view) + 1);
    auto& byLevel = byView[static_cast<std::size_t>(view)];
    if (byLevel.empty())
        byLevel.assign(static_cast<std::size_t>(structure.m_param.levelNum), 0);
    return byLevel[static_cast<std::size_t>(level)];
}

// How many of the cell's chunks, from the first on, the view draws. Grows the list like
// DrawnCount, with the same limits on the reference and the view.
int& DrawnChunks(GridData& cell, int view) {
    if (static_cast<std::size_t>(view) >= cell.drawnChunks.size())
        cell.drawnChunks.resize(static_cast<std::size_t>(view) + 1, 0);
    return cell.drawnChunks[static_cast<std::size_t>(view)];
}

} // namespace

bool EmptyCell(GridData& cell) {
    bool held = false;
    for (Customizer::BlockData* chunk : cell.chunks) {
        // Clear() stands on the left so that it runs for each chunk, even after an earlier one has
        // reported elements.
        held = chunk->Clear() || held;
        delete chunk;
    }
    cell.chunks.clear();
    // The totals in m_drawnCounts are not lowered here. ReleaseView has to do that beforehand,
    // while the cell still knows its chunks and counts.
    cell.drawnChunks.clear();
    cell.zMin = -kNoHeight;
    cell.zMax = kNoHeight;
    // Back to "not received": with state 2 and no chunks, UpdateCell would take the cell for one
    // that is known to be empty and never ask again.
    cell.receiveState = 0;
    cell.total = 0;
    cell.clearPending = false;
    cell.pendingVisibility.clear();
    return held;
}

// A lockStatus of -1 is free; CellWork sets 0 for drawing, and the clearing functions set 1.
// Receiving has a flag of its own because a cell may be drawn and received at the same time.
bool IsBusy(const GridData& cell) {
    return cell.receiving || cell.lockStatus != -1;
}

namespace {

/// The first chunk that deals with the name decides.
void ShowOrHide(GridData& cell, const std::wstring& name, bool visible) {
    for (Customizer::BlockData* chunk : cell.chunks) {
        if (chunk->SetVisible(name, visible))
            break;
    }
}

} // namespace

void SetVisibleInCell(Structure& structure, const Structure::CellAddress& address, GridData& cell,
                      const std::wstring& name, bool visible) {
    // A free cell with changes still waiting gets the new one at the end of its list. Done at
    // once, it would be undone by an older change to the same name that is applied later.
    if (!IsBusy(cell) && cell.pendingVisibility.empty()) {
        ShowOrHide(cell, name, visible);
        return;
    }
    // A cell that waits already is listed already; one listed twice is only looked at twice.
    if (cell.pendingVisibility.empty())
        structure.m_waitingVisibility.push_back(address);
    cell.pendingVisibility.emplace_back(name, visible);
}

bool ApplyWaitingVisibility(Structure& structure) {
    bool applied = false;
    std::vector<Structure::CellAddress> stillWaiting;
    for (const Structure::CellAddress& address : structure.m_waitingVisibility) {
        // A cell that was cleared or dropped meanwhile took its changes with it.
        const auto top = structure.m_topCells.find(address.top);
        if (top == structure.m_topCells.end())
            continue;
        // A chunk size of 0 only looks the cell up and makes nothing.
        GridData* cell = GetGridData(structure, *top->second, address.customizer, address.level, address.index, 0);
        if (!cell || cell->pendingVisibility.empty())
            continue;
        if (IsBusy(*cell)) {
            stillWaiting.push_back(address);
            continue;
        }
        const std::vector<std::pair<std::wstring, bool>> pending = std::move(cell->pendingVisibility);
        // An address that is listed twice finds nothing pending the second time and is passed
        // over.
        cell->pendingVisibility.clear();
        for (const auto& [name, visible] : pending)
            ShowOrHide(*cell, name, visible);
        applied = true;
    }
    // Only addresses of busy cells stay listed; those whose cell is gone or has nothing pending
    // drop out here.
    structure.m_waitingVisibility = std::move(stillWaiting);
    return applied;
}

void SettleCell(GridData& cell) {
    if (IsBusy(cell) || !cell.clearPending)
        return;
    // What waited to be shown or hidden goes with the elements.
    cell.lockStatus = 1;
    // The lock is recursive, so a call that came back from Clear() on this thread would get in;
    // lockStatus makes it find the cell busy.
    const bool held = EmptyCell(cell);
    cell.lockStatus = -1;
    TopData* top = cell.owner;
    // `inUse` counts the cells that hold elements, so it is lowered only when this one did. When
    // the last such cell goes, 1 becoming 0, the top cell becomes a candidate for removal.
    if (held && top && --top->inUse < 1 && top->grid)
        top->grid->m_removalCandidates.insert(top->key);
}

// Recursive because UpdateCell still holds it when it calls CellWork::Finish, which takes it
// again.
std::recursive_mutex& TopCellLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::mutex& ReceiveLock() {
    static std::mutex lock;
    return lock;
}

bool IsViewId(int view, std::source_location site) {
    if (view >= 0 && view < OvvDrawMethodManager::MAX_VIEW_NUM)
        return true;
    LogError(fmt::format("no view can have the id {}", view), site);
    return false;
}

std::optional<int> CellOf(double coordinate, double width) {
    // Rounds down and not towards zero, so -0.5 at width 1 lies in cell -1. A width of 0 gives an
    // infinity or NaN, which is refused below.
    const double cell = std::floor(coordinate / width + kEdge);
    // Checked before the cast, since converting a double that does not fit an int is undefined.
    if (!std::isfinite(cell) || cell < -2147483648.0 || cell > 2147483647.0)
        return std::nullopt;
    return static_cast<int>(cell);
}

// 0 when there are no levels, which both TopCellOf and IndexInTop refuse.
double TopWidth(const Structure& structure) {
    return HasLevels(structure) ? structure.m_param.widths[static_cast<std::size_t>(structure.m_param.levelNum - 1)]
                                : 0;
}

bool HasLevels(const Structure& structure) {
    // A negative level count becomes 0 here; cast as it is, it would turn into a huge size.
    const auto levels = static_cast<std::size_t>(std::max(structure.m_param.levelNum, 0));
    return levels > 0 && structure.m_param.widths.size() >= levels;
}

std::optional<GridIndex> TopCellOf(const Structure& structure, int x, int y, double width) {
    const double top = TopWidth(structure);
    if (width > top + kTinyWidth || top < kTinyWidth)
        return std::nullopt;
    if (std::abs(width - top) < kTinyWidth)
        return GridIndex(x, y);
    // Goes by the cell's lower corner. With width 10 and top width 40, x = 7 starts at 70 and lies
    // in top cell 1, while x = -1 starts at -10 and lies in top cell -1.
    const auto tx = CellOf(x * width, top);
    const auto ty = CellOf(y * width, top);
    if (!tx || !ty)
        return std::nullopt;
    return GridIndex(*tx, *ty);
}

// Numbers the cells of a top cell row by row, x first; -1 when the cell is not inside `top`. With
// width 10 and top width 40 there are 4 to a side, so cell (7, 5) in top cell (1, 1) is at 3 and 1
// inside it and gets 1 * 4 + 3 = 7.
int IndexInTop(const Structure& structure, int x, int y, double width, const GridIndex& top) {
    const double topWidth = TopWidth(structure);
    if (width > topWidth + kTinyWidth || width < kTinyWidth)
        return -1;
    if (std::abs(width - topWidth) < kTinyWidth)
        return 0;
    const int n = static_cast<int>(std::trunc(topWidth / width + kEdge));
    const int lx = static_cast<int>(std::trunc((x * width - top.m_x * topWidth) / width + kEdge));
    const int ly = static_cast<int>(std::trunc((y * width - top.m_y * topWidth) / width + kEdge));
    if (lx < 0 || ly < 0 || lx >= n || ly >= n)
        return -1;
    return ly * n + lx;
}

bool Locate(const Structure& structure, int level, int x, int y, GridIndex& top, int& index) {
    if (level < 0 || level >= structure.m_param.levelNum || !HasLevels(structure))
        return false;
    const double width = structure.m_param.widths[static_cast<std::size_t>(level)];
    const std::optional<GridIndex> found = TopCellOf(structure, x, y, width);
    if (!found)
        return false;
    // Set before the index is known to be good, so after a false result neither `top` nor `index`
    // means anything.
    top = *found;
    index = IndexInTop(structure, x, y, width, top);
    return index >= 0;
}

std::optional<int> IndexAt(const Structure& structure, int level, const OvbCoord3& position) {
    const double width = structure.m_param.widths[static_cast<std::size_t>(level)];
    const std::optional<int> x = CellOf(position.x(), width), y = CellOf(position.y(), width);
    GridIndex top;
    int index = -1;
    if (!x || !y || !Locate(structure, level, *x, *y, top, index))
        return std::nullopt;
    return index;
}

TopCell FindTopCell(Structure& structure, int level, int x, int y, int& index, int structureIndex) {
    GridIndex key;
    if (!Locate(structure, level, x, y, key, index)) {
        LogError();
        return nullptr;
    }
    const auto found = structure.m_topCells.find(key);
    // A plain lookup treats a top cell in which no cell holds elements as missing, while a caller
    // that may make one gets the existing one back.
    if (found != structure.m_topCells.end())
        return structureIndex < 0 && found->second->inUse < 1 ? nullptr : found->second;
    if (structureIndex < 0)
        return nullptr;
    auto top = std::make_shared<TopData>();
    top->structure = structureIndex;
    top->grid = &structure;
    top->key = key;
    // One slot per customizer registered now; GetGridData refuses a customizer index beyond these.
    top->elements.resize(structure.m_customizers.size());
    top->cellsInUse.resize(static_cast<std::size_t>(structure.m_param.levelNum));
    structure.m_topCells.emplace(key, top);
    // Nothing is held in it yet. UpdateCell takes it off the candidates when its first cell gets
    // data.
    structure.m_removalCandidates.insert(key);
    return top;
}

GridData* GetGridData(const Structure& structure, TopData& top, int customizer, int level, int index, long chunkSize) {
    if (customizer < 0 || static_cast<std::size_t>(customizer) >= top.elements.size() || level < 0 ||
        level >= structure.m_param.levelNum)
        return nullptr;
    auto& levels = top.elements[static_cast<std::size_t>(customizer)].levels;
    if (levels.empty()) {
        if (chunkSize < 1)
            return nullptr;
        levels.resize(static_cast<std::size_t>(structure.m_param.levelNum));
    }
    auto& cells = levels[static_cast<std::size_t>(level)].cells;
    const double width = structure.m_param.widths[static_cast<std::size_t>(level)];
    // Kept as a double so that the square cannot overflow an int. Top width 40 and width 10 give 4
    // to a side and the indices 0 to 15.
    const double perSide = std::trunc(TopWidth(structure) / width + kEdge);
    if (index < 0 || index >= perSide * perSide)
        return nullptr;
    const auto found = cells.find(index);
    if (found != cells.end())
        return &found->second;
    if (chunkSize < 1)
        return nullptr;
    GridData& cell = cells[index];
    cell.chunkSize = chunkSize;
    // SettleCell gets only the cell and reaches the top cell's count through this.
    cell.owner = &top;
    return &cell;
}

OvbBox CellBox(const Structure& structure, TopData* top, int customizer, int level, int x, int y) {
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    // The range of a cell whose heights are not known: without a top cell or without chunks the
    // box is as good as unbounded in z.
    double zMin = -kNoHeight, zMax = kNoHeight;
    GridIndex key;
    int index = -1;
    if (top && Locate(structure, level, x, y, key, index)) {
        if (const GridData* cell = GetGridData(structure, *top, customizer, level, index, 0);
            cell && !cell->chunks.empty()) {
            zMin = cell->zMin;
            zMax = cell->zMax;
        }
    }
    return OvbBox(OvbCoord3(x * w, y * w, zMin), OvbCoord3((x + 1) * w, (y + 1) * w, zMax));
}

OvbBox CellBoxAll(const Structure& structure, TopData* top, int level, int x, int y) {
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    double zMin = -kNoHeight, zMax = kNoHeight;
    if (top && !top->elements.empty()) {
        // Starts the wrong way round so that the first customizer's box replaces both ends. A
        // customizer without chunks here contributes the full range of -1e8 to 1e8.
        zMin = kNoHeight;
        zMax = -kNoHeight;
        for (std::size_t c = 0; c < top->elements.size(); ++c) {
            const OvbBox box = CellBox(structure, top, static_cast<int>(c), level, x, y);
            zMin = std::min(zMin, box.GetMin().z());
            zMax = std::max(zMax, box.GetMax().z());
        }
    }
    return OvbBox(OvbCoord3(x * w, y * w, zMin), OvbCoord3((x + 1) * w, (y + 1) * w, zMax));
}

bool ClearCellAll(Structure& structure, TopData& top, int level, int index) {
    bool allHeld = true;
    bool any = false;
    for (std::size_t c = 0; c < top.elements.size(); ++c) {
        GridData* cell = GetGridData(structure, top, static_cast<int>(c), level, index, 0);
        if (!cell)
            continue;
        if (IsBusy(*cell)) {
            cell->clearPending = true; // Whoever frees it clears it.
            continue;
        }
        cell->lockStatus = 1;
        const bool held = EmptyCell(*cell);
        cell->lockStatus = -1;
        any = true;
        // Busy cells have no say in the result. One cell that was cleared without holding anything
        // makes it false.
        allHeld = allHeld && held;
        if (held)
            --top.inUse;
    }
    return any && allHeld;
}

void LowerDrawnCount(Structure& structure, int customizer, int view, int level, long elements) {
    if (customizer < 0 || static_cast<std::size_t>(customizer) >= structure.m_drawnCounts.size() || view < 0 ||
        level < 0 || level >= structure.m_param.levelNum) {
        LogError();
        return;
    }
    // Leaves early for 0 so that DrawnCount does not grow tables for a view that never drew here,
    // as ReleaseEveryView would otherwise cause.
    if (elements != 0)
        DrawnCount(structure, customizer, view, level) -= elements;
}

void ReleaseView(Structure& structure, TopData& top, int view, int level, int index) {
    if (view < 0) {
        LogError();
        return;
    }
    for (std::size_t c = 0; c < top.elements.size(); ++c) {
        // Only counts change: a drawing in progress has taken its count already, and a receive in progress counts
        // nothing for a cell that is to be cleared.
        GridData* cell = GetGridData(structure, top, static_cast<int>(c), level, index, 0);
        if (!cell)
            continue;
        // The elements are worked out from the view's chunk count, so this must come before that
        // count is set to 0.
        LowerDrawnCount(structure, static_cast<int>(c), view, level, cell->DrawnElements(view));
        if (static_cast<std::size_t>(view) < cell->drawnChunks.size())
            cell->drawnChunks[static_cast<std::size_t>(view)] = 0;
    }
}

void ReleaseEveryView(Structure& structure, TopData& top, int level, int index) {
    // Each customizer's table grows on its own, so the longest one tells how many views to visit.
    std::size_t views = 0;
    for (const auto& byView : structure.m_drawnCounts)
        views = std::max(views, byView.size());
    for (std::size_t view = 0; view < views; ++view)
        ReleaseView(structure, top, static_cast<int>(view), level, index);
}

namespace {

/// Holds a cell for a long piece of work that is done without the lock: drawing it or receiving a chunk of it. When
/// the work ends, however it ends, the cell comes free and what waited for it meanwhile is done. Made under the lock.
class CellWork {
public:
    enum class Kind { Drawing, Receiving };

    CellWork(GridData& cell, Kind kind) : m_cell(cell), m_kind(kind) {
        if (kind == Kind::Drawing)
            cell.lockStatus = 0;
        else
            cell.receiving = true;
    }
    CellWork(const CellWork&) = delete;
    CellWork& operator=(const CellWork&) = delete;
    ~CellWork() { Finish(); }

    /// Frees the cell now; takes the lock itself.
    void Finish() {
        // UpdateCell finishes early and the destructor calls again; the second call must not free
        // a cell that someone else may have taken since.
        if (m_done)
            return;
        const std::lock_guard lock(TopCellLock());
        m_done = true;
        if (m_kind == Kind::Drawing)
            m_cell.lockStatus = -1;
        else
            m_cell.receiving = false;
        // When a cell is both drawn and received, the first to finish still finds it busy here and
        // leaves a pending clearing to the other.
        SettleCell(m_cell);
    }

private:
    GridData& m_cell;
    const Kind m_kind;
    bool m_done = false;
};

/// What the host said about a cell and the view's next chunk of it.
struct ChunkAnswer {
    bool setUp = false; ///< The cell's count, height range and chunks were asked for now.
    long total = 0;
    double zMin = -kNoHeight, zMax = kNoHeight;
    std::vector<Customizer::BlockData*> madeChunks; ///< When set up now.
    long received = 0;                              ///< Elements of the view's next chunk, now there to be counted.
    bool firstChunk = false;                        ///< The view has asked for the cell's first chunk.
    bool newlyHeld = false;                         ///< The chunk was filled now.
    bool complete = false;                          ///< The cell needs nothing more.
};

/// Asks how many elements the cell holds and how high they lie, and makes its chunks. False when there is nothing
/// to receive.
bool SetUpChunks(Customizer& customizer, long chunkSize, const OvbBox& query, int level, ChunkAnswer& answer) {
    answer.setUp = true;
    answer.total = customizer.OnRequestExternalElementNum(query, level);
    if (answer.total < 1) {
        // Known to be empty.
        answer.total = 0;
        // Leaves the cell in state 2 without chunks, so that later passes of UpdateCell turn away
        // before they ask the host, until the cell is emptied.
        answer.complete = true;
        answer.firstChunk = true;
        return false;
    }
    // Rounds up: 2500 elements in chunks of 1000 need 3 chunks.
    const long count = (answer.total + chunkSize - 1) / chunkSize;
    // Asks for at most 1048576 chunks, while the check below compares with the full count.
    customizer.SetUpBlockDataArray(static_cast<int>(std::min<long>(count, 1 << 20)), answer.madeChunks);
    customizer.OnRequestExternalElementZRange(query, level, answer.zMin, answer.zMax);
    // The size of a chunk follows from its place in the list, so a list of another length cannot
    // be filled rightly. The chunks have no other owner yet and are deleted here; the cell is left
    // without any and not complete, so the next pass tries the set-up again.
    if (static_cast<long>(answer.madeChunks.size()) != count) {
        LogError("the customizer made the wrong number of chunks");
        for (Customizer::BlockData* chunk : answer.madeChunks)
            delete chunk;
        answer.madeChunks.clear();
        return false;
    }
    return true;
}

/// Asks the host, without the lock, for what the view needs next of the cell: its set-up when it has no chunks yet,
/// then the view's next chunk unless the level has all that the view may draw. Nobody else fills or empties the cell
/// while it is received, but readers still look at its fields under the lock, so the answer is written back there.
ChunkAnswer AskForChunk(Customizer& customizer, const GridData& cell, const OvbBox& query, int level, int drawnHere,
                        bool levelFull) {
    ChunkAnswer answer;
    answer.total = cell.total;
    answer.zMin = cell.zMin;
    answer.zMax = cell.zMax;
    if (cell.chunks.empty() && !SetUpChunks(customizer, cell.chunkSize, query, level, answer))
        return answer;
    // New chunks are not in the cell yet: UpdateCell moves them there once it has the lock back.
    const std::vector<Customizer::BlockData*>& chunks = answer.setUp ? answer.madeChunks : cell.chunks;
    if (drawnHere >= static_cast<int>(chunks.size()))
        return answer;
    // Set before the limit is looked at, so a cell that gets no chunk because the level is full is
    // still recorded as used by the view.
    answer.firstChunk = drawnHere == 0;
    if (levelFull)
        return answer;
    const bool last = drawnHere + 1 == static_cast<int>(chunks.size());
    // Only the last chunk can be short: 2500 elements in chunks of 1000 end with 500. A remainder
    // of 0 means that the last one is full too.
    const long remainder = answer.total % cell.chunkSize;
    const long size = last && remainder != 0 ? remainder : cell.chunkSize;
    // A chunk that another view has received already is only counted.
    Customizer::BlockData& chunk = *chunks[static_cast<std::size_t>(drawnHere)];
    if (chunk.m_receiveState != 2) {
        // On failure `received` stays 0, so the view's count does not move and its next pass tries
        // the same chunk again.
        if (!chunk.Allocate(static_cast<int>(size)) ||
            !customizer.OnReceiveExternalElementList(query, level, drawnHere * cell.chunkSize, chunk)) {
            LogError("an external element chunk cannot be received");
            return answer;
        }
        chunk.m_receiveState = 2;
        answer.newlyHeld = true;
        answer.complete = last;
    }
    answer.received = size;
    return answer;
}

} // namespace

bool UpdateCell(Structure& structure, Customizer& customizer, int view, int level, int x, int y, bool visible) {
    const int c = customizer.GetExternalElementStructureIndex();
    std::unique_lock lock(TopCellLock());
    int index = -1;
    const TopCell top = FindTopCell(structure, level, x, y, index, customizer.OnGetGridStructureIndex());
    if (!top || c < 0 || static_cast<std::size_t>(c) >= structure.m_drawnCounts.size())
        return false;
    GridData* cell = GetGridData(structure, *top, c, level, index, customizer.OnGetBlockExternalElementSize());
    // State 2 without chunks is a cell that is known to be empty.
    if (!cell || (cell->receiveState == 2 && cell->chunks.empty()))
        return false;
    if (cell->receiving || cell->clearPending)
        return true; // To be cleared once drawn: next pass.
    const double w = structure.m_param.widths[static_cast<std::size_t>(level)];
    const GridIndex key = top->key;
    // Drawing may go on while this thread receives: it reads only chunks that were received before.
    CellWork work(*cell, CellWork::Kind::Receiving);
    // Unbounded in height, since the height range is one of the things still to be asked for.
    const OvbBox query(OvbCoord3(x * w, y * w, -kNoHeight), OvbCoord3((x + 1) * w, (y + 1) * w, kNoHeight));
    // Tested before the chunk is added, so the total may pass the limit by a part of a chunk: at
    // 4900 of 5000, a chunk of 1000 still comes in and makes 5900.
    const bool levelFull = DrawnCount(structure, c, view, level) >= customizer.OnGetMaxDrawExternalElementNum();
    const int drawnHere = DrawnChunks(*cell, view);
    // From here the host may take its time without holding up other threads. `top` shares
    // ownership of the top cell, so the cell outlives its removal from the grid, and if the host's
    // code throws, `work` frees the cell.
    lock.unlock();

    ChunkAnswer answer = AskForChunk(customizer, *cell, query, level, drawnHere, levelFull);

    lock.lock();
    // Without a new set-up the cell's own chunks stay as they are; `madeChunks` is empty then and
    // must not replace them.
    if (answer.setUp) {
        cell->chunks = std::move(answer.madeChunks);
        cell->total = answer.total;
        cell->zMin = answer.zMin;
        cell->zMax = answer.zMax;
    }
    if (answer.complete)
        cell->receiveState = 2;
    // The count is of cells that hold data; a cell's chunks always arrive from the first on.
    if (answer.newlyHeld && drawnHere == 0 && ++top->inUse == 1)
        structure.m_removalCandidates.erase(key);
    // A cell that was asked to be cleared meanwhile has had its counts lowered and is emptied below.
    const bool drawable = visible && answer.received > 0 && !cell->clearPending;
    // A chunk that arrives for an invisible cell stays filled but is not counted. A later pass
    // counts it without asking the host for it again.
    if (drawable) {
        DrawnCount(structure, c, view, level) += answer.received;
        ++DrawnChunks(*cell, view);
    }
    if (answer.firstChunk && view >= 0 && static_cast<std::size_t>(level) < top->cellsInUse.size()) {
        auto& byView = top->cellsInUse[static_cast<std::size_t>(level)];
        if (static_cast<std::size_t>(view) >= byView.size())
            byView.resize(static_cast<std::size_t>(view) + 1);
        byView[static_cast<std::size_t>(view)].insert(GridIndex(x, y));
    }
    // Called while the lock is still held, so a pending clearing is done before another thread can
    // see the cell free and full.
    work.Finish();
    lock.unlock();
    // Done after the lock is let go, so that nothing it sets off runs under the top-cell lock.
    if (drawable)
        OvuExternalElementManager::GetInstance().SetNeedInvalidateAllView(true);
    return true;
}

void DrawCell(Structure& structure, const TopCell& top, int customizer, int level, int x, int y, int index,
              OvvDrawMethodManager* manager, int view) {
    if (!manager || !top) {
        LogError();
        return;
    }
    std::unique_lock lock(TopCellLock());
    if (customizer < 0 || static_cast<std::size_t>(customizer) >= top->elements.size())
        return;
    auto& levels = top->elements[static_cast<std::size_t>(customizer)].levels;
    if (static_cast<std::size_t>(level) >= levels.size())
        return;
    auto& cells = levels[static_cast<std::size_t>(level)].cells;
    const auto found = cells.find(index);
    if (found == cells.end())
        return;
    GridData& cell = found->second;
    // Receiving alone does not stop a drawing, because the chunk being filled lies beyond those
    // counted for any view. A cell that is already being drawn, for another view say, is passed
    // over this time.
    if (cell.lockStatus != -1)
        return;
    // Looks without growing the list, unlike DrawnChunks; a view that has no entry has nothing to
    // draw.
    const int drawn =
        static_cast<std::size_t>(view) < cell.drawnChunks.size() ? cell.drawnChunks[static_cast<std::size_t>(view)] : 0;
    if (drawn <= 0)
        return;
    GridIndex key;
    int foundIndex = -1;
    // The loop below indexes the chunks up to `drawn`. Locate serves only to check the address
    // here; its results are not used.
    if (drawn > static_cast<int>(cell.chunks.size()) || !Locate(structure, level, x, y, key, foundIndex)) {
        LogError();
        return;
    }
    const CellWork work(cell, CellWork::Kind::Drawing);
    // The chunk list holds still without the lock: clearing waits while lockStatus is 0, and a
    // receive replaces the list only when it is empty, which `drawn` above 0 rules out.
    lock.unlock();
    for (int i = 0; i < drawn; ++i) {
        if (!cell.chunks[static_cast<std::size_t>(i)]->Draw(manager, view)) {
            LogError();
            break;
        }
    }
}

namespace {

// Shorter edges, and lines closer to parallel with a face than this, count as degenerate.
constexpr double kFaceTolerance = 0.001;

double Dot(const OvbVector3& a, const OvbVector3& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

OvbVector3 Cross(const OvbVector3& a, const OvbVector3& b) {
    return OvbVector3(a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x());
}

double Length(const OvbVector3& v) {
    return std::sqrt(Dot(v, v));
}

OvbVector3 Scaled(const OvbVector3& v, double s) {
    return OvbVector3(v.x() * s, v.y() * s, v.z() * s);
}

OvbVector3 Between(const OvbCoord3& from, const OvbCoord3& to) {
    return OvbVector3(to.x() - from.x(), to.y() - from.y(), to.z() - from.z());
}

/// `v` without its part along the unit vector `unit`.
OvbVector3 Orthogonal(const OvbVector3& v, const OvbVector3& unit) {
    const double along = Dot(v, unit);
    return OvbVector3(v.x() - unit.x() * along, v.y() - unit.y() * along, v.z() - unit.z() * along);
}

/// The parallelogram spanned from p0 by p1 - p0 and p3 - p0.
bool LineMeetsFace(const OvbCoord3& point, const OvbVector3& direction, const OvbCoord3& p0, const OvbCoord3& p1,
                   const OvbCoord3& p3) {
    const OvbVector3 a = Between(p0, p1), b = Between(p0, p3);
    const double la = Length(a), lb = Length(b);
    // A face with hardly any extent is never met. A box that is flat in z can still be met through
    // its bottom and top, while its four sides drop out here.
    if (la < kFaceTolerance || lb < kFaceTolerance)
        return false;
    const OvbVector3 ua = Scaled(a, 1 / la), ub = Scaled(b, 1 / lb);
    const OvbVector3 aPerp = Orthogonal(a, ub), bPerp = Orthogonal(b, ua);
    if (Length(aPerp) < kFaceTolerance || Length(bPerp) < kFaceTolerance)
        return false;
    const OvbVector3 n = Cross(ua, ub);
    // Near 0 when the line runs along the face, where the division below would have no use. The
    // direction is not normalised, so one shorter than the tolerance meets nothing.
    const double facing = Dot(n, direction);
    if (Length(n) < kFaceTolerance || std::abs(facing) < kFaceTolerance)
        return false;
    // The signed way back along the direction to the face's plane; either sign is accepted, which
    // is why a box behind the point counts. From z = 5 with direction -1 and the plane at 0, t is
    // -5 and q lands at 5 - 5 = 0.
    const double t = Dot(n, Between(p0, point)) / facing;
    const OvbCoord3 q(point.x() - direction.x() * t, point.y() - direction.y() * t, point.z() - direction.z() * t);
    const OvbVector3 d = Between(p0, q);
    // `aPerp` is at right angles to b, so the part of d along b drops out and the quotient is the
    // share of edge a, even in a skewed face. A quarter of the way along a gives 0.25.
    const double alpha = Dot(d, aPerp) / Dot(a, aPerp);
    const double beta = Dot(d, bPerp) / Dot(b, bPerp);
    // The edges belong to the face, so a line through an edge that two faces share is not lost
    // between them.
    return alpha >= 0 && alpha <= 1 && beta >= 0 && beta <= 1;
}

} // namespace

bool LineMeetsBox(const OvbCoord3& point, const OvbVector3& direction, const OvbBox& box) {
    // Corner bits: 1 the maximum z, 2 the maximum y, 4 the maximum x.
    const auto corner = [&box](int i) {
        return OvbCoord3((i & 4) ? box.GetMax().x() : box.GetMin().x(), (i & 2) ? box.GetMax().y() : box.GetMin().y(),
                         (i & 1) ? box.GetMax().z() : box.GetMin().z());
    };
    // Each row goes round one face, so its second and fourth corners are the neighbours of the
    // first, and the third, opposite it, is not needed. {0, 4, 6, 2} is the face at the minimum z.
    constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {0, 2, 3, 1}, {0, 1, 5, 4}, {7, 5, 1, 3}, {7, 6, 4, 5}, {7, 3, 2, 6}};
    for (const auto& face : kFaces) {
        if (LineMeetsFace(point, direction, corner(face[0]), corner(face[1]), corner(face[3])))
            return true;
    }
    return false;
}

} // namespace ovbase::external_grid

namespace ovbase {

bool OvuExternalElementManager::GridStructure::TopLevelGridData::AutoLockGridDataStatus::Acquire(
    OvuExternalElementManager::GridStructure::GridData& cell, int status) {
    // Whatever was held before is let go first, even if the new cell then turns out to be busy;
    // one object holds one cell at most.
    Release();
    const std::lock_guard lock(external_grid::TopCellLock());
    // A cell that is received is being filled, so it is busy as much as one that is drawn or cleared.
    if (external_grid::IsBusy(cell))
        return false;
    // `status` must not be -1, for that would leave the cell looking free while it is held.
    cell.lockStatus = status;
    m_cell = &cell;
    m_acquired = true;
    return true;
}

void OvuExternalElementManager::GridStructure::TopLevelGridData::AutoLockGridDataStatus::Release() {
    if (!m_acquired)
        return;
    const std::lock_guard lock(external_grid::TopCellLock());
    // Comes before SettleCell, which leaves a busy cell alone.
    m_cell->lockStatus = -1;
    // A clearing asked for while the cell was held is done now; the cell is received and drawn again afterwards.
    external_grid::SettleCell(*m_cell);
    m_acquired = false;
    m_cell = nullptr;
}

long OvuExternalElementManager::GridStructure::GridData::DrawnElements(int view) const {
    if (view < 0 || static_cast<std::size_t>(view) >= drawnChunks.size())
        return 0;
    const long drawn = drawnChunks[static_cast<std::size_t>(view)];
    // All chunks together hold `total`, since the last may be short: of 2500 elements in chunks of
    // 1000, two drawn chunks are 2000 and three are 2500, not 3000.
    return drawn == static_cast<long>(chunks.size()) ? total : drawn * chunkSize;
}

// The cell owns its chunks. They are deleted here without the Clear() that EmptyCell calls first,
// and no count is lowered.
OvuExternalElementManager::GridStructure::GridData::~GridData() {
    for (OvuExternalElementCustomizer::BlockData* chunk : chunks)
        delete chunk;
}

} // namespace ovbase
