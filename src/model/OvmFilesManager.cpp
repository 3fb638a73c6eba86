/*
 * Keeps the registry of all projects: it gives each an id, holds their order of priority, decides
 * which are drawn, and tells listeners of changes. A project's id is its index in `slots`, while
 * `projects` holds the same pointers in order of priority, so adding and releasing must update
 * both. Changes to the registry run inside a `StructuralChange` and end with
 * `NotifyChangedFilesStructure`, which raises the change count and marks the grid answer stale
 * before listeners run. Queries over the projects take the project-data lock and combine what each
 * project reports. Choosing what to draw takes only that lock and notifies nobody.
 */
#include "ovbase/model/OvmFilesManager.h"

#include "model/BoxUnion.h"
#include "model/ContentChanges.h"
#include "model/ObjectArray.h"
#include "model/StructuralChange.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/spatial/OvuVisitPoints.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ovbase {
namespace {

using Listener = OvmFilesManagerEventListener;
using ProjectDataLock = OvmFiles::CriticalSectionForFiles;

/// Has a lock of its own because draw workers send notices without the project-data lock. No handler runs under it.
class Listeners {
public:
    // Null is ignored, and adding a listener twice still gives it one call per notice, since the
    // set holds each pointer once.
    void Add(Listener* listener) {
        const std::scoped_lock lock(m_mutex);
        if (listener)
            m_listeners.insert(listener);
    }

    // False when the listener was not registered, so removing twice does no harm.
    bool Remove(Listener* listener) {
        const std::scoped_lock lock(m_mutex);
        return m_listeners.erase(listener) > 0;
    }

    void Clear() {
        const std::scoped_lock lock(m_mutex);
        m_listeners.clear();
    }

    /// A listener that an earlier handler has removed is not called.
    template <class... Args>
    void Notify(void (Listener::*handler)(Args...), Args... args) const {
        // Walks a copy, so handlers may add or remove listeners without disturbing the loop. One
        // added by a handler first hears the next notice. Calls follow the order of the set, not
        // the order of registration.
        for (Listener* listener : Snapshot()) {
            if (Contains(listener))
                (listener->*handler)(args...);
        }
    }

private:
    std::set<Listener*> Snapshot() const {
        const std::scoped_lock lock(m_mutex);
        return m_listeners;
    }

    bool Contains(Listener* listener) const {
        const std::scoped_lock lock(m_mutex);
        return m_listeners.contains(listener);
    }

    mutable std::mutex m_mutex;
    std::set<Listener*> m_listeners;
};

// Skips null entries, which the draw list can contain, and projects with a negative id, which are
// not registered.
void GatherIds(const std::vector<OvmFiles*>& projects, std::vector<int>& ids) {
    ids.clear();
    for (const OvmFiles* files : NonNull(projects)) {
        if (files->GetID() >= 0)
            ids.push_back(files->GetID());
    }
}

// An abort ends the walk but still counts as success; only a missing visitor or a project whose
// `accept` returns false is a failure. The visitor hears of each project before it gets that
// project's points.
template <class Accept>
bool VisitProjects(const std::vector<OvmFiles*>& projects, OvuVisitPoints* visitor, Accept accept) {
    if (!visitor)
        return Fail("no visitor");
    const ProjectDataLock lock;
    for (OvmFiles* files : projects) {
        if (visitor->CheckAborted())
            break;
        visitor->OnFilesChanged(files);
        if (!(files->*accept)(visitor))
            return Fail("the points of a project could not be visited");
    }
    return true;
}

} // namespace

// Each occupied slot has its project exactly once in `projects`. The atomic members can be read
// without the project-data lock.
struct OvmFilesManager::State {
    struct Slot {
        /// Null while the id is free.
        OvmFiles* files = nullptr;
        // Decides whether `Release` deletes the project. `CreateFiles` sets it, `ForgetFiles`
        // clears it, and a project that only came through `AddFiles` stays with its owner.
        bool owned = false;
    };

    explicit State(const OvmFilesManager& registry) : enumerator(registry) {}

    /// Indexed by id.
    std::vector<Slot> slots;
    /// The projects of the slots, in order of priority.
    std::vector<OvmFiles*> projects;
    // While true, `drawList` is not consulted and all projects are drawn.
    bool drawAll = true;
    std::vector<OvmFiles*> drawList;

