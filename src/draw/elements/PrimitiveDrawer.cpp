/*
 * Draws one building or plant element at a time with fixed-function OpenGL, using the settings of
 * a draw method and the state of one draw call. Draw picks the routine by element kind; a routine
 * has the element rebuild its vertex arrays, sets a pick colour or a material, and sends the
 * arrays out. Planes, pipe parts, steel and ducts each follow their own display-type setting. The
 * arrays live in the element, so they must be recalculated before they are read. GL state changed
 * for textures, lighting or stippling is put back by scope objects, which also covers early
 * returns.
 */
#include "draw/elements/PrimitiveDrawer.h"

#include "foundation/ScopeExit.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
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
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"
#include "ovbase/primitives/OvuPrimitiveFuncs.h"

#include <optional>

namespace ovbase {
namespace {

using Hook = OvvPrimitiveModelDrawMethod::CustomColorSetter;
// Data is deduced from both the getter and the element passed beside it, so pairing an element
// with the getter of another kind does not compile.
template <class Data>
using HookGetter = bool (Hook::*)(const Data&, float*, float*, float*, bool&, float*, float*, float*) const;
using enum OvmPrimitiveElementData::ElementType;

/// Segments of a circle and steps along a bend, as the tessellation expects them.
constexpr int kCircleSegments = 36;
// Used only for elbows and S-curves, which bend along their length; the other kinds take the
// circle count alone or no count.
constexpr int kBendSteps = 18;
constexpr float kOutlineGrey = 0.2f;
// Passed as both factor and units of glPolygonOffset. Negative values pull the fill towards the
// viewer, so a selected plane wins the depth test against faces lying in the same place.
constexpr GLfloat kSelectedPlaneOffset = -3;
/// The display-type values that every family shares.
constexpr int kGroupColor = 1;
constexpr int kStandardColor = 2;

// The alpha of 1 is only a start value: WithAlpha replaces it with the alpha of the call on a
// copy.
const PrimitiveMaterial kPlaneSelected = PrimitiveMaterial::Uniform({0.8f, 0.4f, 0}, {0.4f, 0.2f, 0}, 1);
const Rgb kWhite{1, 1, 1};

// Callers that want something other than black for an element without a group test IsSetGroupColor
// first, as planes and steel do; the pipe and duct routines call this directly.
Rgb GroupColorOf(const OvmPrimitiveElementData& data) {
    float r = 0;
    float g = 0;
    float b = 0;
    if (!data.GetGroupColor(r, g, b))
        return {}; // In no group, or without an owner (which is logged): black.
    return {r, g, b};
}

/// The standard colour of rule and key for each kind; ambient and specular are half of it, or white for no standard.
PrimitiveMaterial StandardMaterial(const OvmPrimitiveElementData& data, float alpha) {
    if (data.GetStandardName().empty())
        return PrimitiveMaterial::Uniform(kWhite, kWhite, alpha);
    // For boxes and duct connections the name only decides between white and one fixed colour,
    // since the conversion gets constant zeros. For the other kinds the colour is looked up from
    // the element itself.
    Rgb colour{};
    if (data.GetType() == PRIMITIVE_BOX)
        OvvDrawMethodManager::FloatToRGB(0, colour[0], colour[1], colour[2]);
    else if (data.GetType() == PRIMITIVE_DUCT_CONNECTION)
        OvvDrawMethodManager::Float2ToRGB(0, 0, colour[0], colour[1], colour[2]);
    else
        OvvPrimitiveModelDrawMethod::GetPrimitiveElementDisplayStandardColor(data, colour[0], colour[1], colour[2]);
    return PrimitiveMaterial::Halved(colour, alpha);
}

/// The host's colours, when its getter for the kind answers.
template <class Data>
std::optional<PrimitiveMaterial> AskHook(const Hook* hook, HookGetter<Data> getter, const Data& data, float alpha) {
    // An empty result means the caller goes on to its own colours, so a missing hook and a hook
    // that declines are treated alike.
    if (!hook)
        return std::nullopt;
    PrimitiveMaterial material;
    // Every slot starts as black with the alpha of the call, so a hook that writes only red, green
    // and blue still gets the right transparency.
    for (auto* side : {&material.front, &material.back}) {
        for (auto& slot : *side)
            slot = {0, 0, 0, alpha};
    }
    bool separateBack = false;
    auto& f = material.front;
    auto& b = material.back;
    if (!(hook->*getter)(data, f[0].data(), f[1].data(), f[2].data(), separateBack, b[0].data(), b[1].data(),
                         b[2].data()))
        return std::nullopt;
    // Unless the hook raises the flag, the front is copied over the back, and anything it wrote to
    // the back is lost. A hook that sets just a red front therefore gets red on both faces.
    if (!separateBack)
        material.back = material.front;
    return material;
}

// The white front leaves the texture's own colours unchanged when they are multiplied with the lit
// surface, while the back is dimmed to a grey of the given brightness.
PrimitiveMaterial TextureMaterial(float brightness, float alpha) {
    PrimitiveMaterial material = PrimitiveMaterial::Uniform(kWhite, kWhite, alpha);
    material.SetBack({brightness, brightness, brightness}, {brightness, brightness, brightness}, alpha);
    return material;
}

// The back is the same grey whatever the front colour is, so the inside of a duct can be told from
// its outside.
PrimitiveMaterial DuctMaterial(const Rgb& diffuse, const Rgb& others, float alpha) {
    PrimitiveMaterial material = PrimitiveMaterial::Uniform(diffuse, others, alpha);
    material.SetBack({0.7f, 0.7f, 0.7f}, {0.5f, 0.5f, 0.5f}, alpha);
    return material;
}

// Built once, at the first call, and shared afterwards. Callers pass it through WithAlpha, which
// works on a copy.
const PrimitiveMaterial& FittingNormal() {
    static const PrimitiveMaterial material = PrimitiveMaterial::Uniform({0, 0.2f, 1}, {0, 0.1f, 0.5f}, 1);
    return material;
}

// The material is taken by value, so shared constants stay as they are. The fourth component of
// each slot on both sides is overwritten.
PrimitiveMaterial WithAlpha(PrimitiveMaterial material, float alpha) {
    for (auto* side : {&material.front, &material.back}) {
        for (auto& slot : *side)
            slot[3] = alpha;
    }
    return material;
}

/// Binds a texture for drawing and puts the alpha test and culling back as they were.
class LC_TextureDrawState {
public:
    // The enable flags are read in the initialiser list and the remaining values first in the
    // body, because everything after that overwrites them. With cullBackFaces false, culling stays
    // as the caller had it.
    LC_TextureDrawState(GLuint texture, float alpha, GLint filter, bool cullBackFaces)
        : m_alphaTest(glIsEnabled(GL_ALPHA_TEST)), m_cull(glIsEnabled(GL_CULL_FACE)) {
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &m_alphaFunc);
        glGetFloatv(GL_ALPHA_TEST_REF, &m_alphaRef);
        glGetIntegerv(GL_CULL_FACE_MODE, &m_cullMode);
        glBindTexture(GL_TEXTURE_2D, texture);
        // The threshold follows the alpha of the draw. At alpha 0.6 it is 0.3, so a fully opaque
        // texel, blended to 0.6, passes and a transparent one is dropped; a fixed threshold could
        // discard a faint element entirely.
        glAlphaFunc(GL_GREATER, alpha * 0.5f);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_TEXTURE_2D);
        if (cullBackFaces) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
        }
        // The filters belong to the bound texture object, so they must be set after the bind, and
        // they stay with the texture afterwards. Neither caller's filter uses mipmaps, so a
        // texture with just its base level can be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    }
    LC_TextureDrawState(const LC_TextureDrawState&) = delete;
    LC_TextureDrawState& operator=(const LC_TextureDrawState&) = delete;
    // Texturing is switched off and the binding set to 0 whatever they were before; only the alpha
    // test and culling return to their earlier state. Code that needs a bound texture after this
    // scope must bind it again.
    ~LC_TextureDrawState() {
        glDisable(GL_TEXTURE_2D);
        if (!m_alphaTest)
            glDisable(GL_ALPHA_TEST);
        glAlphaFunc(static_cast<GLenum>(m_alphaFunc), m_alphaRef);
        if (!m_cull)
            glDisable(GL_CULL_FACE);
        glCullFace(static_cast<GLenum>(m_cullMode));
        glBindTexture(GL_TEXTURE_2D, 0);
    }

private:
    const bool m_alphaTest;
    const bool m_cull;
    // These start values are OpenGL's own defaults, so the destructor restores something valid
    // even if a query wrote nothing.
    GLint m_alphaFunc = GL_ALWAYS;
    GLfloat m_alphaRef = 0;
    GLint m_cullMode = GL_BACK;
};

