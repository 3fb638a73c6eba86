#pragma once

#include <cstdint>

// What the loaded projects hold to draw changes when projects, point clouds or grid-tile managers come or go. A saved
// picture, or anything else that drawing keeps from one frame to the next, that was made at an older count of these
// changes is out of date. Grid tiles are not counted: drawing makes and drops them as the cameras move, and queries
// make them for a look.
namespace ovbase {

void NoteContentChange();

/// Starts at 0 and only grows.
std::uint64_t ContentChangeCount();

} // namespace ovbase
