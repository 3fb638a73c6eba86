#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "platform/Clock.h"
#include "primitives/Junction.h"

#include <algorithm>

namespace ovbase {
namespace {

/// A search that found no colour is repeated when it ran later than this after the last change of a texture.
constexpr std::uint32_t kRetryAfterMs = 1000;
/// Guards against the wrap of the tick.
constexpr std::uint32_t kKeepColorMs = 86'400'000;

/// Sample 0 is the colour of a texture's first row, at a cylinder's start; sample 1 that of its last row.
bool GetSampleColor(const OvvTextureList& list, std::int32_t texture, int sample, float color[3]) {
    return list.GetTextureSampleColor(static_cast<std::uint64_t>(texture),
                                      static_cast<OvvTextureList::TextureSampleColorIndex>(sample), color);
}

} // namespace

bool OvmPrimitiveElementPipingConnectionData::GetTextureModeDrawingColor(const OvvTextureList* list,
                                                                         float color[3]) const {
    if (!list || !color)
        return false;
    if (IsTextureModeColorStale()) {
        m_color = FindNeighbourColor(*list);
        m_colorTime = platform::Tick();
    }
    if (m_color)
        std::ranges::copy(*m_color, color);
    return m_color.has_value();
}

bool OvmPrimitiveElementPipingConnectionData::IsTextureModeColorStale() const {
    const std::uint32_t changed = GetTextureModeDrawingColorInvalidateTime();
    return m_colorTime < changed || m_colorTime - changed > (m_color ? kKeepColorMs : kRetryAfterMs);
}

std::optional<OvmPrimitiveElementPipingConnectionData::Color>
OvmPrimitiveElementPipingConnectionData::FindNeighbourColor(const OvvTextureList& list) const {
    std::vector<std::int32_t> ids;
    GetConnectionElementID(ids);
    std::optional<Color> farEdgeColor;
    for (const std::int32_t id : ids) {
        const OvmPrimitiveElementData* neighbour = FindNeighbour(*this, id);
        if (!neighbour || neighbour->GetTextureImageID() < 0)
            continue;
        const auto* cylinder = dynamic_cast<const OvmPrimitiveElementCylinderData*>(neighbour);
        const int nearEdge = cylinder && cylinder->GetConnection2() == GetElementID() ? 1 : 0;
        Color color{};
        if (GetSampleColor(list, neighbour->GetTextureImageID(), nearEdge, color.data()))
            return color;
        if (GetSampleColor(list, neighbour->GetTextureImageID(), 1 - nearEdge, color.data()))
            farEdgeColor = color;
    }
    return farEdgeColor;
}

} // namespace ovbase
