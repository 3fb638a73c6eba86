#pragma once

#include "ModelContent.h"
#include "hbx/HbxModelStatus.h"

#include <memory>

namespace hbx {

/// Gives the shapes their levels of detail and sorts the placements, at least one, into a spatial tree.
std::unique_ptr<HbxModelStatus> BuildModel(ModelContent content);

} // namespace hbx