/// Switches a capability off while it lives, and back on when it was on.
class Disabled {
public:
    // The old state is read in the initialiser list, before the body switches the capability off.
    // Scopes for different capabilities can be nested freely.
    explicit Disabled(GLenum capability) : m_capability(capability), m_wasOn(glIsEnabled(capability)) {
        glDisable(capability);
    }
    Disabled(const Disabled&) = delete;
    Disabled& operator=(const Disabled&) = delete;
    ~Disabled() {
        if (m_wasOn)
            glEnable(m_capability);
    }

private:
    const GLenum m_capability;
    const bool m_wasOn;
};

// Each array holds x, y, z triplets, so 12 floats make a strip of 4 points; a remainder of one or
// two floats is ignored.
void DrawLineStrips(const OvmDrawArrayList& lines) {
    for (const OvmDrawArray& line : lines)
        DrawLineStrip(static_cast<int>(line.size() / 3), line.data());
}

} // namespace

// The casts below are unchecked and trust GetType, so an element must report the kind that matches
// its class. Steel is tested first because IsSteelType decides it rather than a single case of the
// switch.
void PrimitiveDrawer::Draw(const OvmPrimitiveElementData& data) {
    if (!data.IsShow())
        return;
    const auto type = data.GetType();
    if (OvmPrimitiveElementData::IsSteelType(type)) {
        DrawSteel(static_cast<const OvmPrimitiveElementSteelData&>(data));
        return;
    }
    switch (type) {
    case PRIMITIVE_PLANE: {
        // The tile of -1, -1 marks a call for the whole plane. In texture mode with detail on,
        // DrawPlane then returns without drawing, so single tiles are drawn by calling DrawPlane
        // with a real column and row.
        PrimitiveDrawCall simple = m_call;
        simple.tile = {-1, -1};
        PrimitiveDrawer(m_method, simple).DrawPlane(static_cast<const OvmPrimitiveElementPlaneData&>(data));
        return;
    }
    case PRIMITIVE_CYLINDER: return DrawCylinder(static_cast<const OvmPrimitiveElementCylinderData&>(data));
    case PRIMITIVE_FLANGE: return DrawFlange(static_cast<const OvmPrimitiveElementFlangeData&>(data));
    case PRIMITIVE_ELBOW: return DrawElbow(static_cast<const OvmPrimitiveElementElbowData&>(data));
    case PRIMITIVE_TEE: return DrawTee(static_cast<const OvmPrimitiveElementTeeData&>(data));
    case PRIMITIVE_BOX: return DrawBox(static_cast<const OvmPrimitiveElementBoxData&>(data));
    case PRIMITIVE_REDUCER: return DrawReducer(static_cast<const OvmPrimitiveElementReducerData&>(data));
    case PRIMITIVE_VALVE: return DrawValve(static_cast<const OvmPrimitiveElementValveData&>(data));
    case PRIMITIVE_DUCT_STRAIGHT:
        return DrawDuctStraight(static_cast<const OvmPrimitiveElementDuctStraightData&>(data));
    case PRIMITIVE_DUCT_ELBOW: return DrawDuctElbow(static_cast<const OvmPrimitiveElementDuctElbowData&>(data));
    case PRIMITIVE_DUCT_HOPPER: return DrawDuctHopper(static_cast<const OvmPrimitiveElementDuctHopperData&>(data));
    case PRIMITIVE_DUCT_SCURVE: return DrawDuctScurve(static_cast<const OvmPrimitiveElementDuctScurveData&>(data));
    case PRIMITIVE_DUCT_CONNECTION:
        return DrawDuctConnection(static_cast<const OvmPrimitiveElementDuctConnectionData&>(data));
    default: return; // Not an element kind: nothing is drawn.
    }
}

