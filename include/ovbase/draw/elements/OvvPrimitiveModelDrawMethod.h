#pragma once

#include "ovbase/draw/DrawModes.h"
#include "ovbase/draw/elements/OvvTextureDrawMethodInterface.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <cstdint>
#include <utility>

namespace ovbase {

class OvmPrimitiveElementBoxData;
class OvmPrimitiveElementCylinderData;
class OvmPrimitiveElementData;
class OvmPrimitiveElementDuctConnectionData;
class OvmPrimitiveElementDuctElbowData;
class OvmPrimitiveElementDuctHopperData;
class OvmPrimitiveElementDuctScurveData;
class OvmPrimitiveElementDuctStraightData;
class OvmPrimitiveElementElbowData;
class OvmPrimitiveElementFlangeData;
class OvmPrimitiveElementPlaneData;
class OvmPrimitiveElementReducerData;
class OvmPrimitiveElementSteelData;
class OvmPrimitiveElementTeeData;
class OvmPrimitiveElementValveData;
class OvvDrawMethodManager;
class OvvDrawMethodManagerViewInfo;
class OvvTextureList;
struct PrimitiveDrawCall;

/// Draws fitted primitive elements into the current OpenGL context, one element a call, with the colours of their
/// kind, group, standard, texture or of the host's hook. The manager owns one for its whole life and calls
/// PrepareDrawing once a frame, then a Draw call for each element that IsElementInViewBox lets through.
/// Runs on the thread that draws, with the project-data lock held; it takes no lock of its own.
class OVBASE_API OvvPrimitiveModelDrawMethod : public OvvTextureDrawMethodInterface {
public:
    /// The host's colours for single elements. Each getter receives arrays filled with (0, 0, 0, alpha) and answers
    /// true when it wrote the colours to use; with `separateBackFace` the back arrays colour the back faces.
    class OVBASE_API CustomColorSetter {
    public:
        using Color = float[4];
        virtual ~CustomColorSetter() = default;
#define OVV_CUSTOM_COLOR_GETTER(Name, Data)                                                                            \
    virtual bool Name(const Data&, Color /*diffuse*/, Color /*ambient*/, Color /*specular*/, bool& /*separateBack*/,   \
                      Color /*backDiffuse*/, Color /*backAmbient*/, Color /*backSpecular*/) const {                    \
        return false;                                                                                                  \
    }
        OVV_CUSTOM_COLOR_GETTER(GetPlaneCustomColor, OvmPrimitiveElementPlaneData)
        OVV_CUSTOM_COLOR_GETTER(GetCylinderCustomColor, OvmPrimitiveElementCylinderData)
        OVV_CUSTOM_COLOR_GETTER(GetFlangeCustomColor, OvmPrimitiveElementFlangeData)
        OVV_CUSTOM_COLOR_GETTER(GetElbowCustomColor, OvmPrimitiveElementElbowData)
        OVV_CUSTOM_COLOR_GETTER(GetTeeCustomColor, OvmPrimitiveElementTeeData)
        OVV_CUSTOM_COLOR_GETTER(GetBoxCustomColor, OvmPrimitiveElementBoxData)
        virtual bool GetBoxOnlyJointCustomColor(const OvmPrimitiveElementBoxData&, Color /*color*/) const {
            return false;
        }
        OVV_CUSTOM_COLOR_GETTER(GetReducerCustomColor, OvmPrimitiveElementReducerData)
        OVV_CUSTOM_COLOR_GETTER(GetValveCustomColor, OvmPrimitiveElementValveData)
        OVV_CUSTOM_COLOR_GETTER(GetSteelCustomColor, OvmPrimitiveElementSteelData)
        OVV_CUSTOM_COLOR_GETTER(GetDuctStraightCustomColor, OvmPrimitiveElementDuctStraightData)
        OVV_CUSTOM_COLOR_GETTER(GetDuctElbowCustomColor, OvmPrimitiveElementDuctElbowData)
        OVV_CUSTOM_COLOR_GETTER(GetDuctHopperCustomColor, OvmPrimitiveElementDuctHopperData)
        OVV_CUSTOM_COLOR_GETTER(GetDuctScurveCustomColor, OvmPrimitiveElementDuctScurveData)
        OVV_CUSTOM_COLOR_GETTER(GetDuctConnectionCustomColor, OvmPrimitiveElementDuctConnectionData)
#undef OVV_CUSTOM_COLOR_GETTER
    };

    /// Projected areas in square pixels above which planes and pipes get detail textures.
    static double s_dMinBoundaryAreaForPlaneDetailTexture;
    static double s_dMinBoundaryAreaForPipeDetailTexture;

    OvvPrimitiveModelDrawMethod(OvvDrawMethodManager* manager, OvvTextureManager* textureManager);
    OvvPrimitiveModelDrawMethod(const OvvPrimitiveModelDrawMethod&) = default;
    OvvPrimitiveModelDrawMethod& operator=(const OvvPrimitiveModelDrawMethod&) = default;
    ~OvvPrimitiveModelDrawMethod() override = default;

    OvvDrawMethodManager* GetDrawMethodManager() const {
        return m_manager;
    }

