/*
 * Draws the shapes, sensors, distance circles, notes and clip box of one view's frame, all from
 * the shared frame view m_view. Shapes come from an octree walk culled by the view volume and the
 * clip planes; those that must blend are queued by eye depth in the state's transparent list
 * instead of being drawn at once. Objects are placed by scopes that load a matrix and restore the
 * former one. The loops over shapes and sensors stop as soon as the frame is aborted.
 */
#include "draw/DrawFrame.h"
#include "draw/TransparentElements.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/elements/OvvDynamicSensorDrawMethod.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmOctreeEnumerator.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "ovbase/spatial/OvuOctreeUtil.h"

#include <cmath>
#include <numbers>

// The passes of the opaque pass that draw elements, each through the octree of its kind.
namespace ovbase {

void DrawBoxFaces(const OvbBox& box, const float color[4], bool opaqueOutlines);

namespace {

/// Square pixels that an element must cover to be drawn.
constexpr double kMinShapePixels = 4.0;

} // namespace

// Gathers the planes of the view volume and then those of the clip planes in one vector, both in
// model coordinates, so that one walk can test against both. The eye position comes back through
// the parameter.
std::vector<OvbPlane> DrawFrame::CullingPlanes(OvbCoord3& eye) const {
    const OvvDrawMethodManagerViewInfo& camera = m_view.camera;
    std::vector<OvbPlane> planes;
    OvuOctreeUtil::CalcCullingPlaneFromViewVolume(
        m_view.eyeToModel, camera.GetFrustumLeft(), camera.GetFrustumRight(), camera.GetFrustumBottom(),
        camera.GetFrustumTop(), camera.GetFrustumNear(), camera.GetFrustumFar(), camera.IsParallel(), planes, eye);
    OvuOctreeUtil::CalcCullingPlaneFromClipPlanes(OvbMatrix4(), m_view.clipPlanes, planes);
    return planes;
}

// Measures at the middle of the box, so a box from (0, 0, 0) to (10, 20, 30) is judged by (5, 10,
// 15). The result is the eye-space z with the draw scale in it, not a distance: it falls as the
// box moves away from the camera.
float DrawFrame::EyeDepth(const double box[2][3]) const {
    const OvbCoord3 centre((box[0][0] + box[1][0]) / 2, (box[0][1] + box[1][1]) / 2, (box[0][2] + box[1][2]) / 2);
    return static_cast<float>((centre * m_view.modelToEye).z());
}

// Since z falls with distance, a range of -50 makes a depth of -80 opaque and leaves -20
// transparent. With a parallel camera the answer is always no.
bool DrawFrame::IsFarEnoughToBeOpaque(float depth) const {
    return !m_view.camera.IsParallel() && m_manager.GetTransparentDisplayRange() >= depth;
}

void DrawFrame::DrawShapes() {
    OvbCoord3 eye;
    const std::vector<OvbPlane> planes = CullingPlanes(eye);
    for (const OvmFiles* project : m_view.projects) {
        OvmOctreeEnumerator<OvmShape*> shapes = project->GetShapeEnumerator(m_view.modelToScreen, planes, eye, false);
        // The pixel limit is converted to the octree's unit of area, a quarter of the viewport:
        // 800 by 600 pixels give a quarter of 120000 and a limit of 4 / 120000, about 0.000033.
        const double minArea = kMinShapePixels / m_view.quarterArea;
        shapes.EnableVisibleCheck();
        shapes.EnableCullingCheckForData();
        shapes.SetMinArea(minArea);
        const OvmOctreeEnumerator<OvmShape*>::NodeData* datum = nullptr;
        double area = 0;
        while (shapes.GetNext(datum, area)) {
            if (m_view.IsAborted())
                return;
            const OvmShape* shape = datum->element;
            if (area < minArea || !shape || !shape->IsVisibleElementForDraw())
                continue;
            OvvShapeDrawMethodInterface* method = m_manager.GetShapeDrawMethod(shape->GetShapeType());
            if (!method)
                continue;
            if (shape->IsTransparent()) {
                double box[2][3];
                // Without a box there is no depth to sort by, so such a shape falls through and is
                // drawn at once, as is one far enough away.
                if (shape->CalcMMBoxTransformedWithMatrix(box)) {
                    const float depth = EyeDepth(box);
                    if (!IsFarEnoughToBeOpaque(depth)) {
                        m_view.state.transparent.emplace(depth, std::make_unique<LC_TransparentShapeDraw>(shape));
                        continue;
                    }
                }
            }
            const ModelviewScope placed = m_view.Place(shape->GetTotalMatrix());
            method->Draw(shape, m_view.viewId, false);
        }
    }
}

bool DrawFrame::DrawSensors() {
    OvvDynamicSensorDrawMethod* method = m_manager.GetDynamicSensorDrawMethod();
    if (!method) {
        LogError("there is no draw method for live sensors");
        return false;
    }
    // Advanced once before the loop, so that the sensors of all projects are set from the same
    // update.
    m_manager.UpdateDynamicSensorCurrentTime();
    // A recording that plays stops once every shown recording has reached its last frame.
    bool allEnded = true;
    for (const OvmFiles* project : m_view.projects) {
        for (OvmDynamicSensor* sensor : project->GetDynamicSensorArray()) {
            if (m_view.IsAborted())
                return true;
            auto* internal = dynamic_cast<OvmDynamicSensorInternal*>(sensor);
            if (!internal || !internal->IsShow())
                continue;
            const ModelviewScope placed = m_view.Place(internal->GetTotalMatrix());
            bool ended = false;
            internal->SetCurrentFrame(m_manager.GetDynamicSensorTimeMicroSec(), ended);
            // Only sensors with captured data count here: others cannot keep playback going, and
            // if none with captured data is shown, allEnded stays true.
            if (internal->GetCurrentDataType() == OvmDynamicSensor::kCapturedData)
                allEnded = allEnded && ended;
            if (!method->Draw(m_view.viewId, internal, ended))
                LogError("a live sensor could not be drawn");
        }
    }
    // An aborted frame returns before this point, so it leaves playback as it is.
    if (m_manager.IsPlayingDynamicSensor() && allEnded)
        m_manager.SetPlayDynamicSensor(false);
    return true;
}

void DrawFrame::DrawDetectionCircles() {
    // Around each reference point, the distance within which detected objects stand out.
    constexpr int kSides = 32;
    unsigned char rgba[4];
    m_manager.GetCircleColor(rgba);
    glColor4ubv(rgba);
    glLineWidth(m_manager.GetCircleLineWidth());
    const double radius = m_manager.GetHorizontalDistanceFromRefPoints();
    const ModelviewScope placed = m_view.Place(OvbMatrix4()); // Model units, at the draw scale.
    for (const OvbCoord3& point : m_manager.GetRefPoints()) {
        glBegin(GL_LINE_LOOP);
        // The steps are 11.25 degrees; i = 8 gives 90 degrees, the point one radius away in +y.
        // The line loop joins the last corner to the first, so i = 32 is not needed.
        for (int i = 0; i < kSides; ++i) {
            const double angle = i * 2 * std::numbers::pi / kSides;
            glVertex3f(static_cast<float>(point.x() + radius * std::cos(angle)),
                       static_cast<float>(point.y() + radius * std::sin(angle)), static_cast<float>(point.z()));
        }
        glEnd();
    }
}

void DrawFrame::DrawNotes() {
    // Notes are labels over the scene; a section does not cut them.
    const ClipPlaneSuspension unclipped;
    for (const OvmFiles* project : m_view.projects) {
        const OvuKeepGLEnv saved(true);
        for (OvmNote* note : project->GetNoteArray()) {
            if (!note)
                continue;
            m_manager.DrawOneNote(m_view.viewId, project->GetMatrix(), note, false);
            if (note->IsHighlight())
                m_manager.DrawOneNote(m_view.viewId, project->GetMatrix(), note, true);
        }
    }
}

void DrawFrame::DrawClipPlaneBox() {
    const OvuKeepGLEnv saved(true);
    const ClipPlaneSuspension unclipped;
    unsigned char rgba[4];
    m_manager.GetClipPlaneColor(rgba);
    const float color[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    const float specular[4] = {0.3f, 0.3f, 0.3f, 0.5f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, color);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glColor4fv(color);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The box is blended, so it must not write depth that would hide what is drawn behind it
    // later.
    glDepthMask(GL_FALSE);
    if (!m_view.clipPlanes.IsBoxType())
        return;
    const ModelviewScope placed = m_view.Place(m_view.clipPlanes.GetMatrix());
    DrawBoxFaces(m_view.clipPlanes.GetBox(), color, false);
}

} // namespace ovbase