// Without a manager the current width is left as it is.
void PrimitiveDrawer::SetLineWidth(LineWeight weight) const {
    if (m_method.m_manager)
        m_method.m_manager->SetLineWeightByTable(weight);
}

bool PrimitiveDrawer::IsPrinting() const {
    return m_method.m_manager && m_method.m_manager->IsPrinting();
}

// Planes and cylinders

void PrimitiveDrawer::DrawPlane(const OvmPrimitiveElementPlaneData& data) {
    const PrimitiveDrawCall& call = m_call;
    const bool offsetWasOn = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    // Set up before the first return, so each way out of the method switches the offset off again
    // if it was off at entry.
    const ScopeExit restoreOffset([offsetWasOn] {
        if (!offsetWasOn)
            glDisable(GL_POLYGON_OFFSET_FILL);
    });
    if (call.selected) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(kSelectedPlaneOffset, kSelectedPlaneOffset);
    }

    // Picking and selection turn texturing off, so a plane whose texture is marked transparent
    // draws nothing in a normal pass but can still be picked and shown as selected.
    bool textureMode = !call.pick && !call.selected && m_method.m_planeType == PlaneDisplayType::Texture;
    const bool tileCall = textureMode && call.detail;
    std::int32_t textureID = data.GetTextureImageID();
    if (textureMode) {
        if (textureID == OvmPrimitiveElementData::kTransparentTexture)
            return;
        if (tileCall) {
            const auto [column, row] = call.tile;
            // A tile whose plane covers less screen area than the threshold is skipped. With a
            // threshold of 100, an area of 99 is left out and one of 100 is drawn.
            if (column < 0 || row < 0 || call.screenArea < m_method.PlaneThresholdInUse())
                return;
            textureID = data.GetTileTextureImageID(column, row);
            // A negative id means there is no image to draw for this tile. It has to be caught
            // here, since the later cast to an unsigned 64-bit id would turn -1 into a huge
            // number.
            if (textureID < 0)
                return;
        }
    }
    // Comes after the texture tests so that skipped planes cost no rebuild, and before the arrays
    // and the draw origin are read.
    data.RecalcDrawPointArray(false, call.relative);

    if (call.pick) {
        // Without a pick colour nothing is drawn, as the shape would otherwise go out in whatever
        // colour was set last.
        if (!SetPickColor(data.GetElementID()))
            return;
    } else if (call.selected) {
        // For planes, selection comes before the host's hook. Cylinders, fittings and ducts ask
        // the hook first, so there a hook's colours are shown unchanged even on a selected
        // element.
        WithAlpha(kPlaneSelected, call.alpha).Apply();
    } else if (textureMode) {
        TextureMaterial(m_method.m_textureBackSideBrightness, call.alpha).Apply();
    } else if (const auto custom = AskHook(call.hook, &Hook::GetPlaneCustomColor, data, call.alpha)) {
        custom->Apply();
    } else if (m_method.m_planeType == PlaneDisplayType::GroupColor && data.IsSetGroupColor()) {
        const Rgb c = GroupColorOf(data);
        PrimitiveMaterial material = PrimitiveMaterial::Halved(c, call.alpha);
        // The back is a pale tint of the group colour: pure red, 1, 0, 0, gives 0.7, 0.5, 0.5.
        // Even a black group gets a mid-grey back.
        material.SetBack({c[0] * 0.2f + 0.5f, c[1] * 0.2f + 0.5f, c[2] * 0.2f + 0.5f}, {0.25f, 0.25f, 0.25f},
                         call.alpha);
        material.Apply();
    } else {
        PrimitiveMaterial material = PrimitiveMaterial::Uniform({0.5f, 0.7f, 0.7f}, {0.3f, 0.4f, 0.4f}, call.alpha);
        material.SetBack({0.55f, 0.55f, 0.6f}, {0.3f, 0.3f, 0.35f}, call.alpha);
        material.Apply();
    }

    GLuint texture = 0;
    if (textureMode && call.textureList) {
        // A plane without usable texture information keeps texture name 0. A whole-plane call then
        // falls through to the plain fan below, in the white texture material already applied, and
        // a tile call draws nothing.
        if (!data.IsValidTextureManageInfo() || data.GetTextureImageID() == OvmPrimitiveElementData::kNoTexture)
            textureMode = false;
        else
            texture = call.textureList->GetGLTextureName(static_cast<std::uint64_t>(textureID),
                                                         tileCall ? OvvTextureList::TEXTURE_QUALITY_DETAIL
                                                                  : OvvTextureList::TEXTURE_QUALITY_SIMPLE);
    }

    // Lives until the end of the method, so the fill and the outline are both drawn from the same
    // origin that the recalculation used.
    const LocalOrigin origin(call, data.GetDrawOrigin());
    const bool cullBack = !m_method.m_drawTextureBackSide;
    const std::uint32_t stamp = m_method.m_frameStamp;
    if (tileCall) {
        if (texture) {
            // Tiles are sampled with the nearest texel and the simple texture with linear
            // filtering. As the filter stays with the texture object, each use sets its own.
            const LC_TextureDrawState state(texture, call.alpha, GL_NEAREST, cullBack);
            data.DrawDetailTextureTilePlane(call.tile.first, call.tile.second, stamp);
        }
        return;
    }
    if (texture) {
        // The stamp passed here is the one the tile draws receive, so the element can judge within
        // the same frame whether the simple texture is still needed.
        if (data.IsNeedDrawSimpleTexturePlane(stamp)) {
            const LC_TextureDrawState state(texture, call.alpha, GL_LINEAR, cullBack);
            data.DrawSimpleTexturePlane(stamp);
        }
        return;
    }
    DrawPatches(GL_TRIANGLE_FAN, data.GetDrawPointArray(), data.GetDrawNormalArray(), false, false);
    // An outline would put its grey into the pick image or over the highlight, so both passes stop
    // after the fill.
    if (call.pick || call.selected)
        return;

    glColor4f(kOutlineGrey, kOutlineGrey, kOutlineGrey, call.alpha);
    // With lighting on, glColor would normally have no effect on the lines; stippling is switched
    // off as well so that they come out solid.
    const Disabled lighting(GL_LIGHTING);
    const Disabled stipple(GL_LINE_STIPPLE);
    // Free edges are thick and edges shared with a neighbour are normal. This order also leaves
    // the normal width set for whatever is drawn next.
    SetLineWidth(LineWeight::Thick);
    DrawLineStrips(data.GetDrawProfilePointArrayFree());
    SetLineWidth(LineWeight::Normal);
    DrawLineStrips(data.GetDrawProfilePointArrayConnect());
}