    // Starts true so that the first query looks at the projects instead of trusting the initial
    // false in `anyGridInfo`.
    std::atomic<bool> gridInfoDirty = true;
    std::atomic<bool> anyGridInfo = false;
    std::atomic<unsigned int> structureChangeCount = 0;
    Listeners listeners;
    OvmFilesCreater* creater = nullptr;
    FilesManagerPrimitiveModelEnumerator enumerator;
};

OvmFilesCreater::~OvmFilesCreater() = default;

OvmFiles* OvmFilesCreater::Create() {
    return new OvmFiles;
}

OvmFilesManager& OvmFilesManager::GetInstance() {
    // Unloading empties the registry but leaves it standing, since the environment and a host's static projects may
    // still call it afterwards.
    static OvmFilesManager* const instance = new OvmFilesManager;
    static const struct AtUnload {
        ~AtUnload() { instance->Shutdown(); }
    } atUnload;
    return *instance;
}

OvmFilesManager::OvmFilesManager() : m_state(std::make_unique<State>(*this)) {}

OvmFilesManager::~OvmFilesManager() = default;

// Listeners go first, so the notices sent by `RemoveAllFiles` reach nobody at this late stage.
// With the creater cleared, a later `CreateFiles` makes a plain `OvmFiles`.
void OvmFilesManager::Shutdown() {
    m_state->listeners.Clear();
    m_state->creater = nullptr;
    RemoveAllFiles();
}

void OvmFilesManager::SetFilesCreater(OvmFilesCreater* creater) {
    m_state->creater = creater;
}

OvmFiles* OvmFilesManager::OnCreateFiles() {
    return m_state->creater ? m_state->creater->Create() : new OvmFiles;
}

// The new project must already have its slot here, because ownership is recorded under the id it
// reports. Returns -1 if the creater made none or the id is not an index of `slots`.
int OvmFilesManager::CreateFiles() {
    OvmFiles* files = OnCreateFiles();
    const ProjectDataLock lock;
    if (!files || !IsIndexOf(m_state->slots, files->GetID()))
        return -1;
    m_state->slots[files->GetID()].owned = true;
    return files->GetID();
}

void OvmFilesManager::AddFiles(OvmFiles& files) {
    const StructuralChange change(StructuralChange::OfRegistry{});
    std::vector<State::Slot>& slots = m_state->slots;
    // Takes the lowest free id before growing the table. With ids 0, 1 and 2 in use and 1 removed,
    // the next project gets 1, so an id kept after a removal may come to mean another project.
    auto slot = std::ranges::find(slots, nullptr, &State::Slot::files);
    if (slot == slots.end())
        slot = slots.emplace(slot);
    slot->files = &files;
    files.SetID(static_cast<int>(slot - slots.begin()));
    // A new project always gets the lowest priority, even if it reuses a low id.
    m_state->projects.push_back(&files);
    NotifyChangedFilesStructure();
}

void OvmFilesManager::RemoveFiles(int id) {
    const StructuralChange change(StructuralChange::OfRegistry{});
    if (!GetFiles(id))
        return;
    Release(id);
    NotifyChangedFilesStructure();
}

void OvmFilesManager::RemoveAllFiles() {
    const StructuralChange change(StructuralChange::OfRegistry{});
    // The slots are emptied but kept, so the next project added starts again at id 0.
    for (int id = 0; id < std::ssize(m_state->slots); ++id) {
        if (m_state->slots[id].files)
            Release(id);
    }
    // `Release` takes out registered projects only; this also drops a null that `SetFilesForDraw`
    // may have stored. `drawAll` keeps its value.
    m_state->drawList.clear();
    NotifyChangedFilesStructure();
}

// The registry is whole again before the project is deleted, because listeners hear of the deletion and may ask.
void OvmFilesManager::Release(int id) {
    const State::Slot slot = std::exchange(m_state->slots[id], {});
    std::erase(m_state->projects, slot.files);
    std::erase(m_state->drawList, slot.files);
    slot.files->SetID(-1);
    if (slot.owned)
        delete slot.files;
}

// Takes a project out without deleting it, by giving up ownership before `RemoveFiles` runs. The
// id has to be an index of `slots`, since it is used before `RemoveFiles` looks it up.
void OvmFilesManager::ForgetFiles(int id) {
    const StructuralChange change(StructuralChange::OfRegistry{});
    m_state->slots[id].owned = false;
    RemoveFiles(id);
}

