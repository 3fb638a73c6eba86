/*
 * Draws the reference models and reference points of the view's projects. DrawRefModels derives a
 * time budget, a smallest screen area and culling planes from the view, then walks the projects'
 * octrees with them. A model that must look translucent goes into the view state's list for
 * DrawTransparent, while an opaque one is drawn at once through the view's CAD adapter. The count
 * and time of the pass go back into the view's OvvRefModelDrawStatus, which supplies the limits
 * for the next frame. DrawRefPoints is independent of this and has no time limit.
 */
#include "draw/DrawFrame.h"
#include "draw/HbxViews.h"
#include "draw/TransparentElements.h"
#include "hbx/HbxDataSpace.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/draw/elements/OvvRefModelDrawMethod.h"
#include "ovbase/draw/elements/OvvRefModelDrawStatus.h"
#include "ovbase/draw/elements/OvvRefPointDrawMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmOctreeEnumerator.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/spatial/OvuOctreeUtil.h"
#include "platform/Clock.h"

#include <algorithm>
#include <limits>

// The reference CAD models of a frame, within a time budget that grows while the view rests, and the reference
// points.
namespace ovbase {
namespace {

using Rgb = std::array<unsigned char, 3>;

constexpr std::uint32_t kMinBudgetMs = 40;
// Each doubling is one left shift. The cap keeps a 32-bit limit shifted in 64 bits from
// overflowing: below 2^32 times 2^20 stays below 2^52.
constexpr int kMaxBudgetDoublings = 20;
constexpr Rgb kHighlighted{0, 255, 255};
// LC_TransparentRefModelDraw::Draw repeats these colours as literals. Change both together, or a
// model changes hue when it turns translucent.
constexpr Rgb kGroundPolygon{168, 168, 168};
constexpr Rgb kPolygon{84, 112, 170};

/// The colour that a model is drawn in when opaque; none for its own colours.
std::optional<Rgb> OpaqueColour(const OvmRefModel& model, bool highlighted) {
    if (highlighted)
        return kHighlighted;
    // Other model types keep their own colours even if a custom one is set. For polygon types the
    // custom colour goes before the ground default.
    if (!model.IsPolygonTypeRefModel())
        return std::nullopt;
    if (model.IsSetCustomColor()) {
        const std::vector<unsigned char>& custom = model.GetCustomColor();
        return Rgb{custom[0], custom[1], custom[2]};
    }
    return model.IsGroundPolygon() ? kGroundPolygon : kPolygon;
}

void DrawIntersections(const std::vector<float>& points, float pointSize) {
    const GlSwitchScope unlit(GL_LIGHTING, false);
    glColor4f(1, 0, 0, 1);
    glPointSize(pointSize);
    glBegin(GL_POINTS);
    // The points are a flat run of x, y, z. Seven floats give two points and the odd one is
    // ignored; adding to i, not subtracting from the unsigned size, keeps an empty vector from
    // wrapping.
    for (std::size_t i = 0; i + 2 < points.size(); i += 3)
        glVertex3f(points[i], points[i + 1], points[i + 2]);
    glEnd();
}

} // namespace

bool DrawFrame::DrawRefModels() {
    const OvuKeepGLEnv saved(true);
    OvvRefModelDrawStatus* status = m_manager.GetRefModelDrawStatus(m_view.viewId);
    auto* adapter = dynamic_cast<st_HbxView*>(m_manager.GetHbxView(m_view.viewId));
    OvvRefModelDrawMethod* method = m_manager.GetRefModelDrawMethod();
    // A missing method or status fails the pass, but a view without a CAD adapter just has no
    // models to draw and counts as success.
    if (!method || !status)
        return Fail("no reference-model draw method");
    if (!adapter)
        return true;

    const std::uint32_t t0 = platform::Tick();
    std::uint32_t carried = 0;
    const bool printing = m_manager.IsPrinting();
    const bool operated = m_view.IsOperated();
    const bool parallel = m_view.camera.IsParallel();
    // Must come before the counts are read below, so that a moving view does not inherit the
    // longer budget of a resting one.
    if (operated || m_view.cameraChanged)
        status->ResetDrawCount();
    const auto hardLimit = static_cast<std::uint32_t>(status->GetGoalViewingDrawTime() * 1.5);
    // With a goal of 100 ms the hard limit is 150 ms, and a continue count of 3 makes the budget
    // 150 << 3 = 1200 ms. A goal of 20 ms gives a hard limit of 30 ms, but the budget starts from
    // the 40 ms floor.
    const std::uint64_t budget = std::min<std::uint64_t>(std::uint64_t{std::max(hardLimit, kMinBudgetMs)} << std::min(
                                                             status->GetDrawContinueCount(), kMaxBudgetDoublings),
                                                         std::numeric_limits<std::uint32_t>::max());
    const double q = m_view.quarterArea;
    double minArea = (parallel || printing) ? status->GetMinScreenAreaLimit()
                     : operated             ? status->GetViewingMinScreenArea()
                                            : status->GetDetailDrawMinScreenArea();
    // Brings the limit to the scale of the areas that the enumerator reports. The limit set later
    // in the loop needs the same division.
    minArea /= q;

    const OvvDrawMethodManagerViewInfo& camera = m_view.camera;
    double zNear = camera.GetFrustumNear(), zFar = camera.GetFrustumFar();
    // A parallel view limits its work by depth. With near 1, far 101 and an adjuster of 0.5, far
    // becomes 51, or near becomes 51 in swap mode. The changed values only shape the culling
    // planes, not the projection.
    if (parallel && !printing) {
        const double adjust = operated ? status->GetViewingFarAdjuster() : status->GetDetailDrawFarAdjuster();
        if (OvuOctreeUtil::IsNearFarSwapModeDuringOrtho())
            zNear = zFar + (zNear - zFar) * adjust;
        else
            zFar = zNear + (zFar - zNear) * adjust;
    }
    std::vector<OvbPlane> planes;
    OvbCoord3 eye;
    OvuOctreeUtil::CalcCullingPlaneFromViewVolume(m_view.eyeToModel, camera.GetFrustumLeft(), camera.GetFrustumRight(),
                                                  camera.GetFrustumBottom(), camera.GetFrustumTop(), zNear, zFar,
                                                  parallel, planes, eye);
    OvuOctreeUtil::CalcCullingPlaneFromClipPlanes(OvbMatrix4(), m_view.clipPlanes, planes);

    int drawn = 0;
    double largest = 0;
    OvmRefModel* best = nullptr;
    bool over = false, switched = false, aborted = false;
    for (const OvmFiles* project : m_view.projects) {
        if (aborted)
            break;
        OvmOctreeEnumerator<OvmRefModel*> models =
            project->GetRefModelEnumerator(m_view.modelToScreen, planes, eye, false);
        models.EnableVisibleCheck();
        models.EnableCullingCheckForData();
        models.SetMinArea(minArea);
        const OvmOctreeEnumerator<OvmRefModel*>::NodeData* datum = nullptr;
        double area = 0;
        while (models.GetNext(datum, area)) {
            if (m_view.IsAborted()) {
                aborted = true;
                break;
            }
            OvmRefModel* model = datum->element;
            if (!model || area < minArea || !m_manager.IsDrawRefModel(model))
                continue;
            // Noted before the time checks, so that a model the pass stops at can still be chosen
            // for detail.
            if (area > largest)
                largest = area, best = model;
            // Models put off to the transparent pass cost their time later, so their last drawing
            // times are charged here in advance.
            const std::uint64_t elapsed = carried + (platform::Tick() - t0);
            // Time alone cannot stop the pass until it has drawn more models than the last count,
            // so that even slow models make progress. Printing is exempt from both conditions.
            // Once set, the flag stays set for the remaining projects too.
            if (!printing && ((drawn > status->GetLastDrawnModelNum() && elapsed > budget) ||
                              (!camera.IsInViewOperating() && m_manager.IsQuickResponseAndMouseMoved())))
                over = true;
            if (over) {
                // The budget is never below the hard limit, so a spent budget ends the pass here.
                // The switch below serves a moved mouse with time left: the model in hand is still
                // drawn, and later ones must meet the limit for an operated view.
                if (elapsed > hardLimit) {
                    aborted = true;
                    break;
                }
                if (!switched) {
                    minArea = status->GetViewingMinScreenArea() / q;
                    models.SetMinArea(minArea);
                    switched = true;
                }
            }
            // The status still names the detail model chosen by an earlier pass, because this pass
            // stores its own choice only after the loop.
            const int mode = status->GetResolutionMode(printing, operated, switched, area,
                                                       model == status->GetNeedDetailDrawRefModel());
            const OvbMatrix4& total = model->GetTotalMatrix();
            const ModelviewScope placed = m_view.Place(total);
            const bool highlighted = model->IsInHighlightInstancePath();
            const bool visibleScansOnly = m_manager.IsDetectCollisionWithVisibleScanOnly();
            const bool collide =
                m_manager.IsDetectCollision() && model->IsIntersectWithPointClouds(total, visibleScansOnly);
            bool semi = !highlighted && OvvViewCondition::IsDrawRefModelSemiTransparent(
                                            model->IsPolygonTypeRefModel() ? m_manager.GetPolygonViewMode()
                                                                           : m_manager.GetRefModelViewMode());
            // A collision makes even a highlighted model translucent. The points are drawn now,
            // under the model's matrix, and with the same scan filter as the test that found them.
            if (collide) {
                semi = true;
                DrawIntersections(model->GetPointIntersect(visibleScansOnly),
                                  m_manager.GetPointSize(m_view.viewId) * 3);
            }
            double box[2][3];
            if (semi && model->CalcMMBoxTransformedWithMatrix(box)) {
                const float depth = EyeDepth(box);
                if (!collide && IsFarEnoughToBeOpaque(depth)) {
                    semi = false;
                } else {
                    // The list owns the element, but the element only points to the model, which
                    // must live until the list is drawn or cleared. The resolution mode is stored
                    // because the shared draw setting will have changed by then.
                    m_view.state.transparent.emplace(
                        depth, std::make_unique<LC_TransparentRefModelDraw>(model, mode, collide, highlighted));
                    carried += model->GetLastSemiTransparentDrawingTime();
                }
            }
            if (!semi) {
                // This setting is shared by all models, so it is set anew before each one is
                // prepared.
                hbx::HbxDataSpace::GetInstance().GetDrawSetting().resolutionMode = mode;
                if (!adapter->PrepareModel(total, model)) {
                    LogError("a reference model could not be prepared");
                    continue;
                }
                // Declared outside the condition so that the tint lasts until the model has been
                // drawn and released.
                std::optional<st_HbxOpenGLDraw::DrawColorChangerForHighlighted> tint;
                if (highlighted)
                    tint.emplace(adapter->GetDraw());
                adapter->DrawModel(OpaqueColour(*model, highlighted), false, 255);
                adapter->ReleaseModel();
            }
            ++drawn;
        }
    }
    status->SetNeedDetailDrawRefModel(best);
    // An interrupted frame says nothing about drawing speed, so its time is not reported and no
    // redraw is requested from here.
    if (!m_view.IsAborted()) {
        bool redraw = false;
        status->UpdateDrawSetting(parallel ? OvvRefModelDrawStatus::CULLING_BY_FAR_ADJUSTER
                                           : OvvRefModelDrawStatus::CULLING_BY_SCREEN_AREA,
                                  platform::Tick() - t0, m_view.pixelArea, printing, operated, aborted, drawn, redraw);
        if (aborted || redraw)
            m_manager.InvalidateView(m_view.viewId);
    }
    status->UpdateDrawCount(drawn);
    // The CAD library sets clip planes in the model's frame, so the view's own are put back for
    // what is drawn next.
    m_view.clipPlanes.SetupGLClipPlane(m_manager.GetDrawScale());
    return true;
}

void DrawFrame::DrawRefPoints() {
    OvvRefPointDrawMethod* method = m_manager.GetRefPointDrawMethod();
    if (!method)
        return;
    const OvuKeepGLEnv saved(true);
    for (const OvmFiles* project : m_view.projects) {
        if (project->GetRefPointArray().empty())
            continue;
        // Points are stored in their project's frame, so one matrix serves the whole array.
        const ModelviewScope placed = m_view.Place(project->GetMatrix());
        for (const OvmRefPoint* point : project->GetRefPointArray()) {
            if (point)
                method->Draw(point, m_view.viewId);
        }
    }
}

} // namespace ovbase