void PrimitiveDrawer::DrawCylinder(const OvmPrimitiveElementCylinderData& data) {
    const PrimitiveDrawCall& call = m_call;
    // Must be read before the recalculation, which may change it. The axis is fitted again only if
    // the arrays were out of date on entry.
    const bool wasValid = data.IsValidVertexNormal();
    data.RecalcDrawPointArray(false, kCircleSegments, call.viewDirection, call.relative);
    const OvmDrawArray& points = data.GetDrawPointArray();
    const OvmDrawArray& normals = data.GetDrawNormalArray();
    if (points.empty() || normals.empty())
        return;
    if (!wasValid) {
        // The nominal axis stands in when the fit gives nothing.
        OvbCoord3 start = data.GetRefPoint();
        OvbCoord3 end = data.GetRefPoint() + data.GetAxis();
        OvuPrimitiveFuncs::CalcFittedCylinderAxis(data, false, 0.1, start, end, true);
        // Stored ahead of the Axis branch, so the fitted end points are up to date whichever
        // display type is in use.
        data.SetStartPointForDraw(start);
        data.SetEndPointForDraw(end);
    }
    const PipeDisplayType type = m_method.m_pipeType;
    if (type == PipeDisplayType::Axis) {
        DrawPrimitiveElementAxisMode(data);
        return;
    }
    const bool textureMode = !call.pick && !call.selected && type == PipeDisplayType::Texture;
    const std::int32_t textureID = data.GetTextureImageID();
    if (textureMode && textureID == OvmPrimitiveElementData::kTransparentTexture)
        return;

    if (call.pick) {
        if (!SetPickColor(data.GetElementID()))
            return;
    } else if (textureMode) {
        TextureMaterial(m_method.m_textureBackSideBrightness, call.alpha).Apply();
    } else if (const auto custom = AskHook(call.hook, &Hook::GetCylinderCustomColor, data, call.alpha)) {
        custom->Apply();
    } else {
        // A selected cylinder in texture mode also ends up here: it takes the plain blue, or the
        // darker one for a complemented pipe, and is then turned into its selected variant.
        PrimitiveMaterial base;
        if (type == PipeDisplayType::GroupColor)
            base = PrimitiveMaterial::Halved(GroupColorOf(data), call.alpha);
        else if (type == PipeDisplayType::StandardColor)
            base = StandardMaterial(data, call.alpha);
        else if (data.IsComplement())
            base = PrimitiveMaterial::Uniform({0, 0, 0.4f}, {0, 0, 0.2f}, call.alpha);
        else
            base = PrimitiveMaterial::Uniform({0, 0.4f, 1}, {0, 0.2f, 0.5f}, call.alpha);
        (call.selected ? base.Selected(call.alpha) : base).Apply();
    }

    const LocalOrigin origin(call, data.GetRefPoint());
    GLuint texture = 0;
    if (textureMode && call.textureList && textureID != OvmPrimitiveElementData::kNoTexture) {
        // A small cylinder falls back to the simple quality instead of being skipped, unlike a
        // plane tile below its threshold.
        const bool detail = call.detail && call.screenArea >= m_method.PipeThresholdInUse();
        texture = call.textureList->GetGLTextureName(static_cast<std::uint64_t>(textureID),
                                                     detail ? OvvTextureList::TEXTURE_QUALITY_DETAIL
                                                            : OvvTextureList::TEXTURE_QUALITY_SIMPLE);
    }
    const OvmDrawArray& coords = data.GetDrawTextureArray();
    // The shortest array sets the vertex count, so OpenGL never reads past the end of one. With
    // 222 floats each for points and normals and 146 texture floats, 74 vertices shrink to 73.
    std::size_t count = std::min(points.size(), normals.size()) / 3;
    if (texture)
        count = std::min(count, coords.size() / 2);
    // The state is created in place only when there is a texture, and being declared outside the
    // if it lasts until after the draw.
    std::optional<LC_TextureDrawState> state;
    if (texture)
        state.emplace(texture, call.alpha, GL_LINEAR, !m_method.m_drawTextureBackSide);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    // OpenGL keeps only the addresses and reads the data at the draw call, so the element's arrays
    // must not be rebuilt in between.
    glVertexPointer(3, GL_FLOAT, 0, points.data());
    glNormalPointer(GL_FLOAT, 0, normals.data());
    if (texture) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
    }
    DrawArraysBothFaces(GL_TRIANGLE_STRIP, static_cast<int>(count), call.transparent);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Disabling an array that was not enabled has no effect, so no test for a texture is needed.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