// Null, with an error entry, both for an id outside the table and for a free slot.
OvmFiles* OvmFilesManager::GetFiles(int id) const {
    OvmFiles* files = IsIndexOf(m_state->slots, id) ? m_state->slots[id].files : nullptr;
    if (!files)
        LogError("no project has the id " + std::to_string(id));
    return files;
}

unsigned long long OvmFilesManager::GetAllFilesNum() const {
    return m_state->projects.size();
}

void OvmFilesManager::GatherAllFilesID(std::vector<int>& ids) const {
    const ProjectDataLock lock;
    GatherIds(GetFilesArray(), ids);
}

void OvmFilesManager::GatherDrawFilesID(std::vector<int>& ids) const {
    const ProjectDataLock lock;
    GatherIds(GetFilesArrayForDraw(), ids);
}

// The live vector, not a copy: adding, removing or reordering projects changes it while a caller
// walks it, which is why `GatherAllFilesID` locks first.
const std::vector<OvmFiles*>& OvmFilesManager::GetFilesArray() const {
    return m_state->projects;
}

const std::vector<OvmFiles*>& OvmFilesManager::GetFilesArrayForDraw() const {
    return m_state->drawAll ? m_state->projects : m_state->drawList;
}

void OvmFilesManager::ChangePriorityOrder(const std::vector<int>& ids) {
    // Nothing to do if `ids` already matches the start of the current order. With projects 2, 0,
    // 1, both {2, 0} and an empty list leave here.
    if (std::ranges::mismatch(ids, m_state->projects, {}, {}, &OvmFiles::GetID).in1 == ids.end())
        return;

    const StructuralChange change(StructuralChange::OfRegistry{});
    std::vector<OvmFiles*> order;
    const auto appendOnce = [&order](OvmFiles* files) {
        const bool isNew = std::ranges::find(order, files) == order.end();
        if (isNew)
            order.push_back(files);
        return isNew;
    };
    // Unknown ids are logged and skipped, and a repeated id keeps its first place.
    for (const int id : ids) {
        if (OvmFiles* files = GetFiles(id); files && !appendOnce(files))
            LogError("the order names a project twice");
    }
    // Projects that `ids` leaves out are kept, in order of id and not of their former priority.
    // From 2, 0, 1 the list {1} gives 1, 0, 2.
    for (const State::Slot& slot : m_state->slots) {
        if (slot.files)
            appendOnce(slot.files);
    }
    m_state->projects = std::move(order);
    NotifyChangedFilesStructure();
}

unsigned int OvmFilesManager::GetFilesStructureChangeCount() const {
    return m_state->structureChangeCount;
}

// Which projects the next frame draws changes nothing that the projects hold, so it stops no drawing and is no change
// of structure: each view tells from its own last frame whether its pictures still show what it draws, and a worker
// draws the projects of the frame that asked it. The lock keeps the tile opener from reading the list meanwhile.
void OvmFilesManager::SetFilesForDraw(OvmFiles* files) {
    // The list has at most one entry, so comparing the front is enough. A null `files` is stored
    // as one null entry, which readers skip, so nothing is drawn.
    if (!m_state->drawAll && !m_state->drawList.empty() && m_state->drawList.front() == files)
        return;
    const ProjectDataLock lock;
    m_state->drawAll = false;
    m_state->drawList = {files};
}

void OvmFilesManager::ClearFilesForDraw() {
    if (m_state->drawAll)
        return;
    const ProjectDataLock lock;
    m_state->drawAll = true;
    m_state->drawList.clear();
}

bool OvmFilesManager::CalcVisibleMMBox(double box[2][3], bool trimmed) const {
    const ProjectDataLock lock;
    BoxUnion all;
    for (const OvmFiles* files : m_state->projects)
        all.AddFrom([&](auto rows) { return files->CalcVisibleMMBox(rows, trimmed); });
    return all.CopyTo(box);
}

bool OvmFilesManager::Accept(OvuVisitPoints* visitor) const {
    return VisitProjects(m_state->projects, visitor, &OvmFiles::Accept);
}

bool OvmFilesManager::AcceptWithDynamicLoadGridPointCloud(OvuVisitPoints* visitor) {
    return VisitProjects(m_state->projects, visitor, &OvmFiles::AcceptWithDynamicLoadGridPointCloud);
}