    // Settings

    void SetPrimitivePlaneDisplayType(PlaneDisplayType type) {
        m_planeType = type;
    }
    PlaneDisplayType GetPrimitivePlaneDisplayType() const {
        return m_planeType;
    }
    void SetPrimitivePipeDisplayType(PipeDisplayType type) {
        m_pipeType = type;
    }
    PipeDisplayType GetPrimitivePipeDisplayType() const {
        return m_pipeType;
    }
    void SetPrimitiveSteelDisplayType(SteelDisplayType type) {
        m_steelType = type;
    }
    SteelDisplayType GetPrimitiveSteelDisplayType() const {
        return m_steelType;
    }
    void SetPrimitiveDuctDisplayType(DuctDisplayType type) {
        m_ductType = type;
    }
    DuctDisplayType GetPrimitiveDuctDisplayType() const {
        return m_ductType;
    }
    void SetDrawPrimitiveSteelFace(bool on) {
        m_steelFace = on;
    }
    bool IsDrawPrimitiveSteelFace() const {
        return m_steelFace;
    }
    void SetDrawPrimitiveSteelAxis(bool on) {
        m_steelAxis = on;
    }
    bool IsDrawPrimitiveSteelAxis() const {
        return m_steelAxis;
    }
    /// Four bytes, RGBA; null changes nothing.
    void SetStraightElementAxisColor(const unsigned char* rgba);
    void GetStraightElementAxisColor(unsigned char* rgba) const;
    void SetOtherElementAxisColor(const unsigned char* rgba);
    void GetOtherElementAxisColor(unsigned char* rgba) const;
    void SetDrawTextureBackSide(bool on) {
        m_drawTextureBackSide = on;
    }
    bool IsDrawTextureBackSide() const {
        return m_drawTextureBackSide;
    }
    /// Grey level (0 to 1) of the back of textured faces.
    void SetTextureBackSideBrightness(float value) {
        m_textureBackSideBrightness = value;
    }
    float GetTextureBackSideBrightness() const {
        return m_textureBackSideBrightness;
    }
    /// Alpha of the transparent pass, times 255.
    void SetPrimitiveModelOpacity(unsigned char value) {
        m_opacity = value;
    }
    unsigned char GetPrimitiveModelOpacity() const {
        return m_opacity;
    }

    // Colours (0 to 1) of the kinds

    static void GetPrimitiveElementPlaneColor(float& r, float& g, float& b);
    static void GetPrimitiveElementPipeColor(float& r, float& g, float& b);
    static void GetPrimitiveElementPipeConnectPartColor(float& r, float& g, float& b);
    static void GetPrimitiveElementPipeComplementColor(float& r, float& g, float& b);
    static void GetPrimitiveElementSteelColor(float& r, float& g, float& b);
    static void GetPrimitiveElementSteelSelectedColor(float& r, float& g, float& b);
    static void GetPrimitiveElementSteelAmbientSelectedColor(float& r, float& g, float& b);
    static void GetPrimitiveElementSteelSpecularSelectedColor(float& r, float& g, float& b);
    static void GetPrimitiveElementDuctColor(float& r, float& g, float& b);
    static void GetPrimitiveElementDuctConnectPartColor(float& r, float& g, float& b);
    /// White for an element without a standard and for kinds that have no standard colour.
    static void GetPrimitiveElementDisplayStandardColor(const OvmPrimitiveElementData& data, float& r, float& g,
                                                        float& b);

    // Detail textures

    /// 0 (never) to 100 (always); 50 is the default.
    static void SetTextureDetailLevel(int level);
    double GetBoundaryAreaForDetailTextureForPlane() const;
    double GetBoundaryAreaForDetailTextureForPipe() const;
    void PrepareDrawing();
    std::uint32_t GetFrameStamp() const {
        return m_frameStamp;
    }

    void ReduceDetailTextureObject() override;
    bool IncreaceDetailTextureObject() override;
    void OnChangeTexturePrintingMode(bool printing) override {
        m_printing = printing;
    }
    void OnEnteredTextrueCompleteDrawMode() override {
        m_completeDraw = true;
    }

    // Drawing. `modelView` is the model's, `viewModelView` the view's (the base of a selected element's local origin);
    // `viewDirection` is the eye's z axis in model coordinates; `screenArea` is in square pixels; `alpha` colours
    // everything; `transparent` draws closed surfaces back faces first.