// Fittings

template <class Data>
bool PrimitiveDrawer::SetPrimitiveElementDispAttr(const Data& data, HookGetter<Data> getter) {
    // Returns false only when picking yields no colour, and the caller must then draw nothing. In
    // texture mode an unselected fitting takes a colour from its texture, or the default blue, and
    // the host's hook is not asked.
    const PrimitiveDrawCall& call = m_call;
    if (call.pick)
        return SetPickColor(data.GetElementID());
    const PipeDisplayType type = m_method.m_pipeType;
    if (type == PipeDisplayType::Texture && !call.selected) {
        float colour[3] = {};
        if (data.GetTextureModeDrawingColor(call.textureList, colour))
            PrimitiveMaterial::Halved({colour[0], colour[1], colour[2]}, call.alpha).Apply();
        else
            WithAlpha(FittingNormal(), call.alpha).Apply();
        return true;
    }
    return SetFamilyMaterial(data, getter, static_cast<int>(type), WithAlpha(FittingNormal(), call.alpha));
}

// Shared by fittings and ducts; normal is the material used when the display type is neither group
// nor standard colour. Selection alters the material chosen so far instead of replacing it with a
// fixed one.
template <class Data>
bool PrimitiveDrawer::SetFamilyMaterial(const Data& data, HookGetter<Data> getter, int displayType,
                                        const PrimitiveMaterial& normal) {
    const PrimitiveDrawCall& call = m_call;
    // Tested here as well because the duct routines call this method directly.
    if (call.pick)
        return SetPickColor(data.GetElementID());
    if (const auto custom = AskHook(call.hook, getter, data, call.alpha)) {
        custom->Apply();
        return true;
    }
    PrimitiveMaterial base = normal;
    if (displayType == kGroupColor)
        base = PrimitiveMaterial::Halved(GroupColorOf(data), call.alpha);
    else if (displayType == kStandardColor)
        base = StandardMaterial(data, call.alpha);
    (call.selected ? base.Selected(call.alpha) : base).Apply();
    return true;
}

