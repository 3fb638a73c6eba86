#pragma once

#include "ovbase/foundation/OvuLog.h"

namespace ovbase {

class OvvDrawMethodManager;

/// For the draw log.
inline const char* BoolText(bool value) {
    return value ? "true" : "false";
}

/// Switches background drawing off, and leaves the place that decided it in the draw log.
void GiveUpAsyncDraw(OvvDrawMethodManager& manager, std::source_location site = std::source_location::current());

} // namespace ovbase
