#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovbase {

class OvvClipPlanes;
class OvvDrawMethodManager;
class OvvDrawMethodManagerViewInfo;

/// The host's source of external elements for one grid structure of OvuExternalElementManager: it says how many
/// elements of a level lie in a box, in what height range, and fills chunks of them. Each customizer has a receive
/// thread that fills the cells the views need, one chunk at a time.
///
/// Threads: operations that count, locate and deliver elements run on the receive thread, one customizer at a time;
/// the level selection of a draw asks counts and the maximum on the drawing thread.
class OVBASE_API OvuExternalElementCustomizer {
public:
    /// One received chunk of elements, owned by the grid.
    class OVBASE_API BlockData {
    public:
        virtual ~BlockData() = default;
        /// Discards any elements and makes `count` fresh ones.
        virtual bool Allocate(int count) = 0;
        /// True when there were elements.
        virtual bool Clear() = 0;
        virtual bool Draw(OvvDrawMethodManager* manager, int view);
        /// True when the element of that name was dealt with, which ends the search over a cell's chunks.
        virtual bool SetVisible(const std::wstring& name, bool visible);

        int m_receiveState = 0; ///< 0 not yet received, 2 received.
    };

    /// Cell coordinates, ordered by x, then y.
    class OVBASE_API GridIndex {
    public:
        GridIndex(int x = 0, int y = 0) : m_x(x), m_y(y) {}
        virtual ~GridIndex() = default;
        GridIndex(const GridIndex&) = default;
        GridIndex& operator=(const GridIndex&) = default;
        bool operator<(const GridIndex& other) const { return m_x != other.m_x ? m_x < other.m_x : m_y < other.m_y; }
        bool operator==(const GridIndex& other) const { return m_x == other.m_x && m_y == other.m_y; }

        int m_x;
        int m_y;
    };

    /// Called for each drawn chunk of the cells that a search line meets.
    class OVBASE_API SearchOperationInterface {
    public:
        virtual ~SearchOperationInterface() = default;
        virtual bool OnSearchBlock(BlockData* block) = 0;
    };

    /// Where the scan of one level goes on in the next pass.
    class OVBASE_API RestartInfo {
    public:
        explicit RestartInfo(bool resume = true) : m_resume(resume) {}
        virtual ~RestartInfo() = default;
        RestartInfo(const RestartInfo&) = default;
        RestartInfo& operator=(const RestartInfo&) = default;

        bool m_resume;
        int m_firstX = 0, m_lastX = 0, m_firstY = 0, m_lastY = 0;
        int m_nextX = 0, m_nextY = 0;
    };

    /// Stops a running receive thread for its scope and starts it again afterwards.
    class OVBASE_API SuspendReceiveThread {
    public:
        explicit SuspendReceiveThread(OvuExternalElementCustomizer& customizer);
        SuspendReceiveThread(const SuspendReceiveThread&) = default;
        virtual ~SuspendReceiveThread();

    private:
        OvuExternalElementCustomizer* m_customizer;
        bool m_restart = false;
    };

    OvuExternalElementCustomizer();
    OvuExternalElementCustomizer(const OvuExternalElementCustomizer&) = delete;
    OvuExternalElementCustomizer& operator=(const OvuExternalElementCustomizer&) = delete;
    /// Stops the thread and leaves the grid; an ERROR entry when Finalize was not called.
    virtual ~OvuExternalElementCustomizer();

    virtual long OnRequestExternalElementNum(const OvbBox& box, int level) = 0;
    /// Sets the lowest and highest z (mm) of the level's elements in the box.
    virtual void OnRequestExternalElementZRange(const OvbBox& box, int level, double& minimum, double& maximum) = 0;
    /// Fills `block`, already sized, with the level's elements in the box from position `start` on.
    virtual bool OnReceiveExternalElementList(const OvbBox& box, int level, long start, BlockData& block) = 0;
    virtual long OnGetBlockExternalElementSize() = 0;
    virtual int OnGetMaxDrawExternalElementNum() { return 10000; }
    virtual bool OnPreStartReceiveThread() { return true; }
    virtual void OnPostEndReceiveThread() {}
    virtual bool IsPreparedStartReceiveThread() { return true; }
    /// Replaces the vector's content with `count` new, empty chunks; the grid owns them.
    virtual void SetUpBlockDataArray(int count, std::vector<BlockData*>& blocks) = 0;
    /// 0 for notes, 1 for images.
    virtual int OnGetGridStructureIndex() = 0;

    bool IsRunningReceiveThread() const { return !m_stopped; }
    /// False when the customizer refuses, or no thread can be made.
    bool StartReceiveThread();
    void EndReceiveThread();
    void Finalize();
    void OnPostRemoveData();
    /// Drops everything this customizer delivered into the grid.
    void ClearAllExternalElementInfo();

    int GetExternalElementStructureIndex() const { return m_index; }
    void SetExternalElementStructureIndex(int index) { m_index = index; }
    void SetEndReceiveThreadWaitingInterval(int milliseconds) { m_endWaitMs = milliseconds; }
    int GetEndReceiveThreadWaitingInterval() const { return m_endWaitMs; }

    /// Held by one update pass, so that the receive threads of all customizers work one at a time.
    class OVBASE_API CriticalSectionForExternalElementListReceive {
    public:
        CriticalSectionForExternalElementListReceive();
        CriticalSectionForExternalElementListReceive(const CriticalSectionForExternalElementListReceive&) = delete;
        ~CriticalSectionForExternalElementListReceive();
    };

private:
    friend class OvuExternalElementManager;

    std::vector<std::vector<RestartInfo>>& ModifyRestartInfo() { return m_restart; }
    int& ModifyNextStartIndex() { return m_nextView; }
    static bool ExternalElementListReceive(OvuExternalElementCustomizer* customizer, int view,
                                           const std::vector<OvvDrawMethodManagerViewInfo>& views,
                                           const std::vector<OvvClipPlanes>& clipPlanes,
                                           std::vector<RestartInfo>& restart, double drawScale);
    void ExternalElementListReceiverEntry();

    int m_index = -1;
    bool m_finalized = false;
    std::atomic<bool> m_stopped{true};
    std::atomic<bool> m_ending{false}; ///< Raised while EndReceiveThread waits, so that a pass ends early.
    std::thread m_thread;
    /// The thread pauses between passes on this, and a stop wakes it at once.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseWake;
    int m_endWaitMs = 300;
    std::vector<std::vector<RestartInfo>> m_restart;
    int m_nextView = 0;
};

} // namespace ovbase