void PrimitiveDrawer::DrawFlange(const OvmPrimitiveElementFlangeData& data) {
    if (m_method.m_pipeType == PipeDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, m_call.viewDirection, m_call.relative);
    // Both the flat fans and the curved strips need points and normals; if one array is empty, the
    // whole flange is left out.
    if (HasEmptyArray(data.GetDrawPointArrayFan()) || HasEmptyArray(data.GetDrawNormalArrayFan()) ||
        HasEmptyArray(data.GetDrawPointArrayStrip()) || HasEmptyArray(data.GetDrawNormalArrayStrip()))
        return;
    if (!SetPrimitiveElementDispAttr(data, &Hook::GetFlangeCustomColor))
        return;
    const LocalOrigin origin(m_call, data.GetRefPoint());
    // The flat fans are drawn in a single pass and the curved strips in the two-pass way, where
    // the transparency flag matters.
    DrawPatches(GL_TRIANGLE_FAN, data.GetDrawPointArrayFan(), data.GetDrawNormalArrayFan(), false, false);
    DrawPatches(GL_TRIANGLE_STRIP, data.GetDrawPointArrayStrip(), data.GetDrawNormalArrayStrip(), true,
                m_call.transparent);
    const OvmDrawArray& border = data.GetDrawBorderPointArray();
    if (m_call.pick || m_call.selected || border.empty())
        return;
    SetLineWidth(LineWeight::NormalToThick);
    glColor4f(kOutlineGrey, kOutlineGrey, kOutlineGrey, m_call.alpha);
    const Disabled lighting(GL_LIGHTING);
    DrawLineStrip(static_cast<int>(border.size() / 3), border.data());
}

void PrimitiveDrawer::DrawElbow(const OvmPrimitiveElementElbowData& data) {
    if (m_method.m_pipeType == PipeDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, kBendSteps, m_call.viewDirection, m_call.relative);
    // The list itself is tested too, since a list without arrays need not count as holding an
    // empty one.
    if (data.GetDrawPointArray().empty() || HasEmptyArray(data.GetDrawPointArray()) ||
        HasEmptyArray(data.GetDrawNormalArray()) || HasEmptyArray(data.GetDrawTextureArray()))
        return;
    if (!SetPrimitiveElementDispAttr(data, &Hook::GetElbowCustomColor))
        return;
    const LocalOrigin origin(m_call, data.GetRefPoint());
    DrawPatches(GL_TRIANGLE_STRIP, data.GetDrawPointArray(), data.GetDrawNormalArray(), true, m_call.transparent);
}

void PrimitiveDrawer::DrawTee(const OvmPrimitiveElementTeeData& data) {
    if (m_method.m_pipeType == PipeDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, m_call.viewDirection, m_call.relative);
    if (data.GetDrawPointArray().empty() || HasEmptyArray(data.GetDrawPointArray()) ||
        HasEmptyArray(data.GetDrawNormalArray()))
        return;
    if (!SetPrimitiveElementDispAttr(data, &Hook::GetTeeCustomColor))
        return;
    const LocalOrigin origin(m_call, data.GetRefPoint());
    DrawPatches(GL_TRIANGLE_STRIP, data.GetDrawPointArray(), data.GetDrawNormalArray(), true, m_call.transparent);
}

void PrimitiveDrawer::DrawBox(const OvmPrimitiveElementBoxData& data) {
    // Tested before the display type, because a box that is only a joint is drawn as lines in Axis
    // mode too, in the colour DrawJointLines chooses.
    if (data.IsOnlyJoint())
        return DrawJointLines(data);
    if (m_method.m_pipeType == PipeDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, m_call.relative);
    if (data.GetDrawPointArray().empty() || HasEmptyArray(data.GetDrawPointArray()) ||
        HasEmptyArray(data.GetDrawNormalArray()))
        return;
    if (!SetPrimitiveElementDispAttr(data, &Hook::GetBoxCustomColor))
        return;
    const LocalOrigin origin(m_call, data.GetRefPoint());
    DrawPatches(GL_TRIANGLE_STRIP, data.GetDrawPointArray(), data.GetDrawNormalArray(), false, false);
}

