#pragma once

#include <atomic>

namespace ovbase {

/// An atomic that can be copied, for a setting or counter that two threads share inside a copyable record.
template <class T>
class Atomic : public std::atomic<T> {
public:
    constexpr Atomic(T value = {}) : std::atomic<T>(value) {}
    Atomic(const Atomic& other) : std::atomic<T>(other.load()) {}

    Atomic& operator=(const Atomic& other) {
        this->store(other.load());
        return *this;
    }
    Atomic& operator=(T value) {
        this->store(value);
        return *this;
    }
};

} // namespace ovbase