// The longest single project counts, not the sum: 40, 90 and 60 give 90. The result is 0 without
// projects.
unsigned long long OvmFilesManager::GetDynamicSensorMaxRecordTimeLength(bool visibleOnly) const {
    const ProjectDataLock lock;
    unsigned long long longest = 0;
    for (const OvmFiles* files : m_state->projects)
        longest = std::max(longest, files->GetDynamicSensorMaxRecordTimeLength(visibleOnly));
    return longest;
}

bool OvmFilesManager::ExistsCurrentOnlineReceiveSensor(bool visibleOnly) const {
    const ProjectDataLock lock;
    return std::ranges::any_of(
        m_state->projects, [&](const OvmFiles* files) { return files->ExistsCurrentOnlineReceiveSensor(visibleOnly); });
}

bool OvmFilesManager::IsExistFilesWithGridPointCloudInfo() const {
    // The projects are looked at only after a notice has marked the answer stale. The answer is
    // stored before the mark is cleared, so a thread that finds the mark cleared reads a computed
    // value.
    if (m_state->gridInfoDirty) {
        const ProjectDataLock lock;
        m_state->anyGridInfo = std::ranges::any_of(
            m_state->projects, [](const OvmFiles* files) { return !files->GetGridPocInfoManagerArray().empty(); });
        m_state->gridInfoDirty = false;
    }
    return m_state->anyGridInfo;
}

OvmFilesManager::FilesManagerPrimitiveModelEnumerator& OvmFilesManager::GetPrimitiveModelEnumerator() {
    return m_state->enumerator;
}

// The first cloud that is shown settles the result. If it has no kernel cloud, the search ends
// with false, `kernelCloud` null and `matrix` unchanged. If no cloud is shown, both outputs stay
// as they were.
bool OvmFilesManager::GetFirstDrawnKernelPointCloud(wql::WqmPointCloud*& kernelCloud, OvbMatrix4& matrix) const {
    const ProjectDataLock lock;
    for (const OvmFiles* files : NonNull(GetFilesArrayForDraw())) {
        for (OvmPointCloud* body : files->GetPointCloudArray()) {
            auto* cloud = dynamic_cast<OvmPointCloudInternal*>(body);
            if (!cloud || !cloud->IsShow())
                continue;
            kernelCloud = cloud->ModifyPointCloud();
            if (kernelCloud)
                matrix = cloud->GetMatrix();
            return kernelCloud != nullptr;
        }
    }
    return false;
}

// Gives a default-constructed matrix if nothing is drawn or the first entry is null.
OvbMatrix4 OvmFilesManager::GetFirstDrawnFilesMatrix() const {
    const ProjectDataLock lock;
    const OvmFiles* first = ObjectAt(GetFilesArrayForDraw(), 0);
    return first ? first->GetMatrix() : OvbMatrix4();
}

void OvmFilesManager::AddListener(Listener* listener) {
    m_state->listeners.Add(listener);
}

bool OvmFilesManager::RemoveListener(Listener* listener) {
    return m_state->listeners.Remove(listener);
}

void OvmFilesManager::NotifyChangedFilesStructure() {
    // The count and the mark come before the handlers, so a listener that asks back sees the new
    // state.
    ++m_state->structureChangeCount;
    m_state->gridInfoDirty = true;
    m_state->listeners.Notify(&Listener::OnChangedFilesStructure);
}

void OvmFilesManager::NotifyPreClearAll(OvmFiles* files) {
    m_state->listeners.Notify(&Listener::OnPreClearAll, files);
}

// Marks the grid answer stale without raising the structure count, as the set of projects and its
// order are unchanged.
void OvmFilesManager::NotifyChangedGridPocInfoManager() {
    m_state->gridInfoDirty = true;
    m_state->listeners.Notify(&Listener::OnChangedGridPocInfoManager);
}

// Passes the project and not the cloud, because `RemovePointCloud` calls this once the cloud has
// been deleted.
void OvmFilesManager::NotifyRemovedPointCloud(OvmFiles* files) {
    m_state->listeners.Notify(&Listener::OnRemovedPointCloud, files);
}

void OvmFilesManager::NotifyRemovedGridPointCloud(OvuGridPointCloudInfoManager* grid) {
    m_state->listeners.Notify(&Listener::OnRemovedGridPointCloud, grid);
}

} // namespace ovbase
