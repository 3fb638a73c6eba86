#pragma once

#include "ovbase/draw/DrawModes.h"
#include "ovbase/foundation/Atomic.h"
#include "ovbase/foundation/Export.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace ovbase {

class OvmPrimitiveModelEnumeratorBase;
class OvmRefModel;

/// The host's choices of what a draw-method manager shows, and how. A setter redraws nothing: the next frame takes
/// the new value. Set them on the thread that draws; those that background threads read are atomic.
class OVBASE_API OvvDisplaySettings {
public:
    void SetShowPointCloud(bool on) { m_showPointCloud = on; }
    bool IsShowPointCloud() const { return m_showPointCloud; }
    /// The grid tiles.
    void SetShowBackgroundPointCloud(bool on) { m_showBackgroundPointCloud = on; }
    bool IsShowBackgroundPointCloud() const { return m_showBackgroundPointCloud; }
    void SetShowDynamicSensor(bool on) { m_showDynamicSensor = on; }
    bool IsShowDynamicSensor() const { return m_showDynamicSensor; }
    void SetShowDimension(bool on) { m_showDimension = on; }
    bool IsShowDimension() const { return m_showDimension; }
    void SetShowClipPlane(bool on) { m_showClipPlane = on; }
    bool IsShowClipPlane() const { return m_showClipPlane; }
    void SetShowRefPoint(bool on) { m_showRefPoint = on; }
    bool IsShowRefPoint() const { return m_showRefPoint; }
    void SetShowHighlightBox(bool on) { m_showHighlightBox = on; }
    bool IsShowHighlightBox() const { return m_showHighlightBox; }
    void SetDrawBoxShapeSectionLine(bool on) { m_drawBoxShapeSectionLine = on; }
    bool IsDrawBoxShapeSectionLine() const { return m_drawBoxShapeSectionLine; }

    void SetShowRefModel(bool on) { m_showRefModel = on; }
    bool IsShowRefModel() const { return m_showRefModel; }
    void SetShowPolygon(bool on) { m_showPolygon = on; }
    bool IsShowPolygon() const { return m_showPolygon; }
    void SetShowGroundPolygon(bool on) { m_showGroundPolygon = on; }
    bool IsShowGroundPolygon() const { return m_showGroundPolygon; }
    void SetRefModelViewMode(RefModelViewMode mode) { m_refModelViewMode = mode; }
    RefModelViewMode GetRefModelViewMode() const { return m_refModelViewMode; }
    void SetPolygonViewMode(RefModelViewMode mode) { m_polygonViewMode = mode; }
    RefModelViewMode GetPolygonViewMode() const { return m_polygonViewMode; }
    void SetShowDwgModel(bool on) { m_showDwgModel = on; }
    bool IsShowDwgModel() const { return m_showDwgModel; }
    void SetDwgRenderMode(DwgRenderMode mode) { m_dwgRenderMode = mode; }
    DwgRenderMode GetDwgRenderMode() const { return m_dwgRenderMode; }
    bool IsShowHbxModel() const { return IsShowRefModel() || IsShowPolygon() || IsShowGroundPolygon(); }
    bool IsDrawRefModel(const OvmRefModel* model) const;

    /// Marks the reference models that cut through point clouds.
    void SetDetectCollision(bool on) { m_detectCollision = on; }
    bool IsDetectCollision() const { return m_detectCollision; }
    void SetDetectCollisionWithVisibleScanOnly(bool on) { m_detectCollisionWithVisibleScanOnly = on; }
    bool IsDetectCollisionWithVisibleScanOnly() const { return m_detectCollisionWithVisibleScanOnly; }

