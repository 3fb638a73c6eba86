/*
 * Owns the groups and elements of a model through raw pointers and hands out their slot indices.
 * Ordinary and steel elements live in separate stores, each with its own indices and its own
 * lookup by id. Creating a group only allocates it; it joins the tree once it is added to the
 * model or to another group. Creating or removing elements marks the octrees dirty and renews the
 * texture colour time.
 */
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "platform/Clock.h"
#include "primitives/Tree.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace ovbase {
namespace {

/// By TargetCAD.
constexpr std::array<std::wstring_view, 5> kTargetCadNames = {L"Standard(Solibri)", L"Revit", L"ArchiCAD", L"T-fas",
                                                              L"Rebro"};

bool CheckIndex(int index, std::size_t size) {
    // The sign is tested first, and std::cmp_less then compares int with size_t without a
    // conversion that could change the value.
    return (index >= 0 && std::cmp_less(index, size)) || Fail("the element index is out of range");
}

} // namespace

OvmPrimitiveModel::OvmPrimitiveModel(OvmFiles* owner) : m_owner(owner), m_textureColorTime(platform::Tick()) {}

OvmPrimitiveModel::~OvmPrimitiveModel() {
    // Unlinks the top groups first, so that they no longer reach this model through m_parentModels
    // while ClearAll deletes what it owns.
    OnDelete();
    ClearAll();
}

void OvmPrimitiveModel::OnDelete() {
    m_owner = nullptr;
    for (OvmPrimitiveGroup*& group : m_topGroups) {
        // The slot is set to null rather than erased, which keeps the loop valid. std::erase drops
        // all links at once, so a group listed twice does no harm.
        if (group)
            std::erase(std::exchange(group, nullptr)->m_parentModels, this);
    }
}

int OvmPrimitiveModel::CreatePrimitiveGroup() {
    m_groups.push_back(new OvmPrimitiveGroup(m_owner));
    return static_cast<int>(m_groups.size()) - 1;
}

void OvmPrimitiveModel::AddChildPrimitiveGroup(OvmPrimitiveGroup* group) {
    m_topGroups.push_back(group);
    if (group)
        group->m_parentModels.push_back(this);
    SetDirtyElementOctree(true);
}

void OvmPrimitiveModel::RemoveChildPrimitiveGroup(OvmPrimitiveGroup* group) {
    if (EraseFirst(m_topGroups, group) && group) {
        EraseFirst(group->m_parentModels, this);
        SetDirtyElementOctree(true);
    }
}

void OvmPrimitiveModel::RemoveAllPrimitiveGroup() {
    for (; !m_groups.empty(); m_groups.pop_back()) {
        if (OvmPrimitiveGroup* group = m_groups.back()) {
            // OnDelete takes the group out of its parents and children, which would otherwise keep
            // a dangling pointer.
            group->OnDelete();
            delete group;
        }
    }
}

// Returns the new slot's index, or -1 when the factory knew no such type. An index stays good
// after other elements are removed, because RemovePrimitiveElement empties a slot instead of
// closing the gap.
template <class Element>
int OvmPrimitiveModel::Append(Store<Element>& store, Element* element) {
    if (!element)
        return -1;
    store.slots.push_back(element);
    OnChangedElements();
    return static_cast<int>(store.slots.size()) - 1;
}

int OvmPrimitiveModel::CreatePrimitiveElement(ElementType type) {
    return Append(m_elements, NewElement(type));
}

int OvmPrimitiveModel::CreatePrimitiveElementSteel(ElementType type) {
    return Append(m_steel, NewSteelElement(type));
}

template <class Element>
void OvmPrimitiveModel::AssignID(Store<Element>& store, int index, std::int32_t id) {
    if (!CheckIndex(index, store.slots.size()))
        return;
    OvmPrimitiveElement* element = store.slots[index];
    // An id already in use in this store is refused without a message, even if it belongs to this
    // same element.
    if (!element || store.indexById.contains(id))
        return;
    // The old entries must go before the new id is set, or the element would be found under both.
    // Changing slot 2 from id 7 to 9 erases 7 and maps 9 to 2.
    if (const std::int32_t oldID = element->GetElementID(); oldID >= 0) {
        store.indexById.erase(oldID);
        store.dataById.erase(oldID);
    }
    element->SetElementID(id);
    store.indexById.emplace(id, index);
    store.dataById.emplace(id, &element->GetOvmPrimitiveElementData());
}

