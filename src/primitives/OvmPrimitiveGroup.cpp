/*
 * Keeps a tree of groups whose leaves hold elements, with links stored on both the parent and the
 * child side. A group takes either child groups or elements: adding one kind while the other is
 * present does nothing. Changes to the children mark the octrees of the model found by climbing
 * the parents as dirty. Visibility and model lookups climb the same way, while boxes are gathered
 * downwards.
 */
#include "ovbase/primitives/OvmPrimitiveGroup.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "primitives/Colors.h"
#include "primitives/Tree.h"

#include <algorithm>
#include <utility>

namespace ovbase {

OvmPrimitiveGroup::OvmPrimitiveGroup(OvmFiles* owner) : m_owner(owner) {}
OvmPrimitiveGroup::~OvmPrimitiveGroup() = default;

void OvmPrimitiveGroup::AddChildPrimitiveGroup(OvmPrimitiveGroup* group) {
    if (!m_elements.empty())
        return;
    // Adding a group that is this one or one of its ancestors would close a loop, and the upward
    // walks would then never end. A null group passes and is stored as an empty slot.
    if (IsAtOrBelow(group)) {
        LogError("a group cannot contain itself");
        return;
    }
    m_groups.push_back(group);
    if (group)
        group->m_parents.push_back(this);
    OnChangedChildren();
}

void OvmPrimitiveGroup::RemoveChildPrimitiveGroup(OvmPrimitiveGroup* group) {
    // Only one link is removed on each side, so a group that was added twice stays a child once.
    if (EraseFirst(m_groups, group) && group) {
        EraseFirst(group->m_parents, this);
        OnChangedChildren();
    }
}

void OvmPrimitiveGroup::AddChildPrimitiveElement(OvmPrimitiveElement* element) {
    if (!m_groups.empty())
        return;
    m_elements.push_back(element);
    if (element)
        element->m_parents.push_back(this);
    OnChangedChildren();
}

void OvmPrimitiveGroup::RemoveChildPrimitiveElement(OvmPrimitiveElement* element) {
    if (EraseFirst(m_elements, element) && element) {
        EraseFirst(element->m_parents, this);
        OnChangedChildren();
    }
}

OvmPrimitiveModel* OvmPrimitiveGroup::GetBelongingPrimitiveModel() const {
    for (const OvmPrimitiveGroup* group = this; group; group = group->GetParentPrimitiveGroup()) {
        if (OvmPrimitiveModel* model = group->GetParentPrimitiveModel())
            return model;
    }
    return nullptr;
}

void OvmPrimitiveGroup::SetVisible(bool visible) {
    m_visible = visible;
    if (m_owner)
        m_owner->SetDirtyVisibleMMBox();
}

// The first group on the way up that has a model settles the answer by that model's IsShow. With
// no model at all, the group flags alone decide.
bool OvmPrimitiveGroup::IsVisibleBelongingGroup() const {
    for (const OvmPrimitiveGroup* group = this; group; group = group->GetParentPrimitiveGroup()) {
        if (!group->m_visible)
            return false;
        if (const OvmPrimitiveModel* model = group->GetParentPrimitiveModel())
            return model->IsShow();
    }
    return true;
}

bool OvmPrimitiveGroup::GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const {
    const auto derived = [this](std::uint32_t factor) {
        // Unsigned arithmetic wraps without overflow and the cast keeps the low byte: id 10 gives
        // 230, 370 - 256 = 114 and 530 - 512 = 18.
        return static_cast<unsigned char>(static_cast<std::uint32_t>(m_id) * factor);
    };
    return CopyColor(m_color.value_or(ByteColor{derived(23), derived(37), derived(53)}), red, green, blue);
}

bool OvmPrimitiveGroup::GetGroupColor(float& red, float& green, float& blue) const {
    ByteColor color{};
    return GetGroupColor(color[0], color[1], color[2]) && CopyColor(color, red, green, blue);
}

bool OvmPrimitiveGroup::CalcMMBox(double box[2][3], bool onlyVisible) const {
    // The flag of this group itself is not tested here, so a hidden group still yields a box when
    // asked directly.
    BoxUnion united = UniteGroupBoxes(m_groups, onlyVisible);
    for (const OvmPrimitiveElement* element : m_elements) {
        double elementBox[2][3];
        if (element && (!onlyVisible || element->IsShow()) && element->CalcMMBox(elementBox))
            united.Add(ToBox(elementBox));
    }
    return united.CopyTo(box);
}

void OvmPrimitiveGroup::OnDelete() {
    // This must come first, since the model can only be found while the parent links still stand.
    OnChangedChildren();
    m_owner = nullptr;
    for (OvmPrimitiveModel* model : std::exchange(m_parentModels, {}))
        EraseLast(model->m_topGroups, this);
    // m_parents has one entry per link, so each pass removes one occurrence from the parent. The
    // child loops below instead erase all links to this group at once, and a repeated child then
    // finds nothing left.
    for (OvmPrimitiveGroup* parent : std::exchange(m_parents, {}))
        EraseLast(parent->m_groups, this);
    for (OvmPrimitiveGroup* child : std::exchange(m_groups, {})) {
        if (child)
            std::erase(child->m_parents, this);
    }
    for (OvmPrimitiveElement* child : std::exchange(m_elements, {})) {
        if (child)
            std::erase(child->m_parents, this);
    }
}

// An element outside the tree could not report its changes, and the model's box follows the tree.
void OvmPrimitiveGroup::OnChangedChildren() const {
    if (OvmPrimitiveModel* model = GetBelongingPrimitiveModel())
        model->SetDirtyElementOctree(true);
}

// Follows every parent rather than just the first, because a group can hang under several.
bool OvmPrimitiveGroup::IsAtOrBelow(const OvmPrimitiveGroup* ancestor) const {
    return this == ancestor || std::ranges::any_of(m_parents, [&](const OvmPrimitiveGroup* parent) {
               return parent->IsAtOrBelow(ancestor);
           });
}

} // namespace ovbase