void PrimitiveDrawer::DrawJointLines(const OvmPrimitiveElementBoxData& data) {
    const PrimitiveDrawCall& call = m_call;
    const PipeDisplayType type = m_method.m_pipeType;
    // Wider lines give a larger target when picking and stand out when selected.
    SetLineWidth(call.pick || call.selected ? LineWeight::Thick : LineWeight::Normal);
    if (call.pick) {
        if (!SetPickColor(data.GetElementID()))
            return;
    } else {
        float colour[4] = {0, 0, 0, call.alpha};
        if (!(call.hook && call.hook->GetBoxOnlyJointCustomColor(data, colour))) {
            Rgb base{0, 0.2f, 1};
            // Set again because a hook that declined may already have written to the array; the
            // other three components are overwritten by the copy below.
            colour[3] = call.alpha;
            if (type == PipeDisplayType::GroupColor) {
                base = GroupColorOf(data);
            } else if (type == PipeDisplayType::StandardColor) {
                base = kWhite;
            } else if (type == PipeDisplayType::Axis) {
                const unsigned char* axis = m_method.m_otherAxisColor;
                // The axis colour is stored as bytes, so 51 becomes 0.2 and 255 becomes 1. Its own
                // alpha replaces that of the call, unless the box is selected.
                base = {axis[0] / 255.0f, axis[1] / 255.0f, axis[2] / 255.0f};
                colour[3] = axis[3] / 255.0f;
                if (!call.selected)
                    SetLineWidth(LineWeight::Normal);
            }
            if (call.selected) {
                // Selected joints turn red, except those already close to red, which turn orange
                // so that the change shows: 0.9, 0.1, 0.1 becomes orange, while the default blue
                // becomes red.
                const bool reddish = base[0] > 0.8f && base[1] < 0.2f && base[2] < 0.2f;
                base = reddish ? Rgb{1, 0.5f, 0} : Rgb{1, 0, 0};
                colour[3] = call.alpha;
            }
            std::copy(base.begin(), base.end(), colour);
        }
        glColor4fv(colour);
    }

    const LocalOrigin origin(call, data.GetRefPoint());
    const Disabled lighting(GL_LIGHTING);
    data.RecalcDrawPointArray(false, call.relative);
    const std::vector<OvbCoord3>& ends = data.GetDrawConnectPointArray();
    // The reference point is a corner, and half the sum of the three edge vectors leads to the
    // middle. For a corner at 1, 1, 1 and edges of 2, 4 and 6 along x, y and z, the centre is 2,
    // 3, 4, or 1, 2, 3 when coordinates are relative.
    const OvbCoord3 centre = (call.relative ? OvbCoord3() : data.GetRefPoint()) +
                             (data.GetAxis1() + data.GetAxis2() + data.GetAxis3()) * 0.5;
    glBegin(GL_LINES);
    // Narrowing to float keeps about seven digits, so points far from the model origin lose detail
    // unless they are relative.
    const auto vertex = [](const OvbCoord3& p) {
        glVertex3f(static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()));
    };
    // Two ends are joined directly, without passing through the centre. Any other number gives one
    // line from the centre to each end, so three ends make three lines and no ends draw nothing.
    if (ends.size() == 2) {
        vertex(ends[0]);
        vertex(ends[1]);
    } else {
        for (const OvbCoord3& end : ends) {
            vertex(centre);
            vertex(end);
        }
    }
    glEnd();
}

void PrimitiveDrawer::DrawReducer(const OvmPrimitiveElementReducerData& data) {
    if (m_method.m_pipeType == PipeDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, m_call.viewDirection, m_call.relative);
    if (data.GetDrawPointArray().empty() || data.GetDrawNormalArray().empty())
        return;
    if (!SetPrimitiveElementDispAttr(data, &Hook::GetReducerCustomColor))
        return;
    const LocalOrigin origin(m_call, data.GetRefPoint());
    // A reducer has a single strip, so the braces wrap it into a one-element list, the form
    // DrawPatches works on.
    DrawPatches(GL_TRIANGLE_STRIP, {data.GetDrawPointArray()}, {data.GetDrawNormalArray()}, true, m_call.transparent);
}

void PrimitiveDrawer::DrawValve(const OvmPrimitiveElementValveData& data) {
    if (m_method.m_pipeType == PipeDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, m_call.viewDirection, m_call.relative);
    if (data.GetDrawPointArrayFan().empty() || HasEmptyArray(data.GetDrawPointArrayFan()) ||
        HasEmptyArray(data.GetDrawNormalArrayFan()))
        return;
    if (!SetPrimitiveElementDispAttr(data, &Hook::GetValveCustomColor))
        return;
    const LocalOrigin origin(m_call, data.GetRefPoint());
    // The valve is made of fans, but unlike the flange's fans they are drawn in two passes.
    DrawPatches(GL_TRIANGLE_FAN, data.GetDrawPointArrayFan(), data.GetDrawNormalArrayFan(), true, m_call.transparent);
}

// Steel and ducts, always in model coordinates

