/*
 * Connects an element to the tree above it. Questions about colour, visibility and the id map
 * climb to the parent group or its model, and change notices mark the model's octrees and texture
 * colours as outdated. An element can stand outside a tree, so these climbs test for a missing
 * group or model and fall back to a default. OnDelete cuts the links to the parents from both
 * sides.
 */
#include "ovbase/primitives/OvmPrimitiveElement.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "primitives/Colors.h"
#include "primitives/Tree.h"

#include <utility>

namespace ovbase {

OvmPrimitiveElement::OvmPrimitiveElement() = default;
OvmPrimitiveElement::~OvmPrimitiveElement() = default;

// Callers must expect null, since an element without a parent group has no model.
OvmPrimitiveModel* OvmPrimitiveElement::FindModel() const {
    const OvmPrimitiveGroup* group = GetParentPrimitiveGroup();
    return group ? group->GetBelongingPrimitiveModel() : nullptr;
}

int OvmPrimitiveElement::GetNumElementOfBelongingGroup() const {
    const OvmPrimitiveGroup* group = GetParentPrimitiveGroup();
    return group ? group->GetNumChildPrimitiveElement() : 0;
}

// Without a group nothing above can hide the element, so the answer is true, whereas the colour
// and assembly queries answer false.
bool OvmPrimitiveElement::IsShowBelongingGroup() const {
    const OvmPrimitiveGroup* group = GetParentPrimitiveGroup();
    return !group || group->IsVisibleBelongingGroup();
}

bool OvmPrimitiveElement::IsSetGroupColor() const {
    const OvmPrimitiveGroup* group = GetParentPrimitiveGroup();
    return group && group->IsSetGroupColor();
}

bool OvmPrimitiveElement::GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const {
    const OvmPrimitiveGroup* group = GetParentPrimitiveGroup();
    return group && group->GetGroupColor(red, green, blue);
}

bool OvmPrimitiveElement::IsAssembledPlanes() const {
    const OvmPrimitiveGroup* group = GetParentPrimitiveGroup();
    return group && group->IsAssembledPlanes();
}

// The base has no size to report and leaves the three arguments as they are.
bool OvmPrimitiveElement::GetPipingGroupSize(int&, float&, float&) const {
    return false;
}

// A reference has to be returned even without a model, so NoElements() stands in and the failure
// shows only in the log.
const OvmPrimitiveElementDataMap& OvmPrimitiveElement::GetMapIDToElementData() const {
    if (const OvmPrimitiveModel* model = FindModel())
        return model->GetMapIdToElementData();
    LogError("the element is in no model's tree");
    return NoElements();
}

std::uint32_t OvmPrimitiveElement::GetTextureModeDrawingColorInvalidateTime() const {
    if (const OvmPrimitiveModel* model = FindModel())
        return model->GetInvalidateTextureModeDrawingColorTime();
    LogError("the element is in no model's tree");
    return 0;
}

// Without a model there is no octree to mark, so the notice is dropped without a log entry.
void OvmPrimitiveElement::OnChangedPrimitiveElementShape() {
    if (OvmPrimitiveModel* model = FindModel())
        model->SetDirtyElementOctree(true);
}

void OvmPrimitiveElement::OnChangedPrimitiveElementDetailTextureShape() {
    if (OvmPrimitiveModel* model = FindModel())
        model->SetDirtyElementOctreeForDetailTexture(true);
}

void OvmPrimitiveElement::OnChangedPrimitiveElementTextureColor() {
    if (const OvmPrimitiveModel* model = FindModel())
        model->InvalidateTextureModeDrawingColor();
}

// The channels are not written when no colour is set, because CopyColor() is then not called.
bool OvmPrimitiveElement::GetElementColor(unsigned char& red, unsigned char& green, unsigned char& blue) const {
    return m_color && CopyColor(*m_color, red, green, blue);
}

bool OvmPrimitiveElement::GetElementColor(float& red, float& green, float& blue) const {
    return m_color && CopyColor(*m_color, red, green, blue);
}

void OvmPrimitiveElement::OnDelete() {
    // m_parents is emptied before the first parent is told, so whatever OnChangedChildren() sets
    // off finds an element without parents, and the loop runs over a list of its own.
    for (OvmPrimitiveGroup* parent : std::exchange(m_parents, {})) {
        EraseLast(parent->m_elements, this);
        parent->OnChangedChildren();
    }
}

} // namespace ovbase
