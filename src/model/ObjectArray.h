#pragma once

#include "ovbase/foundation/OvuLog.h"

#include <ranges>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

// A project's arrays hold pointers, are addressed by int, and may have null entries anywhere.
namespace ovbase {

template <class T>
bool IsIndexOf(const std::vector<T>& array, int index) {
    return index >= 0 && index < std::ssize(array);
}

/// Logs an index that lies outside the array.
template <class T>
bool CheckIndex(const std::vector<T*>& array, int index, std::source_location site = std::source_location::current()) {
    return IsIndexOf(array, index) || Fail("no object has the index " + std::to_string(index), site);
}

/// Null for an index outside the array.
template <class T>
T* ObjectAt(const std::vector<T*>& array, int index) {
    return IsIndexOf(array, index) ? array[index] : nullptr;
}

template <class T>
auto NonNull(const std::vector<T*>& array) {
    return array | std::views::filter([](const T* object) { return object != nullptr; });
}

/// Returns the object's index.
template <class T>
int Append(std::vector<T*>& array, T* object) {
    array.push_back(object);
    return static_cast<int>(array.size()) - 1;
}

/// Closes the gap, and drops the null entries that are then at the end.
template <class T>
T* TakeOut(std::vector<T*>& array, int index) {
    T* object = array[index];
    array.erase(array.begin() + index);
    while (!array.empty() && !array.back())
        array.pop_back();
    return object;
}

} // namespace ovbase
