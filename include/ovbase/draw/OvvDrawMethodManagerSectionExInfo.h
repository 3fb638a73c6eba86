#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>

namespace ovbase {

/// The state of one view's section drawing, kept for the host; the library acts on none of it.
class OVBASE_API OvvDrawMethodManagerSectionExInfo {
public:
    using RegenStat = std::uint32_t;

    bool IsShow() const { return m_show; }
    void SetShow(bool show) { m_show = show; }

    RegenStat GetRegenStat() const { return m_regenStat; }
    void SetRegenStat(RegenStat bits) { m_regenStat |= bits; }
    void ResetRegenStat(RegenStat bits) { m_regenStat &= ~bits; }
    void ClearRegenStat() { m_regenStat = 0; }

private:
    bool m_show = true;
    RegenStat m_regenStat = 0;
};

} // namespace ovbase
