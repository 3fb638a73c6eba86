/*
 * Draws the shown reference models through the CAD library, one at a time. DrawRefModels walks the
 * projects, measures a model's box on the screen, leaves out what is too far or too small, and
 * then either calls DrawModel at once or queues an LC_TransparentRefModelDraw that calls it later.
 * DrawModel opens a SingleModelView for the length of one draw, so that the library is shown that
 * model alone. The draw status supplies the culling limits and the resolution, and is given the
 * time and the count after the walk.
 */
#include "draw/DrawFrame.h"
#include "draw/TransparentElements.h"
#include "hbx/HbxDataSpace.h"
#include "hbx/HbxOpenGLDraw.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmRefModel.h"
#include "platform/Clock.h"

#include <algorithm>

// The pass of the frame that draws reference models through the CAD library, one model at a time in its own place.
namespace ovbase {
namespace {

/// A view of the CAD library that shows one model, under OpenGL's present matrices.
class SingleModelView : public hbx::HbxViewInterface {
public:
    // The library is given this object's address, so the view must stay in place until the
    // destructor closes it.
    SingleModelView(hbx::HbxModelStatus* model, RefModelViewMode mode) : m_only{model}, m_mode(mode) {
        hbx::HbxDataSpace::GetInstance().OpenView(this, m_only);
    }
    ~SingleModelView() override { hbx::HbxDataSpace::GetInstance().CloseView(this); }

    hbx::GMatrix4 GetModelViewMatrix() const override { return Current(GL_MODELVIEW_MATRIX); }
    hbx::GMatrix4 GetProjectionMatrix() const override { return Current(GL_PROJECTION_MATRIX); }
    // Edges draws lines alone and FacesAndEdges draws both; another mode, such as SemiTransparent,
    // draws triangles alone.
    bool HbxIsDrawTriangle() const override { return m_mode != RefModelViewMode::Edges; }
    bool HbxIsDrawLine() const override {
        return m_mode == RefModelViewMode::Edges || m_mode == RefModelViewMode::FacesAndEdges;
    }
    const hbx::HbxModelSet& GetModelsToDraw() const override { return m_only; }

private:
    static hbx::GMatrix4 Current(GLenum name) {
        double elements[16];
        glGetDoublev(name, elements);
        return hbx::GMatrix4(elements);
    }

    hbx::HbxModelSet m_only;
    RefModelViewMode m_mode;
};

/// The view's section planes in a model's own coordinates. Exact for rigid placements and uniform scales.
void SetSections(hbx::HbxOpenGLDraw& draw, const OvvClipPlanes& planes, const OvbMatrix4& toProject) {
    OvbMatrix4 toModel = toProject;
    if (!toModel.Inverse())
        return;
    for (int i = 0; i < OvvClipPlanes::kPlaneCount; ++i) {
        hbx::st_SectionInfo section;
        if (planes.IsEnabledPlane(i)) {
            double equation[4] = {};
            planes.GetPlane(i, equation);
            const OvbVector3 kept(equation[0], equation[1], equation[2]);
            // A plane without a normal has no direction, and the division by its squared length
            // below would be by zero.
            if (kept.LengthSQ() == 0)
                continue;
            // The plane's point nearest to the origin. For the equation 0, 0, 2, -6 the squared
            // length is 4, the factor 1.5 and the point (0, 0, 3), where 2 * 3 - 6 is 0.
            const OvbCoord3 onPlane = OvbCoord3() + kept * (-equation[3] / kept.LengthSQ());
            const OvbCoord3 point = onPlane * toModel;
            // The difference of two moved points drops the translation, which must not act on a
            // direction.
            const OvbVector3 normal = (OvbCoord3() + kept) * toModel - OvbCoord3() * toModel;
            section.enabled = true;
            section.point = {point.x(), point.y(), point.z()};
            // The sign is turned: the equation's normal points to the kept side, the section's
            // away from it.
            section.normal = {-normal.x(), -normal.y(), -normal.z()};
        }
        draw.SetClipPlane(i, section);
    }
}

/// One model in its place, with the view's sections; `translucent` lets the alpha of its colours through.
void DrawModel(hbx::HbxModelStatus& cad, const OvvDrawMethodManager& manager, const OvvClipPlanes& planes,
               const OvbMatrix4& toProject, const OvbMatrix4& modelView, bool translucent) {
    const SingleModelView view(&cad, manager.GetRefModelViewMode());
    hbx::HbxOpenGLDraw draw(view);
    SetSections(draw, planes, toProject);
    draw.SetTransparency(translucent);
    // The view reads its matrices from OpenGL when it is asked, so the placement has to be in
    // force around Draw.
    const ModelviewScope placed(modelView);
    draw.Draw();
}

/// The share of the screen that a box in project coordinates covers, 1 when it reaches behind the near plane; and
/// its nearest depth ahead of the eye.
struct ScreenShare {
    double ratio = 0;
    double nearestDepth = 0;
};

ScreenShare MeasureOnScreen(const double box[2][3], const OvbMatrix4& toEye, const OvbMatrix4& toScreen, double zNear) {
    double low[2] = {1e300, 1e300};
    double high[2] = {-1e300, -1e300};
    ScreenShare share{0, 1e300};
    bool behind = false;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of `corner` choose a row of the box per axis: corner 5 is binary 101 and takes
        // row 1 for x, row 0 for y and row 1 for z.
        const OvbCoord3 point(box[corner & 1][0], box[(corner >> 1) & 1][1], box[(corner >> 2) & 1][2]);
        // The eye looks along negative z, so a point ahead of it has a positive depth.
        const double depth = -(point * toEye).z();
        share.nearestDepth = std::min(share.nearestDepth, depth);
        behind = behind || depth < zNear;
        const OvbCoord3 ndc = point * toScreen;
        for (int axis = 0; axis < 2; ++axis) {
            // Clamping cuts off what lies outside the screen: a box wholly to one side ends with
            // low equal to high and a share of 0.
            low[axis] = std::min(low[axis], std::clamp(ndc[axis], -1.0, 1.0));
            high[axis] = std::max(high[axis], std::clamp(ndc[axis], -1.0, 1.0));
        }
    }
    // Normalized coordinates span 2 by 2, hence the 4: x from -0.5 to 0.5 and y from 0 to 3,
    // clamped to 1, give 1 * 1 / 4 = 0.25. With a corner behind the near plane the projected
    // corners are no measure, so the whole screen is assumed.
    share.ratio = behind ? 1.0 : (high[0] - low[0]) * (high[1] - low[1]) / 4;
    return share;
}

} // namespace

