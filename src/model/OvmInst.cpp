#include "ovbase/model/OvmInst.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmGroup.h"

#include <utility>
#include <vector>

namespace ovbase {

OvmInst::~OvmInst() {
    OnDelete();
}

void OvmInst::SetTop(bool top) {
    if (std::exchange(m_top, top) != top)
        MarkTreeChanged(m_owner);
}

void OvmInst::SetVisible(bool visible) {
    if (std::exchange(m_visible, visible) != visible && m_owner)
        m_owner->SetDirtyInstVisible();
}

void OvmInst::SetParentGroupUniqKey(const std::wstring& key) {
    if (key == m_parentGroupKey)
        return;
    m_parentGroupKey = key;
    MarkTreeChanged(m_owner);
}

const std::wstring& OvmInst::GetChildUUID() const {
    static const std::wstring none;
    if (m_childGroup)
        return m_childGroup->GetUniqKey();
    return m_childBody ? m_childBody->GetUniqKey() : none;
}

bool OvmInst::IsHiddenRecommendedInstInTree() const {
    if (m_childGroup)
        return false;
    if (!m_childBody)
        return Fail("the instance has no child");
    return m_childBody->GetBodyType() == OvmBody::kGeneral && m_childBody->GetName().empty();
}

void OvmInst::MarkTreeChanged(OvmFiles* files) {
    if (!files)
        return;
    files->SetDirtyInstTreeMapping();
    files->SetDirtyInstVisible();
}

void OvmInst::SetChildGroup(OvmGroup* group) {
    Relink(std::exchange(m_childGroup, group), group);
}

void OvmInst::SetChildBody(OvmBody* body) {
    Relink(std::exchange(m_childBody, body), body);
}

void OvmInst::Relink(OvmTreeNode* oldChild, OvmTreeNode* newChild) {
    if (oldChild == newChild)
        return;
    if (oldChild)
        std::erase(oldChild->m_parentInsts, this);
    if (newChild)
        newChild->m_parentInsts.push_back(this);
    MarkTreeChanged(m_owner);
}

void OvmInst::ForgetChild(const OvmTreeNode* child) {
    if (m_childGroup == child)
        SetChildGroup(nullptr);
    if (m_childBody == child)
        SetChildBody(nullptr);
}

void OvmInst::OnDelete() {
    m_owner = nullptr;
    SetChildGroup(nullptr);
    SetChildBody(nullptr);
}

} // namespace ovbase
