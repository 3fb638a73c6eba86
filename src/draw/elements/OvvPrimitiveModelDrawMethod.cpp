/*
 * Sets how primitives are coloured and when they are drawn with detail textures, then hands each
 * drawing request to a short-lived PrimitiveDrawer. The detail level is held in two static
 * thresholds shared by all instances. PrepareDrawing takes them over into an instance's own
 * thresholds, which ReduceDetailTextureObject raises and IncreaceDetailTextureObject lowers again
 * step by step. The draw entry points only pack their arguments into a PrimitiveDrawCall, so they
 * differ in what they fix or leave out. A changed detail level therefore reaches the getters only
 * after the next PrepareDrawing.
 */
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"

#include "draw/elements/PrimitiveDrawer.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace ovbase {
namespace {

// Thresholds are screen areas in pixels, as the comparison with viewport areas in
// ReduceDetailTextureObject shows: 1024 is a square of 32 by 32, and pipes need twice that area.
constexpr double kDefaultPlaneThreshold = 1024.0;
constexpr double kDefaultPipeThreshold = 2048.0;
/// A threshold that no screen area reaches.
constexpr double kNeverThreshold = 2147483647.0;
// At this level the exponent in SetTextureDetailLevel is 0, so the factor is 1 and the two
// defaults apply unchanged.
constexpr int kDefaultDetailLevel = 50;
/// Each level away from the default scales the thresholds by 1.5 to the power 0.4.
constexpr double kDetailLevelBase = 1.5;
constexpr double kDetailLevelExponent = 0.4;
// The two factors are not exact inverses: 1.1 times 0.9 is 0.99, so one lowering step slightly
// more than undoes one raising step. IncreaceDetailTextureObject therefore needs its floor.
constexpr double kReduceFactor = 1.1;
constexpr double kIncreaseFactor = 0.9;

// Bridges the array form used inside this file and the three separate references of the public
// getters.
void SetRgb(const Rgb& colour, float& r, float& g, float& b) {
    r = colour[0];
    g = colour[1];
    b = colour[2];
}

/// The key of a duct's standard colour: its width and height.
template <class Data>
Rgb DuctStandardColor(const Data& data) {
    Rgb colour{};
    OvvDrawMethodManager::Float2ToRGB(data.GetW(), data.GetH(), colour[0], colour[1], colour[2]);
    return colour;
}

// The key is a radius in all uses here, so pipe parts with the same radius get the same standard
// colour and match each other.
Rgb PipeStandardColor(float key) {
    Rgb colour{};
    OvvDrawMethodManager::FloatToRGB(key, colour[0], colour[1], colour[2]);
    return colour;
}

} // namespace

// Shared by all instances and changed only through SetTextureDetailLevel here. An instance
// compares them with its own copies in PrepareDrawing to notice a change.
double OvvPrimitiveModelDrawMethod::s_dMinBoundaryAreaForPlaneDetailTexture = kDefaultPlaneThreshold;
double OvvPrimitiveModelDrawMethod::s_dMinBoundaryAreaForPipeDetailTexture = kDefaultPipeThreshold;

// The working and the fixed thresholds both start from the current statics, so the first
// PrepareDrawing finds no difference unless the detail level was changed in between. The base
// class registers the object with the texture manager before these members are set.
OvvPrimitiveModelDrawMethod::OvvPrimitiveModelDrawMethod(OvvDrawMethodManager* manager,
                                                         OvvTextureManager* textureManager)
    : OvvTextureDrawMethodInterface(textureManager),
      m_manager(manager),
      m_planeThreshold(s_dMinBoundaryAreaForPlaneDetailTexture),
      m_pipeThreshold(s_dMinBoundaryAreaForPipeDetailTexture),
      m_fixedPlaneThreshold(s_dMinBoundaryAreaForPlaneDetailTexture),
      m_fixedPipeThreshold(s_dMinBoundaryAreaForPipeDetailTexture) {}

// A null pointer leaves the colour as it is. Otherwise the caller's buffer must hold at least as
// many bytes as the member array, since the size copied comes from the member.
void OvvPrimitiveModelDrawMethod::SetStraightElementAxisColor(const unsigned char* rgba) {
    if (rgba)
        std::memcpy(m_straightAxisColor, rgba, sizeof m_straightAxisColor);
}

// With a null pointer nothing is written; otherwise the buffer must have room for the whole member
// array.
void OvvPrimitiveModelDrawMethod::GetStraightElementAxisColor(unsigned char* rgba) const {
    if (rgba)
        std::memcpy(rgba, m_straightAxisColor, sizeof m_straightAxisColor);
}

