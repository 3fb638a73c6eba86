#include "ovbase/model/OvmTreeNode.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmInst.h"

#include <utility>

namespace ovbase {

void OvmTreeNode::SetVisible(bool visible) {
    if (std::exchange(m_visible, visible) != visible && m_owner)
        m_owner->SetDirtyInstVisible();
}

void OvmTreeNode::SetUniqKey(const std::wstring& key) {
    if (key == m_uniqKey)
        return;
    m_uniqKey = key;
    OvmInst::MarkTreeChanged(m_owner);
}

void OvmTreeNode::OnDelete() {
    m_owner = nullptr;
    for (OvmInst* inst : std::exchange(m_parentInsts, {}))
        inst->ForgetChild(this);
}

} // namespace ovbase