    void SetShowNote(bool on) { m_showNote = on; }
    bool IsShowNote() const { return m_showNote; }
    void SetShowExternalNote(bool on) { m_showExternalNote = on; }
    bool IsShowExternalNote() const { return m_showExternalNote; }
    void SetShowExternalImageElement(bool on) { m_showExternalImageElement = on; }
    bool IsShowExternalImageElement() const { return m_showExternalImageElement; }
    void SetExternalNoteFontSizeReal(bool on) { m_externalNoteFontSizeReal = on; }
    bool IsExternalNoteFontSizeReal() const { return m_externalNoteFontSizeReal; }
    void SetExternalNoteShowReferencePosition(bool on) { m_externalNoteShowReferencePosition = on; }
    bool IsExternalNoteShowReferencePosition() const { return m_externalNoteShowReferencePosition; }
    /// Hides the notes beyond the display range (mm).
    void SetHideFarNote(bool on) { m_hideFarNote = on; }
    bool IsHideFarNote() const { return m_hideFarNote; }
    void SetNoteDisplayRange(double value) { m_noteDisplayRange = value; }
    double GetNoteDisplayRange() const { return m_noteDisplayRange; }
    /// Pixels.
    void SetIconBitmapMaxSideLength(int value) { m_iconBitmapMaxSideLength = value; }
    int GetIconBitmapMaxSideLength() const { return m_iconBitmapMaxSideLength; }

    void SetPrimitivePlaneDisplayMode(PrimitiveDisplayMode mode) { m_planeMode = mode; }
    PrimitiveDisplayMode GetPrimitivePlaneDisplayMode() const { return m_planeMode; }
    void SetPrimitivePipeDisplayMode(PrimitiveDisplayMode mode) { m_pipeMode = mode; }
    PrimitiveDisplayMode GetPrimitivePipeDisplayMode() const { return m_pipeMode; }
    void SetPrimitiveSteelDisplayMode(PrimitiveDisplayMode mode) { m_steelMode = mode; }
    PrimitiveDisplayMode GetPrimitiveSteelDisplayMode() const { return m_steelMode; }
    void SetPrimitiveDuctDisplayMode(PrimitiveDisplayMode mode) { m_ductMode = mode; }
    PrimitiveDisplayMode GetPrimitiveDuctDisplayMode() const { return m_ductMode; }
    bool IsShowPrimitivePlane() const { return IsShowPrimitiveElementFace(m_planeMode); }
    bool IsShowPrimitivePipe() const { return IsShowPrimitiveElementFace(m_pipeMode); }
    bool IsShowPrimitiveSteel() const { return IsShowPrimitiveElement(m_steelMode); }
    bool IsShowPrimitiveDuct() const { return IsShowPrimitiveElementFace(m_ductMode); }
    bool IsShowPrimitiveModel() const {
        return IsShowPrimitivePlane() || IsShowPrimitivePipe() || IsShowPrimitiveSteel() || IsShowPrimitiveDuct();
    }
    void SetAllowUseDetailTexture(bool on) { m_allowUseDetailTexture = on; }
    bool IsAllowUseDetailTexture() const { return m_allowUseDetailTexture; }
    /// Keeps the pick buffers up to date even while a view is operated.
    void SetPrimitiveModelPickMode(bool on) { m_primitiveModelPickMode = on; }
    bool IsPrimitiveModelPickMode() const { return m_primitiveModelPickMode; }
    /// Square pixels.
    void SetMinScreenAreaForDrawPrimtiveElement(double value) { m_minPrimitiveScreenArea = value; }
    double GetMinScreenAreaForDrawPrimtiveElement() const { return m_minPrimitiveScreenArea; }
    /// Of the families drawn transparent: 0 to 255.
    void SetPrimitiveModelOpacity(unsigned char value) { m_primitiveModelOpacity = value; }
    unsigned char GetPrimitiveModelOpacity() const { return m_primitiveModelOpacity; }
    /// Not owned; null draws the models of the registry.
    void SetCustomPrimitiveModelEnumerator(OvmPrimitiveModelEnumeratorBase* value) {
        m_customPrimitiveModelEnumerator = value;
    }
    OvmPrimitiveModelEnumeratorBase* GetCustomPrimitiveModelEnumerator() const {
        return m_customPrimitiveModelEnumerator;
    }

