#pragma once

#include <memory>
#include <unordered_map>
#include <utility>

namespace ovbase {

/// Owns XML wrappers that the host may also delete itself, in which case their destructors call `Forget`.
template <class Wrapper>
class OvxWrapperRegistry {
public:
    OvxWrapperRegistry() = default;
    OvxWrapperRegistry(const OvxWrapperRegistry&) = delete;
    OvxWrapperRegistry& operator=(const OvxWrapperRegistry&) = delete;
    ~OvxWrapperRegistry() { Clear(); }

    Wrapper* Add(std::unique_ptr<Wrapper> wrapper) {
        Wrapper* added = wrapper.get();
        m_wrappers.emplace(added, std::move(wrapper));
        return added;
    }

    template <class Predicate>
    Wrapper* FindIf(Predicate matches) const {
        for (const auto& entry : m_wrappers) {
            if (matches(*entry.second))
                return entry.second.get();
        }
        return nullptr;
    }

    /// Gives up the wrapper without deleting it. Null and strangers are ignored.
    void Forget(const Wrapper* wrapper) {
        if (auto entry = m_wrappers.extract(wrapper))
            static_cast<void>(entry.mapped().release());
    }

    /// The map is emptied before the wrappers die, so that they find nothing to forget.
    void Clear() { std::exchange(m_wrappers, {}); }

private:
    std::unordered_map<const Wrapper*, std::unique_ptr<Wrapper>> m_wrappers;
};

} // namespace ovbase
