#pragma once

#include "hbx/HbxOutOfCore.h"

#include <deque>
#include <set>

namespace hbx {

inline constexpr int kRootInstanceId = 1;

/// An open model, owned by the data space. It does not change, so any thread may read it. Coordinates are the
/// file's own: neither units nor axes are converted.
class HbxModelStatus {
public:
    HbxModelStatus(HbxInstance root, std::deque<HbxOutOfCoreData> records);

    const HbxOutOfCoreKeyOwner& GetKeyOwner() const { return m_keyOwner; }
    const HbxInstance& GetRootInstance() const { return m_root; }

    /// Null for an unknown key.
    const HbxOutOfCoreData* Find(HbxOutOfCoreKey key) const;

private:
    HbxOutOfCoreKeyOwner m_keyOwner;
    HbxInstance m_root;
    std::deque<HbxOutOfCoreData> m_records;
};

using HbxModelSet = std::set<HbxModelStatus*>;

/// The tight box of the placed vertices, as minimum and maximum row.
void HbxGetMMBox(const HbxModelStatus& model, double box[2][3]);

/// Null when the model has been closed.
const HbxInstance* HbxGetTestRootInstance(const HbxOutOfCoreKeyOwner& owner);

} // namespace hbx
