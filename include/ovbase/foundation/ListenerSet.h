#pragma once

#include <algorithm>
#include <vector>

namespace ovbase {

/// Listeners in the order they were added, each held once and none owned. Not synchronised.
template <class Listener>
class ListenerSet {
public:
    /// False for null and for a listener that is already there.
    bool Add(Listener* listener) {
        if (!listener || Contains(listener))
            return false;
        m_listeners.push_back(listener);
        return true;
    }

    bool Remove(const Listener* listener) { return std::erase(m_listeners, listener) > 0; }
    void Clear() { m_listeners.clear(); }
    bool Contains(const Listener* listener) const { return std::ranges::count(m_listeners, listener) > 0; }

    /// Calls `notify(Listener&)` for each. A listener may add or remove any listener meanwhile: a removed one is not
    /// called any more, and a new one waits for the next round.
    template <class Notify>
    void ForEach(Notify&& notify) const {
        const std::vector<Listener*> snapshot = m_listeners;
        for (Listener* listener : snapshot) {
            if (Contains(listener))
                notify(*listener);
        }
    }

private:
    std::vector<Listener*> m_listeners;
};

} // namespace ovbase
