#include "model/ContentChanges.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace ovbase {
namespace {

/// The stamps of the projects that changed or were drawn since they began. Guarded by its own lock, which is taken
/// last: frames, workers and the redraw monitor ask it under the project-data lock or none.
struct Stamps {
    std::mutex mutex;
    std::unordered_map<const OvmFiles*, std::uint64_t> ofProjects;
    std::uint64_t ofRegistry = 0;
    std::uint64_t last = 0;

    std::uint64_t Next() { return ++last; }
};

Stamps& TheStamps() {
    // Never destroyed, since projects with static storage may end after it.
    static auto& stamps = *new Stamps;
    return stamps;
}

std::atomic<std::uint64_t> s_contentChanges = 0;

void NoteChangeOf(const OvmFiles& project) {
    Stamps& stamps = TheStamps();
    const std::lock_guard lock(stamps.mutex);
    stamps.ofProjects[&project] = stamps.Next();
}

} // namespace

void NoteContentChange(const OvmFiles& project) {
    ++s_contentChanges;
    NoteChangeOf(project);
}

void NotePictureChange(const OvmFiles& project) {
    NoteChangeOf(project);
}

void NoteRegistryChange() {
    ++s_contentChanges;
    Stamps& stamps = TheStamps();
    const std::lock_guard lock(stamps.mutex);
    stamps.ofRegistry = stamps.Next();
}

void ForgetProjectChanges(const OvmFiles& project) {
    Stamps& stamps = TheStamps();
    const std::lock_guard lock(stamps.mutex);
    stamps.ofProjects.erase(&project);
}

std::uint64_t ContentChangeCount() {
    return s_contentChanges;
}

PictureContents PictureContentsOf(const std::vector<OvmFiles*>& projects) {
    PictureContents contents;
    contents.projects.reserve(projects.size());
    Stamps& stamps = TheStamps();
    const std::lock_guard lock(stamps.mutex);
    contents.registry = stamps.ofRegistry;
    for (const OvmFiles* project : projects) {
        // A project that has not changed since it began takes its first stamp now.
        const auto [stamp, _] = stamps.ofProjects.try_emplace(project, 0);
        if (stamp->second == 0)
            stamp->second = stamps.Next();
        contents.projects.emplace_back(project, stamp->second);
    }
    return contents;
}

bool HoldsStill(const PictureContents& contents) {
    Stamps& stamps = TheStamps();
    const std::lock_guard lock(stamps.mutex);
    if (contents.registry != stamps.ofRegistry)
        return false;
    for (const auto& [project, stamp] : contents.projects) {
        const auto now = stamps.ofProjects.find(project);
        if (now == stamps.ofProjects.end() || now->second != stamp)
            return false;
    }
    return true;
}

} // namespace ovbase
