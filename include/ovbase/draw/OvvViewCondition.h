/*
 * Carries a project's view settings as plain values: a caller fills it through the setters, and
 * SetCondition and the host read it back. Nothing here draws, locks or checks a value, so a change
 * shows only once the condition is applied. Besides flags and modes it holds two growing lists,
 * and one initial scene whose presence is a separate flag. Static tests turn a view mode into the
 * passes it needs.
 */
#pragma once

#include "ovbase/draw/DrawModes.h"
#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvSceneInfo.h"

#include <vector>

namespace ovbase {

/// What a project file says about how its views look. OvvDrawMethodManager::SetCondition applies what is shown and in
/// which mode; the clip planes, the scenes and the eye-dome lighting are the host's to apply to its views.
class OVBASE_API OvvViewCondition {
public:
    OvvViewCondition() = default;
    // A copy gets its own two lists. Because the copy operations are declared, there are no
    // implicit moves: std::move on a condition copies the lists too.
    OvvViewCondition(const OvvViewCondition&) = default;
    OvvViewCondition& operator=(const OvvViewCondition&) = default;
    virtual ~OvvViewCondition() = default;

    /// One set for each stored view that has a clip box.
    const std::vector<OvvClipPlanes>& GetClipPlanesArray() const { return m_clipPlanes; }
    // Hands out the live list, not a copy. Growing it may reallocate, so do not keep a reference
    // to an element across AddClipPlanes.
    std::vector<OvvClipPlanes>& ModifyClipPlanesArray() { return m_clipPlanes; }
    void AddClipPlanes(const OvvClipPlanes& planes) { m_clipPlanes.push_back(planes); }
    void ClearAllClipPlanes() { m_clipPlanes.clear(); }

    const std::vector<OvvSceneInfo>& GetSceneInfoArray() const { return m_scenes; }
    std::vector<OvvSceneInfo>& ModifySceneInfoArray() { return m_scenes; }
    void AddSceneInfo(const OvvSceneInfo& scene) { m_scenes.push_back(scene); }
    void ClearAllSceneInfo() { m_scenes.clear(); }

    /// Empties those two lists, and keeps everything else.
    void ClearAll() {
        // Neither call touches the initial scene or its flag: with three clip sets and two scenes
        // stored, both lists end at size 0 while IsExistInitialSceneInfo answers as before. Assign
        // a new OvvViewCondition to reset the rest as well.
        ClearAllClipPlanes();
        ClearAllSceneInfo();
    }

    // Answers a default-constructed scene until one is set, so ask IsExistInitialSceneInfo first.
    const OvvSceneInfo& GetInitialSceneInfo() const { return m_initialScene; }
    // Leaves the flag alone: a caller that stores a scene must also call
    // SetExistInitialSceneInfo(true) to mark it as present.
    void SetInitialSceneInfo(const OvvSceneInfo& scene) { m_initialScene = scene; }
    void SetExistInitialSceneInfo(bool on) { m_existInitialSceneInfo = on; }
    bool IsExistInitialSceneInfo() const { return m_existInitialSceneInfo; }

    void SetShowPointCloud(bool on) { m_showPointCloud = on; }
    bool IsShowPointCloud() const { return m_showPointCloud; }
    // Independent of SetShowPointCloud: neither setter changes the other's value.
    void SetShowBackgroundPointCloud(bool on) { m_showBackgroundPointCloud = on; }
    bool IsShowBackgroundPointCloud() const { return m_showBackgroundPointCloud; }
    void SetEnabledPointCloudSimpleDraw(bool on) { m_enabledPointCloudSimpleDraw = on; }
    bool IsEnabledPointCloudSimpleDraw() const { return m_enabledPointCloudSimpleDraw; }
    void SetShowDynamicSensor(bool on) { m_showDynamicSensor = on; }
    bool IsShowDynamicSensor() const { return m_showDynamicSensor; }
    void SetShowRefModel(bool on) { m_showRefModel = on; }
    bool IsShowRefModel() const { return m_showRefModel; }
    // The mode is kept apart from the show flag, so hiding the models does not lose it.
    void SetRefModelViewMode(RefModelViewMode mode) { m_refModelViewMode = mode; }
    RefModelViewMode GetRefModelViewMode() const { return m_refModelViewMode; }
    void SetShowPolygon(bool on) { m_showPolygon = on; }
    bool IsShowPolygon() const { return m_showPolygon; }
    void SetShowGroundPolygon(bool on) { m_showGroundPolygon = on; }
    bool IsShowGroundPolygon() const { return m_showGroundPolygon; }
    // Shares the enum of the reference models, so the IsDrawRefModel tests below accept this mode
    // too.
    void SetPolygonViewMode(RefModelViewMode mode) { m_polygonViewMode = mode; }
    RefModelViewMode GetPolygonViewMode() const { return m_polygonViewMode; }
    void SetShowNote(bool on) { m_showNote = on; }
    bool IsShowNote() const { return m_showNote; }
    void SetShowDimension(bool on) { m_showDimension = on; }
    bool IsShowDimension() const { return m_showDimension; }
    void SetShowDwgModel(bool on) { m_showDwgModel = on; }
    bool IsShowDwgModel() const { return m_showDwgModel; }
    void SetDwgRenderMode(DwgRenderMode mode) { m_dwgRenderMode = mode; }
    DwgRenderMode GetDwgRenderMode() const { return m_dwgRenderMode; }

