#pragma once

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/online/OvuExternalElementCustomizer.h"

#include <map>
#include <memory>
#include <set>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

/// Streams external notes (structure 0) and images (structure 1) into the views through level grids. Each structure
/// cuts the XY plane into square cells at several levels; top cells, the largest, are the units in which data is
/// made and dropped. Customizers are added before the first frame; their receive threads fill the cells that the
/// views need, and the draw-method manager draws every structure in every view.
///
/// Threads: one lock guards the top cells and every cell's bookkeeping. Drawing and receiving a cell are long and are
/// done without the lock; both may go on at once, since a receive fills only a chunk that nobody draws yet. Clearing a
/// cell or changing what it shows while it is drawn, received or held by a host's guard is noted on the cell, so no
/// request is lost and nobody waits: whoever frees the cell clears it, and a change of what it shows is made on the
/// host's thread, at its next call into the manager once the cell is free. Only dropping all that a customizer
/// delivered waits for its cells to come free.
class OVBASE_API OvuExternalElementManager {
public:
    static constexpr int GRID_STRUCTURE_MAX = 2;
    using Customizer = OvuExternalElementCustomizer;
    using GridIndex = Customizer::GridIndex;

    class OVBASE_API GridStructure {
    public:
        struct Param {
            virtual ~Param() = default;
            int levelNum = 0;
            int drawTimeMs = 0;         ///< For drawing the structure in one view.
            int magnification = 0;      ///< Of the cell widths of adjacent levels.
            std::vector<double> widths; ///< Millimetres, level 0 the finest.
            std::vector<int> innerRadius;
            std::vector<int> outerRadius;
        };

        struct TopLevelGridData;

        /// One cell of one customizer at one level.
        struct GridData {
            GridData() = default;
            GridData(const GridData&) = delete;
            GridData& operator=(const GridData&) = delete;
            ~GridData();
            /// The elements drawn for `view`: whole chunks, the last one as it is.
            long DrawnElements(int view) const;

            int receiveState = 0; ///< 0 not complete, 2 complete.
            int lockStatus = -1;  ///< -1 free, 0 being drawn, 1 being cleared.
            /// A chunk is being received. Drawing and searching go on meanwhile, since they only read the chunks
            /// received before it; clearing and visibility changes wait in the two fields below.
            bool receiving = false;
            /// Cleared as soon as nobody draws or receives it any more.
            bool clearPending = false;
            /// Visibility changes by name, applied in order on the host's thread: at its first call into the manager
            /// once nobody draws or receives the cell any more.
            std::vector<std::pair<std::wstring, bool>> pendingVisibility;
            /// The top cell that holds it, which whoever frees the cell tells of a clearing that waited.
            TopLevelGridData* owner = nullptr;
            std::vector<Customizer::BlockData*> chunks;
            long chunkSize = 0;
            long total = 0;
            std::vector<int> drawnChunks; ///< By view id.
            double zMin = -1e8;
            double zMax = 1e8;
        };

        struct TopLevelGridData {
            struct ExternalElementStructure {
                struct LevelInfo {
                    std::map<int, GridData> cells; ///< Sparse, by index in the top cell: only the cells needed.
                };
                std::vector<LevelInfo> levels;
            };
            /// Holds a cell's lock status for its scope: the long work on a cell is done without the lock, and the
            /// cell must come free again however that work ends.
            class OVBASE_API AutoLockGridDataStatus {
            public:
                AutoLockGridDataStatus() = default;
                AutoLockGridDataStatus(const AutoLockGridDataStatus&) = delete;
                AutoLockGridDataStatus& operator=(const AutoLockGridDataStatus&) = delete;
                virtual ~AutoLockGridDataStatus() { Release(); }
                /// Sets the status of a free cell; false when the cell is drawn, cleared or received right now.
                bool Acquire(GridData& cell, int status);
                /// Frees the cell now, and clears it when a clearing waited for it.
                void Release();

            private:
                GridData* m_cell = nullptr;
                bool m_acquired = false;
            };
            int structure = 0;
            GridStructure* grid = nullptr; ///< That holds it, under `key`.
            GridIndex key;
            int inUse = 0;                                            ///< Cells of it that hold data.
            std::vector<ExternalElementStructure> elements;           ///< By customizer index.
            std::vector<std::vector<std::set<GridIndex>>> cellsInUse; ///< By level, then view.
        };
        using TopCell = std::shared_ptr<TopLevelGridData>;