    void DrawPrimitiveElement(const OvmPrimitiveElementData& data, bool pick, bool selected,
                              const OvbMatrix4& modelView, const OvbVector3& viewDirection, bool relative,
                              const OvbMatrix4& viewModelView, OvvTextureList* textureList, bool detail,
                              double screenArea, const CustomColorSetter* customColorSetter, float alpha,
                              bool transparent);
    void DrawPrimitiveElementPlane(const OvmPrimitiveElementPlaneData& data, std::pair<int, int> tile, bool pick,
                                   bool selected, const OvbMatrix4& modelView, const OvbVector3& viewDirection,
                                   bool relative, const OvbMatrix4& viewModelView, OvvTextureList* textureList,
                                   bool detail, double screenArea, const CustomColorSetter* customColorSetter,
                                   float alpha, bool transparent);
#define OVV_DRAW_WITH_DETAIL(Name, Data)                                                                               \
    void Name(const Data& data, bool pick, bool selected, const OvbMatrix4& modelView,                                 \
              const OvbVector3& viewDirection, bool relative, const OvbMatrix4& viewModelView,                         \
              OvvTextureList* textureList, bool detail, double screenArea, const CustomColorSetter* customColorSetter, \
              float alpha, bool transparent);
#define OVV_DRAW_PIPING(Name, Data)                                                                                    \
    void Name(const Data& data, bool pick, bool selected, const OvbMatrix4& modelView,                                 \
              const OvbVector3& viewDirection, bool relative, const OvbMatrix4& viewModelView,                         \
              OvvTextureList* textureList, const CustomColorSetter* customColorSetter, float alpha, bool transparent);
#define OVV_DRAW_IN_MODEL(Name, Data)                                                                                  \
    void Name(const Data& data, bool pick, bool selected, const OvbMatrix4& modelView,                                 \
              const OvbVector3& viewDirection, const CustomColorSetter* customColorSetter, float alpha,                \
              bool transparent);
    OVV_DRAW_WITH_DETAIL(DrawPrimitiveElementCylinder, OvmPrimitiveElementCylinderData)
    OVV_DRAW_WITH_DETAIL(DrawPrimitiveElementElbow, OvmPrimitiveElementElbowData)
    OVV_DRAW_PIPING(DrawPrimitiveElementFlange, OvmPrimitiveElementFlangeData)
    OVV_DRAW_PIPING(DrawPrimitiveElementTee, OvmPrimitiveElementTeeData)
    OVV_DRAW_PIPING(DrawPrimitiveElementBox, OvmPrimitiveElementBoxData)
    OVV_DRAW_PIPING(DrawPrimitiveElementReducer, OvmPrimitiveElementReducerData)
    OVV_DRAW_PIPING(DrawPrimitiveElementValve, OvmPrimitiveElementValveData)
    OVV_DRAW_IN_MODEL(DrawPrimitiveElementSteel, OvmPrimitiveElementSteelData)
    OVV_DRAW_IN_MODEL(DrawPrimitiveElementDuctStraight, OvmPrimitiveElementDuctStraightData)
    OVV_DRAW_IN_MODEL(DrawPrimitiveElementDuctElbow, OvmPrimitiveElementDuctElbowData)
    OVV_DRAW_IN_MODEL(DrawPrimitiveElementDuctHopper, OvmPrimitiveElementDuctHopperData)
    OVV_DRAW_IN_MODEL(DrawPrimitiveElementDuctScurve, OvmPrimitiveElementDuctScurveData)
    OVV_DRAW_IN_MODEL(DrawPrimitiveElementDuctConnection, OvmPrimitiveElementDuctConnectionData)
#undef OVV_DRAW_WITH_DETAIL
#undef OVV_DRAW_PIPING
#undef OVV_DRAW_IN_MODEL

    /// Whether the element's centre line (a plane's hull) reaches into the view volume; `depth` gets the eye-space z
    /// of its middle for sorting. Near and far are positive distances, as for glFrustum and glOrtho.
    static bool IsElementInViewBox(const OvmPrimitiveElementData& data, const OvvDrawMethodManagerViewInfo& view,
                                   const OvbMatrix4& modelView, float& depth);
    static bool IsElementInViewBox(const OvmPrimitiveElementData& data, bool orthographic, double left, double right,
                                   double bottom, double top, double zNear, double zFar, const OvbMatrix4& modelView,
                                   float& depth);

private:
    friend class PrimitiveDrawer;

    void Dispatch(const OvmPrimitiveElementData& data, const PrimitiveDrawCall& call);
    double PlaneThresholdInUse() const {
        return GetBoundaryAreaForDetailTextureForPlane();
    }
    double PipeThresholdInUse() const {
        return GetBoundaryAreaForDetailTextureForPipe();
    }

    OvvDrawMethodManager* m_manager;
    std::uint32_t m_frameStamp = 0;
    bool m_steelFace = false;
    bool m_steelAxis = false;
    PlaneDisplayType m_planeType = PlaneDisplayType::GroupColor;
    PipeDisplayType m_pipeType = PipeDisplayType::Normal;
    SteelDisplayType m_steelType = SteelDisplayType::GroupColor;
    DuctDisplayType m_ductType = DuctDisplayType::Normal;
    unsigned char m_straightAxisColor[4] = {255, 255, 255, 255};
    unsigned char m_otherAxisColor[4] = {0, 0, 255, 255};
    bool m_drawTextureBackSide = true;
    float m_textureBackSideBrightness = 1.0f;
    unsigned char m_opacity = 127;
    bool m_printing = false;
    bool m_completeDraw = false; ///< Never cleared: once a complete drawing began, only the fixed thresholds apply.
    double m_planeThreshold;
    double m_pipeThreshold;
    double m_fixedPlaneThreshold;
    double m_fixedPipeThreshold;
};

} // namespace ovbase