    // The four primitive kinds have no show flag: the mode kPrimitiveHidden hides them, and the
    // display type is stored separately and survives that.
    void SetPlaneDisplayMode(PrimitiveDisplayMode mode) { m_planeDisplayMode = mode; }
    PrimitiveDisplayMode GetPlaneDisplayMode() const { return m_planeDisplayMode; }
    void SetPlaneDisplayType(PlaneDisplayType value) { m_planeDisplayType = value; }
    PlaneDisplayType GetPlaneDisplayType() const { return m_planeDisplayType; }
    void SetPipeDisplayMode(PrimitiveDisplayMode mode) { m_pipeDisplayMode = mode; }
    PrimitiveDisplayMode GetPipeDisplayMode() const { return m_pipeDisplayMode; }
    void SetPipeDisplayType(PipeDisplayType value) { m_pipeDisplayType = value; }
    PipeDisplayType GetPipeDisplayType() const { return m_pipeDisplayType; }
    void SetSteelDisplayMode(PrimitiveDisplayMode mode) { m_steelDisplayMode = mode; }
    PrimitiveDisplayMode GetSteelDisplayMode() const { return m_steelDisplayMode; }
    void SetSteelDisplayType(SteelDisplayType value) { m_steelDisplayType = value; }
    SteelDisplayType GetSteelDisplayType() const { return m_steelDisplayType; }
    void SetDuctDisplayMode(PrimitiveDisplayMode mode) { m_ductDisplayMode = mode; }
    PrimitiveDisplayMode GetDuctDisplayMode() const { return m_ductDisplayMode; }
    void SetDuctDisplayType(DuctDisplayType value) { m_ductDisplayType = value; }
    DuctDisplayType GetDuctDisplayType() const { return m_ductDisplayType; }

    void SetEnabledEDLshader(bool on) { m_edlEnabled = on; }
    bool IsEnabledEDLshader() const { return m_edlEnabled; }
    // Stored as given, without clamping, and kept while the lighting is off.
    void SetEDLshaderStrength(float value) { m_edlStrength = value; }
    float GetEDLshaderStrength() const { return m_edlStrength; }
    void SetEDLshaderRadius(float value) { m_edlRadius = value; }
    float GetEDLshaderRadius() const { return m_edlRadius; }

    // A range test, so it relies on the order of the enumerators: one inserted between
    // FacesAndEdges and SemiTransparent would count as drawing faces. The tests overlap, since
    // FacesAndEdges passes this one and the edge test. They look at the mode alone; the caller
    // checks the show flag.
    static bool IsDrawRefModelFace(RefModelViewMode mode) {
        return mode >= RefModelViewMode::FacesAndEdges && mode <= RefModelViewMode::SemiTransparent;
    }
    static bool IsDrawRefModelEdge(RefModelViewMode mode) {
        return mode == RefModelViewMode::Edges || mode == RefModelViewMode::FacesAndEdges;
    }
    static bool IsDrawRefModelSemiTransparent(RefModelViewMode mode) {
        return mode == RefModelViewMode::SemiTransparent;
    }

private:
    std::vector<OvvClipPlanes> m_clipPlanes;
    std::vector<OvvSceneInfo> m_scenes;
    OvvSceneInfo m_initialScene;
    bool m_existInitialSceneInfo = false;
    // These three flags start on, while every other show flag starts off and the primitive kinds
    // start hidden.
    bool m_showPointCloud = true;
    bool m_showBackgroundPointCloud = true;
    bool m_enabledPointCloudSimpleDraw = true;
    bool m_showDynamicSensor = false;
    bool m_showRefModel = false;
    RefModelViewMode m_refModelViewMode = RefModelViewMode::Faces;
    bool m_showPolygon = false;
    bool m_showGroundPolygon = false;
    RefModelViewMode m_polygonViewMode = RefModelViewMode::Faces;
    bool m_showNote = false;
    bool m_showDimension = false;
    bool m_showDwgModel = false;
    DwgRenderMode m_dwgRenderMode = DwgRenderMode::Default;
    PrimitiveDisplayMode m_planeDisplayMode = kPrimitiveHidden;
    // This and the other three display types start at the same values as in
    // OvvPrimitiveModelDrawMethod; change both places together to keep the defaults equal.
    PlaneDisplayType m_planeDisplayType = PlaneDisplayType::GroupColor;
    PrimitiveDisplayMode m_pipeDisplayMode = kPrimitiveHidden;
    PipeDisplayType m_pipeDisplayType = PipeDisplayType::Normal;
    PrimitiveDisplayMode m_steelDisplayMode = kPrimitiveHidden;
    SteelDisplayType m_steelDisplayType = SteelDisplayType::GroupColor;
    PrimitiveDisplayMode m_ductDisplayMode = kPrimitiveHidden;
    DuctDisplayType m_ductDisplayType = DuctDisplayType::Normal;
    bool m_edlEnabled = false;
    float m_edlStrength = 0.4f;
    float m_edlRadius = 1.4f;
};

} // namespace ovbase
