#pragma once

#include "model/BoxUnion.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/spatial/OvuOctree.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace ovbase {

/// Like Cached, but updated in place, and any thread may invalidate it at any time: draw workers open and drop tiles
/// without the project-data lock. A change that arrives during an update is not lost.
template <class T>
class ProjectCache {
public:
    /// Calls `update(T&)` first when the value is out of date.
    template <class Update>
    const T& Get(Update&& update) {
        if (const std::uint64_t changes = m_changes; changes != m_changesSeen) {
            update(m_value);
            m_changesSeen = changes;
        }
        return m_value;
    }

    void Invalidate() { ++m_changes; }

private:
    T m_value{};
    std::atomic<std::uint64_t> m_changes = 1;
    std::uint64_t m_changesSeen = 0;
};

/// Everything that a project derives from its objects, apart from the instance-tree mapping.
struct ProjectCaches {
    struct Counts {
        ProjectCache<unsigned long long> points;
        ProjectCache<unsigned long long> clouds;
        ProjectCache<std::vector<long long>> pointsByLayer;
    };

    struct ReceivingSensors {
        bool any = false;
        bool anyShown = false;
    };

    /// Logs flags that have bits other than those of OvmFiles::CountFlag.
    static bool CheckCountFlags(int flags) {
        return (flags & ~(OvmFiles::kCountVisibleOnly | OvmFiles::kCountGridTiles)) == 0 ||
               Fail("counting flags must be 0 to 3");
    }

    /// Without `normalClouds` only tiles have changed, and the counts that leave tiles out stay.
    void InvalidateCounts(bool normalClouds) {
        for (int flags = normalClouds ? 0 : OvmFiles::kCountGridTiles; flags < std::ssize(counts); ++flags) {
            counts[flags].points.Invalidate();
            counts[flags].clouds.Invalidate();
            counts[flags].pointsByLayer.Invalidate();
        }
    }

    /// Indexed by the trimmed flag.
    std::array<ProjectCache<BoxUnion>, 2> boxes;
    std::array<ProjectCache<BoxUnion>, 2> visibleBoxes;
    /// Indexed by the counting flags.
    std::array<Counts, 4> counts;
    ProjectCache<unsigned long long> shownRefModels;
    ProjectCache<ReceivingSensors> receivingSensors;
    ProjectCache<OvuOctree<OvmRefModel*>> refModelOctree;
    ProjectCache<OvuOctree<OvmDwgModel*>> dwgModelOctree;
    ProjectCache<OvuOctree<OvmShape*>> shapeOctree;
};

} // namespace ovbase