        GridStructure() = default;
        GridStructure(const GridStructure&) = delete;
        GridStructure& operator=(const GridStructure&) = delete;
        /// Clears every cell, ends the customizers' threads and forgets them.
        virtual ~GridStructure();

        void Draw(OvvDrawMethodManager* manager, int view, const OvvDrawMethodManagerViewInfo& camera,
                  const OvvClipPlanes& clipPlanes);
        void Update(Customizer* customizer, int view, const std::vector<OvvDrawMethodManagerViewInfo>& views,
                    const std::vector<OvvClipPlanes>& clipPlanes, std::vector<Customizer::RestartInfo>& restart,
                    double drawScale = 1.0);

        /// Where a cell is: its top cell, then customizer, level and index inside the top cell.
        struct CellAddress {
            GridIndex top;
            int customizer = 0;
            int level = 0;
            int index = 0;
        };

        Param m_param;
        std::vector<Customizer*> m_customizers;
        std::map<GridIndex, TopCell> m_topCells;
        std::vector<std::vector<std::vector<long>>> m_drawnCounts; ///< By customizer, view, level.
        std::set<GridIndex> m_removalCandidates;
        /// Cells with visibility changes that wait for them to come free.
        std::vector<CellAddress> m_waitingVisibility;
    };

    static OvuExternalElementManager& GetInstance();

    OvuExternalElementManager(const OvuExternalElementManager&) = delete;
    OvuExternalElementManager& operator=(const OvuExternalElementManager&) = delete;
    virtual ~OvuExternalElementManager();

    /// Fills the parameters of the structures that exist; from then on customizers are refused.
    void StartReceiveAndDraw();
    bool IsStartedReceiveAndDraw() const;
    bool AddCustomizer(Customizer* customizer);
    Customizer* GetCustomizer(int structure, int customizer);
    bool IsExistRunningCustomizer();

    /// The view records work in drawing coordinates, the model's times `drawScale`; the cells are in model units.
    void SetCurrentViewInfo(const std::vector<OvvDrawMethodManagerViewInfo>& views,
                            const std::vector<OvvClipPlanes>& clipPlanes, double drawScale = 1.0);
    void GetCurrentViewInfo(std::vector<OvvDrawMethodManagerViewInfo>& views, std::vector<OvvClipPlanes>& clipPlanes,
                            double* drawScale = nullptr);

    int GetLevelNum(int structure);
    int GetGridWidthMagni(int structure);

    void SetNeedInvalidateView(int view, bool need);
    void SetNeedInvalidateAllView(bool need);
    bool IsNeedInvalidateView(int view) const;

    /// Shows or hides received elements by name near the positions.
    void ChangeVisibleExternalElement(int structure, int customizer,
                                      const std::vector<std::pair<std::pair<OvbCoord3, std::wstring>, bool>>& entries);
    /// Drops the received elements of the cells at the positions.
    void ClearGridData(int structure, int customizer, const std::vector<OvbCoord3>& positions);
    /// Hands `operation` every drawn chunk of the cells that the line meets, ahead of the point or behind it.
    void DrawBlockSearcher(Customizer::SearchOperationInterface& operation, const OvbCoord3& point,
                           const OvbVector3& direction, int structure, int customizer, int view);

    /// For the draw-method manager, which draws each structure. Call it on the drawing thread only.
    std::vector<std::unique_ptr<GridStructure>>& ModifyGridStructureArray() { return m_structures; }

private:
    friend class OvuExternalElementCustomizer;
    OvuExternalElementManager();

    GridStructure* GetGridStructure(int index, bool create);
    /// One number of a structure's parameters, or -1 (logged at `site`) when there is no such structure.
    int GetGridParam(int structure, int GridStructure::Param::*field,
                     std::source_location site = std::source_location::current());
    void RemoveCustomizer(Customizer* customizer);
    /// Makes the visibility changes whose cells have come free, and asks for repaints when there were any. Called on
    /// the host's thread as each of its operations begins, since the chunks' `SetVisible` belongs to that thread.
    void ApplyWaitingVisibility();
    void ClearCustomizerData(Customizer* customizer);

    std::atomic<bool> m_started{false};
    std::vector<std::unique_ptr<GridStructure>> m_structures;
    std::vector<OvvDrawMethodManagerViewInfo> m_views;
    std::vector<OvvClipPlanes> m_clipPlanes;
    double m_drawScale = 1.0;
    std::vector<bool> m_repaint;
};

} // namespace ovbase
