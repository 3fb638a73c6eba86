#pragma once

#include <optional>
#include <utility>

namespace ovbase {

/// A value that is recomputed on first use after a change. It has no lock of its own: even `Get` needs the owner's.
template <class T>
class Cached {
public:
    /// The kept value, or else the result of `compute()`, which is then kept. The reference lasts until `Invalidate`.
    template <class Compute>
    const T& Get(Compute&& compute) const {
        if (!m_value)
            m_value.emplace(std::forward<Compute>(compute)());
        return *m_value;
    }

    void Set(T value) { m_value.emplace(std::move(value)); }
    void Invalidate() { m_value.reset(); }
    bool IsValid() const { return m_value.has_value(); }

private:
    mutable std::optional<T> m_value;
};

} // namespace ovbase