    static bool IsShowPrimitiveElement(PrimitiveDisplayMode mode) { return mode & (kPrimitiveFaces | kPrimitiveAxis); }
    static bool IsShowPrimitiveElementFace(PrimitiveDisplayMode mode) { return mode & kPrimitiveFaces; }
    static bool IsShowPrimitiveElementAxis(PrimitiveDisplayMode mode) { return mode & kPrimitiveAxis; }
    static bool IsDrawTransparentPrimitiveElement(PrimitiveDisplayMode mode) { return mode & kPrimitiveTransparent; }
    static bool IsEnableLightingPrimitiveElement(PrimitiveDisplayMode mode) { return !(mode & kPrimitiveUnlit); }

    /// In perspective, a transparent element whose eye-space z is not above this is drawn opaque.
    void SetTransparentDisplayRange(double value) { m_transparentDisplayRange = value; }
    double GetTransparentDisplayRange() const { return m_transparentDisplayRange; }

    void SetClipPlaneColor(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_clipPlaneColor); }
    void GetClipPlaneColor(unsigned char rgba[4]) const { std::copy_n(m_clipPlaneColor, 4, rgba); }
    void SetHighlightBoxFaceColor(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_highlightBoxFaceColor); }
    void GetHighlightBoxFaceColor(unsigned char rgba[4]) const { std::copy_n(m_highlightBoxFaceColor, 4, rgba); }
    void SetHighlightColor(const unsigned char rgba[4]) { std::copy_n(rgba, 4, m_highlightColor); }
    void GetHighlightColor(unsigned char rgba[4]) const { std::copy_n(m_highlightColor, 4, rgba); }
    void SetSectionExLineColor(const unsigned char rgb[3]) { m_sectionLineColor = rgb[0] | rgb[1] << 8 | rgb[2] << 16; }
    /// Red in the lowest byte.
    std::uint32_t GetSectionExLineColor() const { return m_sectionLineColor; }

    /// Frees the buffers of points that were not drawn lately, and lowers the limit of open out-of-core elements.
    void SetMemorySavingMode(bool on) { m_memorySavingMode = on; }
    bool IsMemorySavingMode() const { return m_memorySavingMode; }
    void SetMaxActiveOutOfCoreElement(int value) { m_maxActiveElements = value; }
    int GetMaxActiveOutOfCoreElement() const { return m_maxActiveElements; }
    void SetMaxActiveOutOfCoreElementForMemorySavingMode(int value) { m_maxActiveElementsWhenSaving = value; }
    int GetMaxActiveOutOfCoreElementForMemorySavingMode() const { return m_maxActiveElementsWhenSaving; }

    void SetDrawWay(DrawWay value) { m_drawWay = value; }
    DrawWay GetDrawWay() const { return m_drawWay; }
    void SetDrawWayAuto_FineForSmallPointNum(bool on) { m_fineForSmallPointNum = on; }
    bool IsDrawWayAuto_FineForSmallPointNum() const { return m_fineForSmallPointNum; }
    void SetDrawWayAuto_NumberForFineForSmallPointNum(std::uint64_t value) { m_smallPointNum = value; }
    std::uint64_t GetDrawWayAuto_NumberForFineForSmallPointNum() const { return m_smallPointNum; }
    void SetDrawWayAuto_FineFor1Poc(bool on) { m_fineForOneCloud = on; }
    bool IsDrawWayAuto_FineFor1Poc() const { return m_fineForOneCloud; }

    /// When a grid tile is fine enough, in perspective and in parallel views.
    void SetThresholdForDrawGridByAreaOnScreen(double value) { m_gridAreaThreshold = value; }
    double GetThresholdForDrawGridByAreaOnScreen() const { return m_gridAreaThreshold; }
    void SetThresholdForDrawGridByDensity(double value) { m_gridDensityThreshold = value; }
    double GetThresholdForDrawGridByDensity() const { return m_gridDensityThreshold; }
    void SetAutoRemoveCreatedGridPocForPrinting(bool on) { m_autoRemovePrintingTiles = on; }
    bool IsAutoRemoveCreatedGridPocForPrinting() const { return m_autoRemovePrintingTiles; }
    /// Draws only the points inside the valid area.
    void SetRestrictDrawAreaMode(bool on) { m_restrictDrawAreaMode = on; }
    bool IsRestrictDrawAreaMode() const { return m_restrictDrawAreaMode; }

    /// Hundredths of a pixel. Only the first three weights can be set; the others follow from them.
    void SetTableLineWeight(LineWeight weight, int width);
    int GetTableLineWeight(LineWeight weight) const;

    /// Colours (0 to 1) spread over the hues by a key, such as a pipe's diameter or a duct's two sides.
    static void LongToRGB(std::int32_t key, float& r, float& g, float& b);
    static void FloatToRGB(float key, float& r, float& g, float& b);
    static void Float2ToRGB(float first, float second, float& r, float& g, float& b);

