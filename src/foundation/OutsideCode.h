#pragma once

#include "ovbase/foundation/OvuLog.h"

#include <exception>
#include <source_location>
#include <string>
#include <utility>

namespace ovbase {

/// Runs code from outside the library (the host's, or a loaded module's) where an exception must not pass: on a
/// thread of the library, where it would end the process, or in a destructor. An exception is logged at `site` as
/// "`failure`: what it says"; the answer is whether the code returned.
template <class Call>
bool RunOutsideCode(const std::string& failure, Call&& call,
                    std::source_location site = std::source_location::current()) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const std::exception& error) {
        LogError(failure + ": " + error.what(), site);
    } catch (...) {
        LogError(failure, site);
    }
    return false;
}

} // namespace ovbase
