#pragma once

#include "ovbase/foundation/OvbMatrix4.h"

#include <optional>
#include <source_location>

namespace ovbase {

/// The matrix of an object relative to its project, derived from its total matrix: the total times the inverse of
/// the project's matrix. None when the project's matrix has no inverse (a scale of 0, say), for then nothing tells
/// where the object lies in the project; that is logged at `site`. The object keeps its total matrix then.
std::optional<OvbMatrix4> OwnMatrixFromTotal(const OvbMatrix4& total, const OvbMatrix4& project,
                                             std::source_location site = std::source_location::current());

} // namespace ovbase
