#pragma once

#include <cstddef>

namespace wql {

/// Zeroed memory for `count` items of `size` bytes, to be given back with WqzFreeMemory. Null when there is none.
void* WqzCallocMemory(std::size_t count, std::size_t size);
void WqzFreeMemory(void* memory);

/// Runs `function` once when the application exits, however often it is added, and before the destructors of the
/// statics that exist by now.
void WqzAddFreeMemFuncAtExitApp(void (*function)());

} // namespace wql
