#pragma once

#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/primitives/OvmPrimitiveElementSolid.h"

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <utility>

namespace ovbase {

class OvbCoord3;

/// The arguments of one element draw call.
struct PrimitiveDrawCall {
    bool pick = false;
    bool selected = false;
    const OvbMatrix4* modelView = nullptr;
    OvbVector3 viewDirection;
    bool relative = false;
    const OvbMatrix4* viewModelView = nullptr;
    OvvTextureList* textureList = nullptr;
    bool detail = false;
    double screenArea = 0;
    const OvvPrimitiveModelDrawMethod::CustomColorSetter* hook = nullptr;
    float alpha = 1;
    bool transparent = false;
    std::pair<int, int> tile{-1, -1};
};

using Rgb = std::array<float, 3>;

/// Front and back materials of a surface, with the alpha of the call.
struct PrimitiveMaterial {
    enum Slot { kDiffuse, kAmbient, kSpecular };
    using Rgba = std::array<float, 4>;

    std::array<Rgba, 3> front{};
    std::array<Rgba, 3> back{};

    /// Diffuse `diffuse`, ambient and specular `others`, on both sides.
    static PrimitiveMaterial Uniform(const Rgb& diffuse, const Rgb& others, float alpha);
    /// Diffuse `colour`, ambient and specular half of it.
    static PrimitiveMaterial Halved(const Rgb& colour, float alpha);
    void SetBack(const Rgb& diffuse, const Rgb& others, float alpha);
    /// The red of a selected element: orange when the element is reddish already.
    PrimitiveMaterial Selected(float alpha) const;

    Rgb Diffuse() const { return {front[kDiffuse][0], front[kDiffuse][1], front[kDiffuse][2]}; }
    /// glMaterialfv for both sides, and the front diffuse colour as the current colour.
    void Apply() const;
};

/// Sets the colour that carries an element id into the pick image. False for an id that needs more than 24 bits.
bool SetPickColor(std::int32_t id);

/// Does the work of the draw method's Draw calls.
class PrimitiveDrawer {
public:
    PrimitiveDrawer(OvvPrimitiveModelDrawMethod& method, const PrimitiveDrawCall& call)
        : m_method(method), m_call(call) {}

    void Draw(const OvmPrimitiveElementData& data);
    void DrawPlane(const OvmPrimitiveElementPlaneData& data);
    void DrawCylinder(const OvmPrimitiveElementCylinderData& data);
    void DrawFlange(const OvmPrimitiveElementFlangeData& data);
    void DrawElbow(const OvmPrimitiveElementElbowData& data);
    void DrawTee(const OvmPrimitiveElementTeeData& data);
    void DrawBox(const OvmPrimitiveElementBoxData& data);
    void DrawReducer(const OvmPrimitiveElementReducerData& data);
    void DrawValve(const OvmPrimitiveElementValveData& data);
    void DrawSteel(const OvmPrimitiveElementSteelData& data);
    void DrawDuctStraight(const OvmPrimitiveElementDuctStraightData& data);
    void DrawDuctElbow(const OvmPrimitiveElementDuctElbowData& data);
    void DrawDuctHopper(const OvmPrimitiveElementDuctHopperData& data);
    void DrawDuctScurve(const OvmPrimitiveElementDuctScurveData& data);
    void DrawDuctConnection(const OvmPrimitiveElementDuctConnectionData& data);

    // Axis mode: a few lines along the centre line, in model coordinates.
    bool SetPrimitiveElementDispAttrAxisMode(std::int32_t id, bool straight) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementCylinderData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementFlangeData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementElbowData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementTeeData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementBoxData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementReducerData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementValveData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementSteelData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctStraightData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctElbowData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctHopperData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctScurveData& data) const;
    void DrawPrimitiveElementAxisMode(const OvmPrimitiveElementDuctConnectionData& data) const;

private:
    using Hook = OvvPrimitiveModelDrawMethod::CustomColorSetter;
    template <class Data>
    using HookGetter = bool (Hook::*)(const Data&, float*, float*, float*, bool&, float*, float*, float*) const;

    /// These set the colour or the materials; false when the element is not to be drawn.
    template <class Data>
    bool SetPrimitiveElementDispAttr(const Data& data, HookGetter<Data> getter);
    /// Pick, the hook, group or standard colour by `displayType`, else `normal`; selection replaces the last three.
    template <class Data>
    bool SetFamilyMaterial(const Data& data, HookGetter<Data> getter, int displayType, const PrimitiveMaterial& normal);
    template <class Data>
    void DrawDuctPart(const Data& data, HookGetter<Data> getter, bool twoPass);
    void DrawJointLines(const OvmPrimitiveElementBoxData& data);
    /// Line width of a line-weight entry, times the printing rate while printing; unchanged without a manager.
    void SetLineWidth(LineWeight weight) const;
    bool IsPrinting() const;

    OvvPrimitiveModelDrawMethod& m_method;
    const PrimitiveDrawCall& m_call;
};

/// Loads the model-view matrix moved to a local origin while it lives, when `relative`.
class LocalOrigin {
public:
    LocalOrigin(const PrimitiveDrawCall& call, const OvbCoord3& origin);
    LocalOrigin(const LocalOrigin&) = delete;
    LocalOrigin& operator=(const LocalOrigin&) = delete;
    ~LocalOrigin();

private:
    bool m_loaded = false;
};

/// glDrawArrays, back faces first and then front faces when `transparent` and culling is off.
void DrawArraysBothFaces(GLenum mode, int count, bool transparent);
/// Three floats a point; nothing for fewer than one point.
void DrawLineStrip(int count, const float* points);
/// Each strip or fan with its normals, from index 0 to its end.
void DrawPatches(GLenum mode, const OvmDrawArrayList& points, const OvmDrawArrayList& normals, bool twoPass,
                 bool transparent);
bool HasEmptyArray(const OvmDrawArrayList& arrays);

} // namespace ovbase
