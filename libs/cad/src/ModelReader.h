#pragma once

#include "ModelContent.h"
#include "platform/Path.h"

#include <optional>

namespace hbx {

/// Empty when the file is damaged or not STL, OBJ, PLY or glTF. Points and lines are left out.
std::optional<ModelContent> ReadModel(const platform::SystemPath& path);

} // namespace hbx