void PrimitiveDrawer::DrawSteel(const OvmPrimitiveElementSteelData& data) {
    const PrimitiveDrawCall& call = m_call;
    // Axis and faces are separate switches, so steel can show both, either or neither; the axis
    // does not end the method as it does for other kinds.
    if (m_method.m_steelAxis)
        DrawPrimitiveElementAxisMode(data);
    if (!m_method.m_steelFace)
        return;
    // The rebuild runs only while the arrays are marked invalid, so unchanged steel costs nothing,
    // and the limit of two keeps an element that stays invalid from looping forever.
    for (int attempt = 0; attempt < 2 && !data.IsValidVertexNormal(); ++attempt)
        data.UpdatePointAndNormalArray();
    if (call.pick) {
        if (!SetPickColor(data.GetElementID()))
            return;
    } else if (call.selected) {
        // A selected member gets a fixed red before the hook is asked, so a host cannot recolour
        // it.
        PrimitiveMaterial::Uniform({1, 0, 0}, {0.5f, 0, 0}, call.alpha).Apply();
    } else if (const auto custom = AskHook(call.hook, &Hook::GetSteelCustomColor, data, call.alpha)) {
        custom->Apply();
    } else if (m_method.m_steelType == SteelDisplayType::GroupColor && data.IsSetGroupColor()) {
        PrimitiveMaterial::Halved(GroupColorOf(data), call.alpha).Apply();
    } else {
        PrimitiveMaterial::Uniform({0.3f, 0.4f, 0.5f}, {0.3f, 0.4f, 0.5f}, call.alpha).Apply();
    }
    DrawPatches(GL_TRIANGLE_FAN, data.GetPointArray(), data.GetNormalArray(), false, false);
}

namespace {

// The first colour of each pair is the diffuse one and the second serves the remaining slots;
// DuctMaterial uses them for the front only.
const Rgb kStraightDuct{0.6f, 0.6f, 0.4f};
const Rgb kStraightDuctOthers{0.4f, 0.4f, 0.3f};
const Rgb kDuctPart{0.6f, 0.6f, 0.2f};
const Rgb kDuctPartOthers{0.4f, 0.4f, 0.15f};

// Relies on the arrays from the last recalculation, so call it after RecalcDrawPointArray.
bool IsDuctDrawable(const OvmPrimitiveElementDuctData& data) {
    return !data.GetDrawPointArray().empty() && !HasEmptyArray(data.GetDrawPointArray()) &&
           !HasEmptyArray(data.GetDrawNormalArray());
}

} // namespace

// The arrays are rebuilt and tested before the Axis branch, so a straight duct without geometry
// shows no axis either. The other duct kinds test for Axis first and skip the rebuild.
void PrimitiveDrawer::DrawDuctStraight(const OvmPrimitiveElementDuctStraightData& data) {
    data.RecalcDrawPointArray(false, kCircleSegments, m_call.viewDirection);
    if (!IsDuctDrawable(data))
        return;
    const DuctDisplayType type = m_method.m_ductType;
    if (type == DuctDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    if (!SetFamilyMaterial(data, &Hook::GetDuctStraightCustomColor, static_cast<int>(type),
                           DuctMaterial(kStraightDuct, kStraightDuctOthers, m_call.alpha)))
        return;
    // Only a round section is drawn in two passes; the flat sides of a rectangular one need a
    // single pass.
    const bool round = !data.IsRectangular();
    DrawPatches(GL_TRIANGLE_STRIP, data.GetDrawPointArray(), data.GetDrawNormalArray(), round, m_call.transparent);
}

// The caller must have handled the Axis type and recalculated the arrays already, because the
// number of arguments for that step differs from kind to kind. This part does the checks, material
// and drawing they have in common.
template <class Data>
void PrimitiveDrawer::DrawDuctPart(const Data& data, HookGetter<Data> getter, bool twoPass) {
    if (!IsDuctDrawable(data))
        return;
    if (!SetFamilyMaterial(data, getter, static_cast<int>(m_method.m_ductType),
                           DuctMaterial(kDuctPart, kDuctPartOthers, m_call.alpha)))
        return;
    DrawPatches(GL_TRIANGLE_STRIP, data.GetDrawPointArray(), data.GetDrawNormalArray(), twoPass, m_call.transparent);
}

void PrimitiveDrawer::DrawDuctElbow(const OvmPrimitiveElementDuctElbowData& data) {
    if (m_method.m_ductType == DuctDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, kBendSteps, m_call.viewDirection);
    // Elbows and S-curves use two passes whatever their section, while the hopper decides by
    // whether it is rectangular.
    DrawDuctPart(data, &Hook::GetDuctElbowCustomColor, true);
}

void PrimitiveDrawer::DrawDuctHopper(const OvmPrimitiveElementDuctHopperData& data) {
    if (m_method.m_ductType == DuctDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, m_call.viewDirection);
    DrawDuctPart(data, &Hook::GetDuctHopperCustomColor, !data.IsRectangular());
}

void PrimitiveDrawer::DrawDuctScurve(const OvmPrimitiveElementDuctScurveData& data) {
    if (m_method.m_ductType == DuctDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    data.RecalcDrawPointArray(false, kCircleSegments, kBendSteps, m_call.viewDirection);
    DrawDuctPart(data, &Hook::GetDuctScurveCustomColor, true);
}

void PrimitiveDrawer::DrawDuctConnection(const OvmPrimitiveElementDuctConnectionData& data) {
    if (m_method.m_ductType == DuctDisplayType::Axis)
        return DrawPrimitiveElementAxisMode(data);
    // Takes neither segment counts nor a view direction, and the patches are drawn in one pass.
    data.RecalcDrawPointArray(false);
    DrawDuctPart(data, &Hook::GetDuctConnectionCustomColor, false);
}

} // namespace ovbase
