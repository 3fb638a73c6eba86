#pragma once

#include "platform/Path.h"

#include <string>

namespace testing_support {

/// An OBJ text of one rectangle in the plane at height `z`, facing up.
std::string RectangleObj(double x0, double y0, double x1, double y1, double z = 0);

/// Writes a glTF file and its buffer "square.bin" beside it, and returns the file. It places the unit square three
/// times: as it is; and, inside an assembly that is doubled in size and moved by (10, 0, 0), once moved by (0, 0, 1)
/// and once turned upright about the x axis. Box (0, 0, 0) to (12, 2, 2), area 9.
platform::SystemPath WriteNestedModel(const platform::SystemPath& file, const std::string& bufferUri = "square.bin");

} // namespace testing_support