void OvvPrimitiveModelDrawMethod::SetOtherElementAxisColor(const unsigned char* rgba) {
    if (rgba)
        std::memcpy(m_otherAxisColor, rgba, sizeof m_otherAxisColor);
}

void OvvPrimitiveModelDrawMethod::GetOtherElementAxisColor(unsigned char* rgba) const {
    if (rgba)
        std::memcpy(rgba, m_otherAxisColor, sizeof m_otherAxisColor);
}

// Colours of the kinds

void OvvPrimitiveModelDrawMethod::GetPrimitiveElementPlaneColor(float& r, float& g, float& b) {
    SetRgb({0.5f, 0.7f, 0.7f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementPipeColor(float& r, float& g, float& b) {
    SetRgb({0.0f, 0.4f, 1.0f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementPipeConnectPartColor(float& r, float& g, float& b) {
    SetRgb({0.0f, 0.2f, 1.0f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementPipeComplementColor(float& r, float& g, float& b) {
    SetRgb({0.0f, 0.0f, 0.4f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementSteelColor(float& r, float& g, float& b) {
    SetRgb({0.3f, 0.4f, 0.5f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementSteelSelectedColor(float& r, float& g, float& b) {
    SetRgb({1.0f, 0.0f, 0.0f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementSteelAmbientSelectedColor(float& r, float& g, float& b) {
    SetRgb({0.5f, 0.0f, 0.0f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementSteelSpecularSelectedColor(float& r, float& g, float& b) {
    SetRgb({0.5f, 0.0f, 0.0f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementDuctColor(float& r, float& g, float& b) {
    SetRgb({0.6f, 0.6f, 0.4f}, r, g, b);
}
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementDuctConnectPartColor(float& r, float& g, float& b) {
    SetRgb({0.6f, 0.6f, 0.2f}, r, g, b);
}

// Derives a colour from the size of the element, so that parts of equal size look alike. The
// static casts rely on GetType naming the real class of the data; a mismatch would be undefined
// behaviour.
void OvvPrimitiveModelDrawMethod::GetPrimitiveElementDisplayStandardColor(const OvmPrimitiveElementData& data, float& r,
                                                                          float& g, float& b) {
    // White is the result for an element without a standard name and for the kinds that the switch
    // leaves to its default.
    Rgb colour{1, 1, 1};
    if (!data.GetStandardName().empty()) {
        using enum OvmPrimitiveElementData::ElementType;
        switch (data.GetType()) {
        case PRIMITIVE_CYLINDER:
            colour = PipeStandardColor(static_cast<const OvmPrimitiveElementCylinderData&>(data).GetRadius());
            break;
        case PRIMITIVE_FLANGE:
            colour = PipeStandardColor(static_cast<const OvmPrimitiveElementFlangeData&>(data).GetRadiusRef());
            break;
        case PRIMITIVE_ELBOW:
            colour = PipeStandardColor(static_cast<const OvmPrimitiveElementElbowData&>(data).GetRadius());
            break;
        case PRIMITIVE_TEE:
            colour = PipeStandardColor(static_cast<const OvmPrimitiveElementTeeData&>(data).GetRadius1());
            break;
        // A reducer has two ends of different size; its first radius alone decides the colour, as
        // for a tee.
        case PRIMITIVE_REDUCER:
            colour = PipeStandardColor(static_cast<const OvmPrimitiveElementReducerData&>(data).GetRadius1());
            break;
        case PRIMITIVE_VALVE:
            colour = PipeStandardColor(static_cast<const OvmPrimitiveElementValveData&>(data).GetRadius());
            break;
        case PRIMITIVE_DUCT_STRAIGHT:
            colour = DuctStandardColor(static_cast<const OvmPrimitiveElementDuctStraightData&>(data));
            break;
        case PRIMITIVE_DUCT_ELBOW:
            colour = DuctStandardColor(static_cast<const OvmPrimitiveElementDuctElbowData&>(data));
            break;
        case PRIMITIVE_DUCT_SCURVE:
            colour = DuctStandardColor(static_cast<const OvmPrimitiveElementDuctScurveData&>(data));
            break;
        case PRIMITIVE_DUCT_HOPPER: {
            const auto& hopper = static_cast<const OvmPrimitiveElementDuctHopperData&>(data);
            // The end with the longer width vector supplies both width and height, so the key
            // describes one real cross-section and not a mix of two. With widths 3 and 5 the
            // second end is used, together with its own height even if that is the smaller one.
            // Equal widths also choose the second end.
            const bool firstWider = hopper.GetVecW1().Length() > hopper.GetVecW2().Length();
            const OvbVector3& w = firstWider ? hopper.GetVecW1() : hopper.GetVecW2();
            const OvbVector3& h = firstWider ? hopper.GetVecH1() : hopper.GetVecH2();
            OvvDrawMethodManager::Float2ToRGB(static_cast<float>(w.Length()), static_cast<float>(h.Length()), colour[0],
                                              colour[1], colour[2]);
            break;
        }
        default: // Planes, boxes, steel and duct connections have no standard colour of their own.
            break;
        }
    }
    SetRgb(colour, r, g, b);
}

// Detail textures

void OvvPrimitiveModelDrawMethod::SetTextureDetailLevel(int level) {
    // Zero and negative levels switch detail textures off by a threshold out of reach, which
    // avoids a separate flag.
    if (level <= 0) {
        s_dMinBoundaryAreaForPlaneDetailTexture = s_dMinBoundaryAreaForPipeDetailTexture = kNeverThreshold;
        return;
    }
    // From 100 on, one pixel of screen area is enough.
    if (level >= 100) {
        s_dMinBoundaryAreaForPlaneDetailTexture = s_dMinBoundaryAreaForPipeDetailTexture = 1.0;
        return;
    }
    // Level 55 gives 1.5 to the power -2, about 0.444, so planes need about 455 pixels and pipes
    // about 910. Level 45 gives 2.25, hence 2304 and 4608.
    const double factor = std::pow(kDetailLevelBase, (kDefaultDetailLevel - level) * kDetailLevelExponent);
    // Near level 100 the product falls below one pixel: level 99 gives about 0.36 for planes,
    // which is raised to 1. Both ends of the scale thus join without the threshold passing the
    // value used for 100.
    s_dMinBoundaryAreaForPlaneDetailTexture = std::max(1.0, kDefaultPlaneThreshold * factor);
    s_dMinBoundaryAreaForPipeDetailTexture = std::max(1.0, kDefaultPipeThreshold * factor);
}

// Printing and complete drawing use the fixed threshold, which follows the detail level alone.
// Otherwise the working threshold applies, which may have been raised to use fewer detail
// textures, so that output on paper does not depend on that adjustment.
double OvvPrimitiveModelDrawMethod::GetBoundaryAreaForDetailTextureForPlane() const {
    return m_printing || m_completeDraw ? m_fixedPlaneThreshold : m_planeThreshold;
}

double OvvPrimitiveModelDrawMethod::GetBoundaryAreaForDetailTextureForPipe() const {
    return m_printing || m_completeDraw ? m_fixedPipeThreshold : m_pipeThreshold;
}

// To be called before a frame is drawn: it advances the frame stamp and takes over a changed
// detail level.
void OvvPrimitiveModelDrawMethod::PrepareDrawing() {
    ++m_frameStamp;
    const double planeStatic = s_dMinBoundaryAreaForPlaneDetailTexture;
    const double pipeStatic = s_dMinBoundaryAreaForPipeDetailTexture;
    // With an unchanged level the working thresholds are left alone; resetting them each frame
    // would discard the steps made by ReduceDetailTextureObject and IncreaceDetailTextureObject.
    if (planeStatic == m_fixedPlaneThreshold && pipeStatic == m_fixedPipeThreshold)
        return;
    m_fixedPlaneThreshold = planeStatic;
    m_fixedPipeThreshold = pipeStatic;
    // A coarser level takes effect at once, while a finer one is held back here. With a working
    // threshold of 1500, a new static value of 2304 gives 2304, but a new value of 455 leaves
    // 1500.
    m_planeThreshold = std::max(m_planeThreshold, planeStatic);
    m_pipeThreshold = std::max(m_pipeThreshold, pipeStatic);
    // Only with enough free GPU memory does the working threshold jump straight to the finer
    // level. Otherwise it comes down gradually through IncreaceDetailTextureObject, which avoids a
    // sudden rush of detail textures.
    if (m_manager && m_manager->GetTextureManager().IsExistEnoughFreeGPUMemory()) {
        m_planeThreshold = planeStatic;
        m_pipeThreshold = pipeStatic;
    }
}

// Raises both working thresholds by a tenth, so fewer elements qualify for detail textures; 1024
// becomes 1126.4. The fixed thresholds stay, so printing and complete drawing are not affected.
void OvvPrimitiveModelDrawMethod::ReduceDetailTextureObject() {
    // Without a manager no views are known, and the thresholds can grow practically without limit.
    double cap = std::numeric_limits<double>::max();
    if (m_manager) {
        // The cap starts at the plane threshold of the detail level and grows to the area of the
        // largest viewport, for example 2073600 for 1920 by 1080. Raising a threshold far beyond
        // that would gain little and would take many lowering steps to undo.
        cap = s_dMinBoundaryAreaForPlaneDetailTexture;
        for (const OvvDrawMethodManagerViewInfo& view : m_manager->GetAllViewInfo()) {
            // The absolute value keeps the area positive whichever way the viewport's edges are
            // ordered.
            const double width = std::abs(view.GetViewportRight() - view.GetViewportLeft());
            const double height = std::abs(view.GetViewportBottom() - view.GetViewportTop());
            cap = std::max(cap, width * height);
        }
    }
    m_planeThreshold = std::min(m_planeThreshold * kReduceFactor, cap);
    m_pipeThreshold = std::min(m_pipeThreshold * kReduceFactor, cap);
}

// Lowers both working thresholds by a tenth, but not below the detail level, and tells whether
// either could still move. False means that both were held at their floor, so calling again brings
// no more detail.
bool OvvPrimitiveModelDrawMethod::IncreaceDetailTextureObject() {
    bool grew = false;
    // A threshold of 2000 becomes 1800 and counts as a change. One of 1126.4 would become 1013.76,
    // is set to the floor of 1024 and does not count, although it did drop a little.
    const auto lower = [&grew](double& threshold, double floor) {
        threshold *= kIncreaseFactor;
        if (threshold < floor)
            threshold = floor;
        else
            grew = true;
    };
    // Both calls must run, so their results are gathered in the captured flag and not joined by a
    // short-circuiting operator.
    lower(m_planeThreshold, s_dMinBoundaryAreaForPlaneDetailTexture);
    lower(m_pipeThreshold, s_dMinBoundaryAreaForPipeDetailTexture);
    return grew;
}

// Drawing

void OvvPrimitiveModelDrawMethod::Dispatch(const OvmPrimitiveElementData& data, const PrimitiveDrawCall& call) {
    PrimitiveDrawer(*this, call).Draw(data);
}

// The entry point for an element of any kind; PrimitiveDrawer chooses the drawing by the data. The
// matrices are passed on as pointers to the caller's objects, which is enough because the call
// object lives only for this statement.
void OvvPrimitiveModelDrawMethod::DrawPrimitiveElement(const OvmPrimitiveElementData& data, bool pick, bool selected,
                                                       const OvbMatrix4& modelView, const OvbVector3& viewDirection,
                                                       bool relative, const OvbMatrix4& viewModelView,
                                                       OvvTextureList* textureList, bool detail, double screenArea,
                                                       const CustomColorSetter* customColorSetter, float alpha,
                                                       bool transparent) {
    Dispatch(data, {pick, selected, &modelView, viewDirection, relative, &viewModelView, textureList, detail,
                    screenArea, customColorSetter, alpha, transparent});
}

// Unlike the other entry points, this one takes a tile and passes it as the last field of the
// call; elsewhere that field keeps its default.
void OvvPrimitiveModelDrawMethod::DrawPrimitiveElementPlane(
    const OvmPrimitiveElementPlaneData& data, std::pair<int, int> tile, bool pick, bool selected,
    const OvbMatrix4& modelView, const OvbVector3& viewDirection, bool relative, const OvbMatrix4& viewModelView,
    OvvTextureList* textureList, bool detail, double screenArea, const CustomColorSetter* customColorSetter,
    float alpha, bool transparent) {
    // The fields are filled by position, so this order must stay the same as the declaration of
    // PrimitiveDrawCall. Neighbouring flags of the same type could be swapped without an error
    // from the compiler.
    const PrimitiveDrawCall call{pick,           selected,    &modelView, viewDirection, relative,
                                 &viewModelView, textureList, detail,     screenArea,    customColorSetter,
                                 alpha,          transparent, tile};
    // DrawPlane is called directly and not through Draw, so visibility is tested here and a hidden
    // plane draws nothing.
    if (data.IsShow())
        PrimitiveDrawer(*this, call).DrawPlane(data);
}

// For kinds whose caller decides about detail textures: the detail flag and the screen area are
// passed through unchanged.
#define OVV_DEFINE_DRAW_WITH_DETAIL(Name, Data, Drawer)                                                                \
    void OvvPrimitiveModelDrawMethod::Name(                                                                            \
        const Data& data, bool pick, bool selected, const OvbMatrix4& modelView, const OvbVector3& viewDirection,      \
        bool relative, const OvbMatrix4& viewModelView, OvvTextureList* textureList, bool detail, double screenArea,   \
        const CustomColorSetter* customColorSetter, float alpha, bool transparent) {                                   \
        const PrimitiveDrawCall call{pick,        selected, &modelView, viewDirection,     relative, &viewModelView,   \
                                     textureList, detail,   screenArea, customColorSetter, alpha,    transparent};     \
        PrimitiveDrawer(*this, call).Drawer(data);                                                                     \
    }
// For kinds that take a texture list but no detail choice: detail is fixed to false and the screen
// area to 0.
#define OVV_DEFINE_DRAW_PIPING(Name, Data, Drawer)                                                                     \
    void OvvPrimitiveModelDrawMethod::Name(                                                                            \
        const Data& data, bool pick, bool selected, const OvbMatrix4& modelView, const OvbVector3& viewDirection,      \
        bool relative, const OvbMatrix4& viewModelView, OvvTextureList* textureList,                                   \
        const CustomColorSetter* customColorSetter, float alpha, bool transparent) {                                   \
        const PrimitiveDrawCall call{pick,        selected, &modelView, viewDirection,     relative, &viewModelView,   \
                                     textureList, false,    0,          customColorSetter, alpha,    transparent};     \
        PrimitiveDrawer(*this, call).Drawer(data);                                                                     \
    }
// For kinds drawn without textures and without a separate view matrix: the list is null, relative
// is false, and the model-view matrix serves in both places.
#define OVV_DEFINE_DRAW_IN_MODEL(Name, Data, Drawer)                                                                   \
    void OvvPrimitiveModelDrawMethod::Name(                                                                            \
        const Data& data, bool pick, bool selected, const OvbMatrix4& modelView, const OvbVector3& viewDirection,      \
        const CustomColorSetter* customColorSetter, float alpha, bool transparent) {                                   \
        const PrimitiveDrawCall call{pick,    selected, &modelView, viewDirection,     false, &modelView,              \
                                     nullptr, false,    0,          customColorSetter, alpha, transparent};            \
        PrimitiveDrawer(*this, call).Drawer(data);                                                                     \
    }

// The macro chosen fixes the signature, which must match the declaration in the header. Moving a
// kind to another macro changes its public parameters as well as its drawing.
OVV_DEFINE_DRAW_WITH_DETAIL(DrawPrimitiveElementCylinder, OvmPrimitiveElementCylinderData, DrawCylinder)
OVV_DEFINE_DRAW_WITH_DETAIL(DrawPrimitiveElementElbow, OvmPrimitiveElementElbowData, DrawElbow)
OVV_DEFINE_DRAW_PIPING(DrawPrimitiveElementFlange, OvmPrimitiveElementFlangeData, DrawFlange)
OVV_DEFINE_DRAW_PIPING(DrawPrimitiveElementTee, OvmPrimitiveElementTeeData, DrawTee)
OVV_DEFINE_DRAW_PIPING(DrawPrimitiveElementBox, OvmPrimitiveElementBoxData, DrawBox)
OVV_DEFINE_DRAW_PIPING(DrawPrimitiveElementReducer, OvmPrimitiveElementReducerData, DrawReducer)
OVV_DEFINE_DRAW_PIPING(DrawPrimitiveElementValve, OvmPrimitiveElementValveData, DrawValve)
OVV_DEFINE_DRAW_IN_MODEL(DrawPrimitiveElementSteel, OvmPrimitiveElementSteelData, DrawSteel)
OVV_DEFINE_DRAW_IN_MODEL(DrawPrimitiveElementDuctStraight, OvmPrimitiveElementDuctStraightData, DrawDuctStraight)
OVV_DEFINE_DRAW_IN_MODEL(DrawPrimitiveElementDuctElbow, OvmPrimitiveElementDuctElbowData, DrawDuctElbow)
OVV_DEFINE_DRAW_IN_MODEL(DrawPrimitiveElementDuctHopper, OvmPrimitiveElementDuctHopperData, DrawDuctHopper)
OVV_DEFINE_DRAW_IN_MODEL(DrawPrimitiveElementDuctScurve, OvmPrimitiveElementDuctScurveData, DrawDuctScurve)
OVV_DEFINE_DRAW_IN_MODEL(DrawPrimitiveElementDuctConnection, OvmPrimitiveElementDuctConnectionData, DrawDuctConnection)

} // namespace ovbase
