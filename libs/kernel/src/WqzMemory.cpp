#include "wql/WqzMemory.h"

#include <cstdlib>
#include <mutex>
#include <set>

namespace wql {

void* WqzCallocMemory(std::size_t count, std::size_t size) {
    return std::calloc(count, size);
}

void WqzFreeMemory(void* memory) {
    std::free(memory);
}

void WqzAddFreeMemFuncAtExitApp(void (*function)()) {
    static std::mutex mutex;
    static auto& added = *new std::set<void (*)()>; // Never destroyed: a function may be added during exit.
    const std::lock_guard lock(mutex);
    if (function && added.insert(function).second)
        std::atexit(function);
}

} // namespace wql