void OvmPrimitiveModel::SetElementID(int index, std::int32_t id) {
    AssignID(m_elements, index, id);
}

void OvmPrimitiveModel::SetSteelElementID(int index, std::int32_t id) {
    AssignID(m_steel, index, id);
}

// The type picks the store to which index refers; index 3 in one store is unrelated to index 3 in
// the other.
void OvmPrimitiveModel::SetElementID(int index, std::int32_t id, ElementType type) {
    if (OvmPrimitiveElement::IsSteelType(type))
        SetSteelElementID(index, id);
    else
        SetElementID(index, id);
}

void OvmPrimitiveModel::RemovePrimitiveElement(int index) {
    if (!CheckIndex(index, m_elements.slots.size()) || !m_elements.slots[index])
        return;
    OvmPrimitiveElement* element = std::exchange(m_elements.slots[index], nullptr);
    // The element is only parked here, so pointers to it stay valid until ClearAll deletes it.
    m_removedElements.push_back(element);
    // An element that never got an id must not take along the entry of one that did.
    if (const auto found = m_elements.indexById.find(element->GetElementID());
        found != m_elements.indexById.end() && found->second == index) {
        m_elements.indexById.erase(found);
        m_elements.dataById.erase(element->GetElementID());
    }
    element->OnDelete();
    OnChangedElements();
}

template <class Element>
void OvmPrimitiveModel::DeleteElements(std::vector<Element*>& elements) {
    for (; !elements.empty(); elements.pop_back()) {
        if (OvmPrimitiveElement* element = elements.back()) {
            element->OnDelete();
            delete element;
        }
    }
}

void OvmPrimitiveModel::RemoveAllPrimitiveElement() {
    DeleteElements(m_elements.slots);
    // Resetting the whole store also empties the id maps, whose data pointers refer to the deleted
    // elements.
    m_elements = {};
    OnChangedElements();
}

void OvmPrimitiveModel::RemoveAllPrimitiveElementSteel() {
    DeleteElements(m_steel.slots);
    m_steel = {};
    OnChangedElements();
}

// Groups go first, because their OnDelete reaches into child elements, which must still exist
// then.
void OvmPrimitiveModel::ClearAll() {
    RemoveAllPrimitiveGroup();
    RemoveAllPrimitiveElement();
    RemoveAllPrimitiveElementSteel();
    DeleteElements(m_removedElements);
}

void OvmPrimitiveModel::OnChangedElements() {
    SetDirtyElementOctree(true);
    InvalidateTextureModeDrawingColor();
}

void OvmPrimitiveModel::InvalidateTextureModeDrawingColor() const {
    m_textureColorTime = platform::Tick();
}

void OvmPrimitiveModel::SetShow(bool show) {
    m_show = show;
    if (m_owner)
        m_owner->SetDirtyVisibleMMBox();
}

void OvmPrimitiveModel::SetBodyUniqKey(const std::wstring& key) {
    if (key == m_bodyUniqKey)
        return;
    m_bodyUniqKey = key;
    if (m_owner)
        m_owner->SetDirtyInstTreeMapping();
}

std::wstring OvmPrimitiveModel::GetTargteCadString(TargetCAD cad) {
    // A negative value turns into a huge index and so yields the empty string too.
    const auto index = static_cast<std::size_t>(cad);
    return std::wstring(index < kTargetCadNames.size() ? kTargetCadNames[index] : L"");
}

bool OvmPrimitiveModel::GetTargteCadStringToID(const std::wstring& name, TargetCAD& cad) {
    const auto found = std::ranges::find(kTargetCadNames, name);
    if (found == kTargetCadNames.end())
        return false;
    // The position in the table is the enum value, so L"Revit" gives 1 and the table order must
    // match TargetCAD. An unknown name leaves cad as it was.
    cad = static_cast<TargetCAD>(found - kTargetCadNames.begin());
    return true;
}

} // namespace ovbase
