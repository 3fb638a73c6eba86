#pragma once

#include <chrono>
#include <stop_token>

namespace ovbase {

/// For a background thread that takes the project-data lock step by step: waits, once it has let the lock go, until
/// every thread that was waiting for it has had it, so that it does not take the lock again before them. Gives up
/// after `limit`, or when `quit` is requested.
void LetProjectDataLockWaitersIn(const std::stop_token& quit, std::chrono::milliseconds limit);

} // namespace ovbase
