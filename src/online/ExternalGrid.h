#pragma once

#include "ovbase/online/OvuExternalElementManager.h"

#include <mutex>
#include <optional>
#include <source_location>

// The cells of the external element grid: their arithmetic and the steps that receive, draw and clear one cell.
// Every function here expects the top-cell lock to be held unless it says otherwise.
namespace ovbase::external_grid {

using Structure = OvuExternalElementManager::GridStructure;
using TopCell = Structure::TopCell;
using TopData = Structure::TopLevelGridData;
using GridData = Structure::GridData;
using GridIndex = OvuExternalElementCustomizer::GridIndex;
using Customizer = OvuExternalElementCustomizer;

inline constexpr double kNoHeight = 1e8;

std::recursive_mutex& TopCellLock();
std::mutex& ReceiveLock();

/// Whether a view id from outside can be one of a draw-method manager's views; logs an error at `site` otherwise. The
/// grid keeps records by view id and grows them on demand, so an id beyond every view must not reach them.
bool IsViewId(int view, std::source_location site = std::source_location::current());

/// Fails for a non-finite result or one that does not fit an int.
std::optional<int> CellOf(double coordinate, double width);
double TopWidth(const Structure& structure);
bool HasLevels(const Structure& structure);
/// The top cell of cell (x, y) of width `width`, and the cell's index inside it.
std::optional<GridIndex> TopCellOf(const Structure& structure, int x, int y, double width);
int IndexInTop(const Structure& structure, int x, int y, double width, const GridIndex& top);
/// Both, for a level; false on failure.
bool Locate(const Structure& structure, int level, int x, int y, GridIndex& top, int& index);
/// The index, inside its top cell, of the cell that holds `position` at a level; nothing on failure.
std::optional<int> IndexAt(const Structure& structure, int level, const OvbCoord3& position);

/// Null when missing; made (as a removal candidate) when `structureIndex` is 0 or more.
TopCell FindTopCell(Structure& structure, int level, int x, int y, int& index, int structureIndex);
/// Made, with its level, when `chunkSize` is 1 or more.
GridData* GetGridData(const Structure& structure, TopData& top, int customizer, int level, int index, long chunkSize);

/// The cell's box; z is its height range when it has chunks.
OvbBox CellBox(const Structure& structure, TopData* top, int customizer, int level, int x, int y);
/// Over all customizers.
OvbBox CellBoxAll(const Structure& structure, TopData* top, int level, int x, int y);

/// Takes every chunk out of the cell and resets it, with what waited for it. True when a chunk held elements.
bool EmptyCell(GridData& cell);
/// Whether the cell is drawn, received, cleared or held by a host's guard right now.
bool IsBusy(const GridData& cell);
/// Shows or hides the element of that name in the first chunk that deals with it: at once when the cell is free and
/// nothing waits for it, else it waits for `ApplyWaitingVisibility`. Call it on the host's thread.
void SetVisibleInCell(Structure& structure, const Structure::CellAddress& address, GridData& cell,
                      const std::wstring& name, bool visible);
/// Makes the visibility changes whose cells have come free, in the order they were asked for. True when any was.
/// Call it on the host's thread, since the chunks' `SetVisible` runs there.
bool ApplyWaitingVisibility(Structure& structure);
/// Clears the cell when a clearing waited for it and it is free now; for whoever frees a cell.
void SettleCell(GridData& cell);
/// Clears the cell of every customizer, or marks it to be cleared when it comes free. True when every cell that was
/// cleared now held elements.
bool ClearCellAll(Structure& structure, TopData& top, int level, int index);
void ReleaseView(Structure& structure, TopData& top, int view, int level, int index);
/// Every view with drawn counts, before the cell is cleared for all customizers.
void ReleaseEveryView(Structure& structure, TopData& top, int level, int index);
void LowerDrawnCount(Structure& structure, int customizer, int view, int level, long elements);

/// Receives one chunk of the cell for the view; takes and releases the lock itself. False when the cell has no data.
bool UpdateCell(Structure& structure, Customizer& customizer, int view, int level, int x, int y, bool visible);
/// Draws the cell's drawable chunks; takes and releases the lock itself.
void DrawCell(Structure& structure, const TopCell& top, int customizer, int level, int x, int y, int index,
              OvvDrawMethodManager* manager, int view);

/// Whether the line through `point` along `direction` meets the box, ahead or behind.
bool LineMeetsBox(const OvbCoord3& point, const OvbVector3& direction, const OvbBox& box);

} // namespace ovbase::external_grid
