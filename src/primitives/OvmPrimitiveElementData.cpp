/*
 * Holds what drawing data needs whatever the element's shape: ids packed into colours, a cached
 * bounding box and the way to the owning element. Group and model queries go to m_owner, which may
 * be null; CheckOwner then reports the lack and the caller gets a neutral answer. Change notices
 * take the same way up but are dropped silently without an owner.
 */
#include "ovbase/primitives/OvmPrimitiveElementData.h"

#include "ovbase/foundation/OvuLog.h"
#include "primitives/Boxes.h"
#include "primitives/Colors.h"
#include "primitives/Tree.h"

namespace ovbase {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

} // namespace

OvmPrimitiveElementData::~OvmPrimitiveElementData() = default;

bool OvmPrimitiveElementData::ConvertIDtoRGB(std::int32_t id, unsigned char& red, unsigned char& green,
                                             unsigned char& blue) {
    // Negative ids wrap to values far above 0xFFFFFF, so one comparison refuses them together with
    // ids that need more than three bytes.
    if (static_cast<std::uint32_t>(id) > kWhite)
        return false;
    red = static_cast<unsigned char>(id >> 16);
    green = static_cast<unsigned char>(id >> 8);
    blue = static_cast<unsigned char>(id);
    return true;
}

bool OvmPrimitiveElementData::ConvertRGBtoID(unsigned char red, unsigned char green, unsigned char blue,
                                             std::int32_t& id) {
    // The bytes are widened to int before the shift, so 1, 2, 3 pack to 65536 + 512 + 3 = 66051.
    // White stands for no id and leaves `id` as it was.
    const std::int32_t packed = red << 16 | green << 8 | blue;
    if (packed == kWhite)
        return false;
    id = packed;
    return true;
}

// Data without an owner depends on its own flag alone.
bool OvmPrimitiveElementData::IsVisibleElement() const {
    return m_show && (!m_owner || m_owner->IsShowBelongingGroup());
}

bool OvmPrimitiveElementData::GetRoughMMBox(double box[2][3]) const {
    // The box is worked out on demand. A failed update leaves the flag set, so the next call tries
    // again instead of handing out an outdated box.
    if (m_dirtyMMBox && !UpdateRoughMMBox())
        return false;
    m_dirtyMMBox = false;
    return ToRows(ToBox(m_roughBox), box);
}

// Answers true so that an UpdateRoughMMBox() can end with this call.
bool OvmPrimitiveElementData::StoreRoughMMBox(const OvbBox& box) const {
    ToRows(box, m_roughBox);
    return true;
}

void OvmPrimitiveElementData::SetTextureImageID(std::int32_t id) {
    m_textureImageID = id;
    OnChangedTextureColor();
}

bool OvmPrimitiveElementData::CheckOwner() const {
    return m_owner || Fail("the data belongs to no element");
}

int OvmPrimitiveElementData::GetNumElementOfBelongingGroup() const {
    return CheckOwner() ? m_owner->GetNumElementOfBelongingGroup() : 0;
}

bool OvmPrimitiveElementData::IsSetGroupColor() const {
    return CheckOwner() && m_owner->IsSetGroupColor();
}

bool OvmPrimitiveElementData::GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const {
    return CheckOwner() && m_owner->GetGroupColor(red, green, blue);
}

bool OvmPrimitiveElementData::GetGroupColor(float& red, float& green, float& blue) const {
    ByteColor color{};
    // The floats are written only if the byte version succeeded.
    return GetGroupColor(color[0], color[1], color[2]) && CopyColor(color, red, green, blue);
}

const OvmPrimitiveElementDataMap& OvmPrimitiveElementData::GetMapIDToElementData() const {
    return CheckOwner() ? m_owner->GetMapIDToElementData() : NoElements();
}

std::uint32_t OvmPrimitiveElementData::GetTextureModeDrawingColorInvalidateTime() const {
    return CheckOwner() ? m_owner->GetTextureModeDrawingColorInvalidateTime() : 0;
}

bool OvmPrimitiveElementData::IsAssembledPlanes() const {
    return CheckOwner() && m_owner->IsAssembledPlanes();
}

bool OvmPrimitiveElementData::GetPipingGroupSize(int& count, float& minSize, float& maxSize) const {
    return CheckOwner() && m_owner->GetPipingGroupSize(count, minSize, maxSize);
}

void OvmPrimitiveElementData::OnChangedShape() {
    // Set before the owner is told, so that a box asked for during the notice is already worked
    // out anew.
    m_dirtyMMBox = true;
    if (m_owner)
        m_owner->OnChangedPrimitiveElementShape();
}

void OvmPrimitiveElementData::OnChangedDetailTextureShape() const {
    if (m_owner)
        m_owner->OnChangedPrimitiveElementDetailTextureShape();
}

void OvmPrimitiveElementData::OnChangedTextureColor() {
    if (m_owner)
        m_owner->OnChangedPrimitiveElementTextureColor();
}

} // namespace ovbase
