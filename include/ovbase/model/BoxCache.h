#pragma once

#include <cstring>

namespace ovbase {

/// A box, as a minimum and a maximum row, that is computed on first use after a change. A failure is not remembered.
class BoxCache {
public:
    void SetDirty() { m_dirty = true; }

    /// `calculate(double[2][3])` answers whether it found a box. `box` is untouched when it did not.
    template <class Calculate>
    bool Get(double box[2][3], Calculate&& calculate) const {
        if (!box || (m_dirty && !calculate(m_box)))
            return false;
        m_dirty = false;
        std::memcpy(box, m_box, sizeof m_box);
        return true;
    }

private:
    mutable double m_box[2][3]{};
    mutable bool m_dirty = true;
};

} // namespace ovbase
