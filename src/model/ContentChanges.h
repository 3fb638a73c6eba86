#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// What the loaded projects hold to draw changes when projects, point clouds or grid-tile managers come or go. What a
// picture of them shows changes with that, and when a listed point cloud is shown, hidden, placed anew, or closed or
// opened on a file, a project is placed anew, or a project's layer or segment tables are changed. A saved picture, or
// anything else that drawing keeps from one frame to the next, that was made of an older state of the projects it shows
// is out of date. Grid tiles are not counted: drawing makes, places and drops them as the cameras move, and queries
// make them for a look.
//
// Each project, and the registry's own list of projects, is counted apart, so that a change of one project leaves the
// pictures of the others be. A count is a stamp taken from one process-wide sequence: a project made where another one
// was never gets a stamp that the other had, so a list of addresses with their stamps names one state of those
// projects.
namespace ovbase {

class OvmFiles;

void NoteContentChange(const OvmFiles& project);
void NotePictureChange(const OvmFiles& project);
/// Projects came or went from the registry's list, or were put in another order.
void NoteRegistryChange();
/// A project ends: its stamp is forgotten, so that a picture of it is out of date from now on.
void ForgetProjectChanges(const OvmFiles& project);

/// Changes of what any project, or the registry's list, holds. Starts at 0 and only grows.
std::uint64_t ContentChangeCount();

/// What a picture of some projects is made of: each project, in the order drawn, with the stamp of its last change of
/// what it holds or how it shows, and the stamp of the registry's list. A view that draws all the projects shows what
/// that list holds: a project that comes, or one that leaves the list and lives on, changes no stamp of the projects
/// that the picture showed, so any change of the list makes every picture out of date.
struct PictureContents {
    std::vector<std::pair<const OvmFiles*, std::uint64_t>> projects;
    std::uint64_t registry = 0;

    bool operator==(const PictureContents&) const = default;
};

/// Of projects that are there: the caller holds the project-data lock or a stop guard.
PictureContents PictureContentsOf(const std::vector<OvmFiles*>& projects);
/// Whether the projects still hold what they held, looked up without touching them, so that any thread may ask
/// whatever became of them: a project that ended no longer holds it.
bool HoldsStill(const PictureContents& contents);

} // namespace ovbase
