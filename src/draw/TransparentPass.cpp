#include "draw/DrawFrame.h"
#include "draw/GlScopes.h"
#include "draw/HbxViews.h"
#include "draw/TransparentElements.h"
#include "hbx/HbxDataSpace.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvShapeDrawMethodInterface.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmHighlightBox.h"
#include "ovbase/model/OvmRefModel.h"
#include "platform/Clock.h"

#include <optional>

// The transparent pass: what the opaque pass put off, farthest first, then the highlight boxes.
namespace ovbase {
namespace {

/// The six faces of a box, each four corners in drawing order: y = min, x = max, y = max, x = min, z = min, z = max.
constexpr int kHighlightFaces[6][4] = {{1, 0, 4, 5}, {5, 4, 6, 7}, {7, 6, 2, 3},
                                       {3, 2, 0, 1}, {0, 2, 6, 4}, {3, 1, 5, 7}};

void DrawHighlightBox(const OvbBox& box, const unsigned char faceColor[4], const unsigned char lineColor[4]) {
    for (const GLenum mode : {GL_QUADS, GL_LINE_LOOP}) {
        glColor4ubv(mode == GL_QUADS ? faceColor : lineColor);
        for (const auto& face : kHighlightFaces) {
            glBegin(mode);
            for (const int corner : face)
                glVertex3d(box.GetCorner(static_cast<char>(corner)).x(), box.GetCorner(static_cast<char>(corner)).y(),
                           box.GetCorner(static_cast<char>(corner)).z());
            glEnd();
        }
    }
}

} // namespace

void OvvDrawMethodManager::ClearTransparentDrawElementList() {
    // A frame draws from the list under the project-data lock, and a host may clear a project on another thread.
    const OvmFiles::CriticalSectionForFiles locked;
    m_state->transparent.clear();
}

void OvvDrawMethodManager::SetTransparentDisplayRange(double z) {
    m_state->transparentRange = z;
}

double OvvDrawMethodManager::GetTransparentDisplayRange() const {
    return m_state->transparentRange;
}

bool OvvDrawMethodManager::IsDrawTargetHighlightBox(const OvmHighlightBox& box) const {
    if (!box.IsShowCorrespondedElement())
        return true;
    // A shown element is its own highlight, unless its kind is hidden.
    switch (box.GetCorrespondedElementBodyType()) {
    case OvmBody::kPointCloud:
    case OvmBody::kPointCloud2: return !IsShowPointCloud();
    case OvmBody::kGroundPolygon: return !IsShowGroundPolygon();
    case OvmBody::kRefModel: return !IsShowRefModel();
    case OvmBody::kPolygon: return !IsShowPolygon();
    case OvmBody::kRefPoint: return !IsShowRefPoint();
    default: return true;
    }
}

void DrawFrame::DrawTransparent() {
    ManagerState& state = m_view.state;
    const OvuKeepGLEnv outer(true);
    constexpr PassState kBlended{.depthWrites = false, .blended = true};
    const PassStateScope pass(kBlended);
    const OvuKeepGLEnv blended;
    for (const auto& [depth, element] : state.transparent) {
        if (!element)
            continue;
        {
            const PassStateScope one(kBlended);
            element->Draw(m_manager, m_view.viewId);
        }
        blended.Restore();
    }
    m_manager.ClearTransparentDrawElementList();
    if (m_manager.IsShowHighlightBox())
        DrawHighlightBoxes();
}

void DrawFrame::DrawHighlightBoxes() {
    unsigned char faceColor[4], lineColor[4];
    m_manager.GetHighlightBoxFaceColor(faceColor);
    m_manager.GetHighlightColor(lineColor);
    for (const OvmFiles* project : m_view.projects) {
        for (const OvmHighlightBox& box : project->GetHighlightBox()) {
            if (!m_manager.IsDrawTargetHighlightBox(box))
                continue;
            const ModelviewScope placed = m_view.Place(box.GetMatrix());
            DrawHighlightBox(box.GetBox(), faceColor, lineColor);
        }
    }
}

void LC_TransparentRefModelDraw::Draw(OvvDrawMethodManager& manager, int viewId) {
    const std::uint32_t t0 = platform::Tick();
    const OvuKeepGLEnv saved(true);
    auto* adapter = dynamic_cast<st_HbxView*>(manager.GetHbxView(viewId));
    if (!m_model || !adapter) {
        LogError("no reference model or CAD view to draw it in");
        return;
    }
    hbx::HbxDataSpace::GetInstance().GetDrawSetting().resolutionMode = m_resolutionMode;
    std::optional<ModelviewScope> placed(std::in_place,
                                         m_model->GetTotalMatrix() * SceneModelview(ManagerState::Of(manager), viewId));
    if (!adapter->PrepareModel(m_model->GetTotalMatrix(), m_model)) {
        LogError("a reference model could not be prepared");
        return;
    }
    using Rgb = std::array<unsigned char, 3>;
    std::optional<Rgb> colour;
    int alpha = 128;
    if (m_highlighted) {
        colour = Rgb{0, 255, 255};
    } else if (m_collide) {
        colour = Rgb{135, 206, 255};
        alpha = 53;
    } else if (m_model->IsPolygonTypeRefModel()) {
        const std::vector<unsigned char>& custom = m_model->GetCustomColor();
        colour = m_model->IsSetCustomColor()  ? Rgb{custom[0], custom[1], custom[2]}
                 : m_model->IsGroundPolygon() ? Rgb{168, 168, 168}
                                              : Rgb{84, 112, 170};
    }
    adapter->DrawModel(colour, true, alpha);
    adapter->ReleaseModel();
    // The CAD library cut the model with planes of its own frame. The view's planes go back in the scene's frame,
    // once the model's matrix is off the stack, for the items drawn after this one.
    placed.reset();
    manager.GetClipPlanes(viewId).SetupGLClipPlane(manager.GetDrawScale());
    m_model->SetLastSemiTransparentDrawingTime(platform::Tick() - t0);
}

void LC_TransparentShapeDraw::Draw(OvvDrawMethodManager& manager, int viewId) {
    if (!m_shape) {
        LogError("no shape to draw");
        return;
    }
    OvvShapeDrawMethodInterface* method = manager.GetShapeDrawMethod(m_shape->GetShapeType());
    if (!method)
        return;
    const ModelviewScope placed(m_shape->GetTotalMatrix() * SceneModelview(ManagerState::Of(manager), viewId));
    method->Draw(m_shape, viewId, false);
}

} // namespace ovbase
