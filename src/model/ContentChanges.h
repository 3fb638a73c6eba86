#pragma once

#include <cstdint>

// What the loaded projects hold to draw changes when projects, point clouds or grid-tile managers come or go. What a
// picture of them shows changes with that, and when a listed point cloud is shown, hidden, placed anew, or closed or
// opened on a file, a project is placed anew, or a project's layer or segment tables are changed. A saved picture, or
// anything else that drawing keeps from one frame to the next, that was made at an older count of these changes is out
// of date. Grid tiles are not counted: drawing makes, places and drops them as the cameras move, and queries make them
// for a look.
namespace ovbase {

void NoteContentChange();
void NotePictureChange();

/// Changes of what the projects hold. Starts at 0 and only grows.
std::uint64_t ContentChangeCount();
/// Changes of what the projects hold or of how it shows: what a saved picture is made of. Starts at 0 and only grows.
std::uint64_t PictureChangeCount();

} // namespace ovbase
