/*
 * Holds a built model's root and records, and looks records up by key.
 */
#include "hbx/HbxModelStatus.h"

#include "hbx/HbxDataSpace.h"

#include <atomic>
#include <utility>

namespace hbx {

HbxModelStatus::HbxModelStatus(HbxInstance root, std::deque<HbxOutOfCoreData> records)
    : m_root(std::move(root)), m_records(std::move(records)) {
    // Atomic because models are built outside the data space's lock. Ids start at 1, so 0 names no
    // model.
    static std::atomic<std::uint64_t> lastId = 0;
    m_keyOwner.id = ++lastId;
}

const HbxOutOfCoreData* HbxModelStatus::Find(HbxOutOfCoreKey key) const {
    return key >= 0 && std::cmp_less(key, m_records.size()) ? &m_records[key] : nullptr;
}

void HbxGetMMBox(const HbxModelStatus& model, double box[2][3]) {
    model.GetRootInstance().box.CopyTo(box);
}

const HbxInstance* HbxGetTestRootInstance(const HbxOutOfCoreKeyOwner& owner) {
    const HbxModelStatus* model = HbxDataSpace::GetInstance().FindModel(owner.id);
    // Points into the model, so it is valid until CloseModel.
    return model ? &model->GetRootInstance() : nullptr;
}

} // namespace hbx