protected:
    ~OvvDisplaySettings() = default;

private:
    Atomic<bool> m_showPointCloud = true;
    Atomic<bool> m_showBackgroundPointCloud = true;
    bool m_showDynamicSensor = false;
    bool m_showDimension = false;
    bool m_showClipPlane = false;
    bool m_showRefPoint = true;
    bool m_showHighlightBox = true;
    bool m_drawBoxShapeSectionLine = true;
    bool m_showRefModel = false;
    bool m_showPolygon = false;
    bool m_showGroundPolygon = false;
    RefModelViewMode m_refModelViewMode = RefModelViewMode::Faces;
    RefModelViewMode m_polygonViewMode = RefModelViewMode::Faces;
    bool m_showDwgModel = false;
    DwgRenderMode m_dwgRenderMode = DwgRenderMode::Default;
    bool m_detectCollision = false;
    bool m_detectCollisionWithVisibleScanOnly = true;
    bool m_showNote = false;
    Atomic<bool> m_showExternalNote = false;
    Atomic<bool> m_showExternalImageElement = false;
    Atomic<bool> m_externalNoteFontSizeReal = false;
    Atomic<bool> m_externalNoteShowReferencePosition = false;
    bool m_hideFarNote = false;
    double m_noteDisplayRange = 100000;
    int m_iconBitmapMaxSideLength = 3000;
    PrimitiveDisplayMode m_planeMode = kPrimitiveHidden;
    PrimitiveDisplayMode m_pipeMode = kPrimitiveHidden;
    PrimitiveDisplayMode m_steelMode = kPrimitiveHidden;
    PrimitiveDisplayMode m_ductMode = kPrimitiveHidden;
    bool m_allowUseDetailTexture = true;
    bool m_primitiveModelPickMode = false;
    double m_minPrimitiveScreenArea = 4;
    unsigned char m_primitiveModelOpacity = 127;
    OvmPrimitiveModelEnumeratorBase* m_customPrimitiveModelEnumerator = nullptr;
    double m_transparentDisplayRange = std::numeric_limits<double>::lowest();
    unsigned char m_clipPlaneColor[4] = {127, 127, 255, 64};
    unsigned char m_highlightBoxFaceColor[4] = {255, 72, 0, 50};
    unsigned char m_highlightColor[4] = {0, 0, 255, 128};
    Atomic<bool> m_memorySavingMode = true;
    Atomic<int> m_maxActiveElements = 10'000'000;
    Atomic<int> m_maxActiveElementsWhenSaving = 100;
    Atomic<DrawWay> m_drawWay = DrawWay::Auto;
    Atomic<bool> m_fineForSmallPointNum = true;
    Atomic<std::uint64_t> m_smallPointNum = 50'000'000;
    Atomic<bool> m_fineForOneCloud = false;
    Atomic<double> m_gridAreaThreshold = 0.5;
    Atomic<double> m_gridDensityThreshold = 1;
    Atomic<bool> m_autoRemovePrintingTiles = true;
    Atomic<bool> m_restrictDrawAreaMode = false;
    std::uint32_t m_sectionLineColor = 0xFFFFFF;
    std::array<int, 6> m_lineWeights = {100, 300, 500, 50, 200, 400};
};

} // namespace ovbase
