/*
 * Sweeps a section outline, given in u and v, along the member's axis to get its bounds, weight
 * and surface. The outline and its fans come from GetUVLoop and GetUVTriangleFan, and GetSurface
 * rebuilds the cached surface when it is no longer valid.
 */
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "primitives/Boxes.h"
#include "primitives/Patches.h"
#include "primitives/Tree.h"

#include <utility>

namespace ovbase {
namespace {

constexpr double kSteelKilogramsPerCubicMillimetre = 7.85e-6;

} // namespace

bool OvmPrimitiveElementSteelData::UpdateRoughMMBox() const {
    const OvbBox section =
        BoxOfRectangle(GetRefPoint(), m_dirU * (GetSectionWidth() * 0.5), m_dirV * (GetSectionHeight() * 0.5));
    return StoreRoughMMBox(Sweep(section, GetAxis()));
}

double OvmPrimitiveElementSteelData::GetWeight() const {
    return GetVolume() * kSteelKilogramsPerCubicMillimetre;
}

OvmPrimitiveElementSteelData::UVPoint OvmPrimitiveElementSteelData::GetCardinalPointUV() const {
    if (m_cardinalPointType < CARDINAL_BOTTOM_LEFT || m_cardinalPointType > CARDINAL_TOP_RIGHT)
        return {0, 0};
    // Cardinal points are numbered row by row from the bottom left, three to a row: cell 5 is
    // column 2, row 1, so the offset is half the width and 0. A half-turn shape counts from the
    // opposite corner.
    const int cell =
        IsHalfTurnShape() ? CARDINAL_TOP_RIGHT - m_cardinalPointType : m_cardinalPointType - CARDINAL_BOTTOM_LEFT;
    constexpr float kOffsets[] = {-0.5F, 0, 0.5F};
    return {kOffsets[cell % 3] * GetSectionWidth(), kOffsets[cell / 3] * GetSectionHeight()};
}

const OvmDrawPatchList& OvmPrimitiveElementSteelData::GetSurface() const {
    if (!IsValidVertexNormal())
        UpdatePointAndNormalArray();
    return m_surface;
}

void OvmPrimitiveElementSteelData::UpdatePointAndNormalArray() const {
    UVLoops loops;
    UVLoops fans;
    GetUVLoop(loops);
    GetUVTriangleFan(fans);
    const OvbVector3 axis = GetAxis();

    m_surface = {};
    for (const UVLoop& loop : loops) {
        for (std::size_t i = 0; i < loop.size(); ++i) {
            const OvbCoord3 from = GetSectionPoint(loop[i]);
            const OvbCoord3 to = GetSectionPoint(loop[(i + 1) % loop.size()]);
            // Points outwards for a loop that runs counter-clockwise about the axis; a hole
            // running the other way gets normals that point into the hole.
            const Float3 normal(((to - from) * axis).Normalize());
            AddPatch(m_surface,
                     MakeFlatPatch(normal, {Float3(from), Float3(to), Float3(to + axis), Float3(from + axis)}));
        }
    }

    const Float3 forward(OvbVector3(axis).Normalize());
    for (const bool atEnd : {false, true}) {
        for (const UVLoop& fan : fans) {
            OvmDrawPatch cap = ReservePatch(fan.size());
            for (std::size_t i = 0; i < fan.size(); ++i) {
                if (atEnd)
                    AddVertex(cap, Float3(GetSectionPoint(fan[i]) + axis), forward);
                else
                    AddVertex(cap, Float3(GetSectionPoint(fan[(fan.size() - i) % fan.size()])), -forward);
            }
            AddPatch(m_surface, std::move(cap));
        }
    }
    OnTessellated();
}

const OvmPrimitiveElementDataMap& OvmPrimitiveElementSteel::GetMapIDToElementData() const {
    if (const OvmPrimitiveModel* model = FindModel())
        return model->GetMapIdToSteelElementData();
    LogError("the steel member is in no model's tree");
    return NoElements();
}

} // namespace ovbase
