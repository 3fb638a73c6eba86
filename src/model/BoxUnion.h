#pragma once

#include "ovbase/foundation/OvbBox.h"

namespace ovbase {

/// From a minimum and a maximum row.
inline OvbBox ToBox(const double rows[2][3]) {
    return {OvbCoord3(rows[0]), OvbCoord3(rows[1])};
}

/// A union of boxes that starts out empty, which an OvbBox cannot be.
class BoxUnion {
public:
    void Add(const OvbBox& box) {
        if (m_found)
            m_box += box;
        else
            m_box = box;
        m_found = true;
    }

    /// Adds the box that `get(double[2][3])` writes, when that answers true.
    template <class GetBox>
    bool AddFrom(GetBox&& get) {
        double rows[2][3] = {};
        if (!get(rows))
            return false;
        Add(ToBox(rows));
        return true;
    }

    /// Both give false, and leave the output alone, while nothing has been added.
    bool CopyTo(OvbBox& box) const {
        if (m_found)
            box = m_box;
        return m_found;
    }

    bool CopyTo(double rows[2][3]) const {
        if (!m_found || !rows)
            return false;
        m_box.GetMin().GetComponents(rows[0]);
        m_box.GetMax().GetComponents(rows[1]);
        return true;
    }

private:
    OvbBox m_box;
    bool m_found = false;
};

} // namespace ovbase
