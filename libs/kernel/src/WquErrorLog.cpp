/*
 * Keeps the latest error entry of each thread, where a new entry replaces the one before.
 */
#include "wql/WquErrorLog.h"

#include <utility>

namespace wql {
namespace {

thread_local std::optional<WquErrorLog::Entry> t_lastEntry;

const char* OrEmpty(const char* text) {
    return text ? text : "";
}

} // namespace

void WquErrorLog::ErrorClear(const char* function, int code, const char* message, const char* sourceFile, int line) {
    t_lastEntry = Entry{OrEmpty(function), code, OrEmpty(message), OrEmpty(sourceFile), line};
}

// Hands the entry out once: a second call gives nothing until another is recorded.
std::optional<WquErrorLog::Entry> WquErrorLog::TakeLast() {
    return std::exchange(t_lastEntry, std::nullopt);
}

} // namespace wql