// Draws an entry that DrawRefModels queued, with the modelview matrix worked out there.
void LC_TransparentRefModelDraw::Draw(OvvDrawMethodManager& manager, int viewId) {
    if (hbx::HbxModelStatus* cad = m_model->GetHbxModel(false))
        DrawModel(*cad, manager, manager.GetClipPlanes(viewId), m_model->GetTotalMatrix(), m_modelView, true);
}

void DrawFrame::DrawRefModels() {
    if (!m_manager.IsShowRefModel())
        return;
    OvvRefModelDrawStatus* status = m_manager.GetRefModelDrawStatus(m_view.viewId);
    if (!status)
        return;
    const bool operating = m_view.IsOperated();
    const bool printing = m_manager.IsPrinting();
    if (operating || m_view.cameraChanged)
        status->ResetDrawCount();
    const std::uint32_t start = platform::Tick();
    const OvuKeepGLEnv saved(true);
    hbx::HbxDrawSetting& setting = hbx::HbxDataSpace::GetInstance().GetDrawSetting();
    int drawn = 0;
    // Lies below any share, so that even a model with a share of 0 can become the largest.
    double largest = -1;
    const bool byFar = m_view.camera.IsParallel();
    const double zNear = m_view.camera.GetFrustumNear();
    const double zFar = m_view.camera.GetFrustumFar();
    const double farAdjuster = operating ? status->GetViewingFarAdjuster() : status->GetDetailDrawFarAdjuster();
    // With a pixel area of 2,000,000 a share of 0.001 is 2,000 pixels, so a minimum of 2,500
    // leaves the model out. In a parallel view, near 1, far 101 and an adjuster of 0.5 put the
    // limit at depth 51.
    const double minPixels = operating ? status->GetViewingMinScreenArea() : status->GetDetailDrawMinScreenArea();
    for (const OvmFiles* project : m_view.projects) {
        for (const OvmRefModel* model : project->GetRefModelArray()) {
            // An aborted walk skips the updates at the end, so a partial time and count do not
            // reach the status.
            if (m_view.IsAborted())
                return;
            if (!model || !model->IsShow())
                continue;
            hbx::HbxModelStatus* cad = model->GetHbxModel(true);
            if (!cad)
                continue;
            const OvbMatrix4& toProject = model->GetTotalMatrix();
            double box[2][3];
            if (!model->CalcMMBoxTransformedWithMatrix(box))
                continue;
            const ScreenShare share = MeasureOnScreen(box, m_view.modelToEye, m_view.modelToScreen, zNear);
            // Parallel views pull their far plane in; perspective views leave out what is small on screen.
            if (byFar ? share.nearestDepth > zNear + farAdjuster * (zFar - zNear)
                      : share.ratio * m_view.pixelArea < minPixels)
                continue;
            // Of equal shares the first model stays, and culled models do not get this far.
            if (share.ratio > largest) {
                largest = share.ratio;
                status->SetNeedDetailDrawRefModel(const_cast<OvmRefModel*>(model));
            }
            // The setting belongs to the whole data space, so it is written again for each model
            // ahead of its draw.
            setting.resolutionMode = status->GetResolutionMode(printing, operating, false, share.ratio);
            const OvbMatrix4 modelView = toProject * m_view.modelToEye;
            // Counted before the choice below, so queued models are included.
            ++drawn;
            if (m_manager.GetRefModelViewMode() == RefModelViewMode::SemiTransparent) {
                const float depth = EyeDepth(box);
                // Near models wait in the transparent queue under their depth; far ones fall
                // through and are drawn now without their alpha.
                if (!IsFarEnoughToBeOpaque(depth)) {
                    m_view.state.transparent.emplace(depth,
                                                     std::make_unique<LC_TransparentRefModelDraw>(model, modelView));
                    continue;
                }
            }
            DrawModel(*cad, m_manager, m_view.clipPlanes, toProject, modelView, false);
        }
    }
    bool redraw = false;
    // Has to name the same rule that `byFar` chose for the walk.
    const auto method = m_view.camera.IsParallel() ? OvvRefModelDrawStatusBase::CULLING_BY_FAR_ADJUSTER
                                                   : OvvRefModelDrawStatusBase::CULLING_BY_SCREEN_AREA;
    status->UpdateDrawSetting(method, platform::MillisecondsSince(start), m_view.pixelArea, printing, operating, false,
                              drawn, redraw);
    status->UpdateDrawCount(drawn);
    if (redraw)
        m_manager.InvalidateView(m_view.viewId);
}

} // namespace ovbase
