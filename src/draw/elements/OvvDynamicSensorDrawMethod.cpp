/*
 * Draws a dynamic sensor's current frame as coloured points, together with the outlines of
 * detected boxes. FrameColoring either returns one colour for all points or fills a buffer with
 * four bytes per point; a point's value is first brought into 0 to 1 and then mapped to a colour.
 * Cut boxes work on that same buffer, by setting the alpha of the points outside them to 0. The
 * detected boxes are drawn before the points and under their source's lock. OpenGL reads points
 * and colours from client memory, so the frame and the buffer must stay alive and unmoved until
 * glDrawArrays returns.
 */
#include "ovbase/draw/elements/OvvDynamicSensorDrawMethod.h"

#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/sensors/DynamicSensorCapturedData.h"
#include "ovbase/sensors/DynamicSensorDepthData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"
#include "ovbase/sensors/FrameData.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>

namespace ovbase {
namespace {

using Sensor = OvmDynamicSensorInternal;
using Color = std::array<std::uint8_t, 4>;
using Method = DynamicSensorColoringMethod;
using Type = DynamicSensorColorType;

constexpr Color kWhite{255, 255, 255, 255};
constexpr float kSmallestRange = 1e-6f;
constexpr float kLargestLaserID = 127;
/// Boxes of a capture are shown only this few frames from the frame they were found on.
constexpr std::int64_t kDetectionFrameWindow = 20;
// Position, two full edge lengths and height in metres, then an angle in radians; DrawBoxes does
// not read the eighth.
constexpr std::size_t kFloatsPerBox = 8;
constexpr float kMillimetresPerMetre = 1000;

float Clamp01(float f) {
    return std::clamp(f, 0.0f, 1.0f);
}

// Linear between the limits: 3 between 1 and 5 gives 0.5. With equal or reversed limits the
// divisor becomes kSmallestRange, which turns the scale into a step at `low` instead of dividing
// by zero.
float InRange(float value, float low, float high) {
    return Clamp01((value - low) / std::max(high - low, kSmallestRange));
}

/// 255 up to 60 degrees either side of the hue's centre, falling to 0 within the next 60.
std::uint8_t Ramp(float a) {
    // One wrap is enough, as the largest angle passed in is 300 + 240 = 540.
    if (a > 360)
        a -= 360;
    if (a < 60)
        return static_cast<std::uint8_t>(4.25f * a);
    if (a < 180)
        return 255;
    if (a < 240)
        return static_cast<std::uint8_t>(4.25f * (240 - a));
    return 0;
}

/// Writes the colour of `f`; false for a colour type that has no map.
bool MapColor(float f, Type type, const std::vector<unsigned char>& table, std::uint8_t* rgba) {
    switch (type) {
    case Type::Gray: {
        const auto g = static_cast<std::uint8_t>(255 * f);
        rgba[0] = rgba[1] = rgba[2] = g;
        rgba[3] = 255;
        return true;
    }
    case Type::Hue: {
        // Stopping at 300 degrees keeps the two ends of the scale apart: f = 0 gives (0, 255, 0)
        // and f = 1 gives (255, 255, 0).
        const float h = 300 * f;
        rgba[0] = Ramp(h + 240);
        rgba[1] = Ramp(h + 120);
        rgba[2] = Ramp(h);
        rgba[3] = 255;
        return true;
    }
    case Type::Custom: {
        const std::size_t steps = table.size() / 4;
        // An empty table, or one shorter than a single RGBA entry, shows white and still counts as
        // mapped.
        if (steps == 0) {
            std::copy(kWhite.begin(), kWhite.end(), rgba);
            return true;
        }
        // Rounds down: with 256 steps, f = 0.5 takes step 127 and f = 1 takes step 255, the last.
        const std::size_t step = std::min(static_cast<std::size_t>(f * static_cast<float>(steps - 1)), steps - 1);
        std::copy_n(&table[4 * step], 4, rgba);
        return true;
    }
    default: return false;
    }
}

/// The value of point `i` that a method shows, as f in 0 to 1; empty where the frame lacks it.
std::optional<float> PointValue(const Sensor::FrameData& frame, Method method, std::size_t i,
                                const OvvDrawMethodManager& settings) {
    const float low = settings.GetDynamicSensorColorPositioningMin();
    const float high = settings.GetDynamicSensorColorPositioningMax();
    // Every array is checked against the point count: a damaged frame may carry fewer values than points.
    const auto at = [i](const auto& values) -> std::optional<float> {
        if (i >= values.size())
            return std::nullopt;
        return static_cast<float>(values[i]);
    };
    switch (method) {
    case Method::X:
    case Method::Y:
    case Method::Z: {
        // Relies on X, Y and Z following one another in the enumeration, in the order of the
        // coordinates.
        const std::size_t axis = static_cast<std::size_t>(method) - static_cast<std::size_t>(Method::X);
        return InRange(frame.GetPointsArray()[3 * i + axis], low, high);
    }
    case Method::Intensity:
        if (const auto v = at(frame.GetIntensityArray()))
            return InRange(*v, settings.GetDynamicSensorColorIntensityRangeMin(),
                           settings.GetDynamicSensorColorIntensityRangeMax());
        return std::nullopt;
    case Method::Azimuth:
        // A full turn spans the scale; negative angles are clamped to 0.
        if (const auto v = at(frame.GetAzimuthArray()))
            return Clamp01(*v / (2 * std::numbers::pi_v<float>));
        return std::nullopt;
    case Method::Elevation:
        // From -pi/2 at 0, through the horizontal at 0.5, to pi/2 at 1.
        if (const auto v = at(frame.GetElevationAngleArray()))
            return Clamp01(*v / std::numbers::pi_v<float> + 0.5f);
        return std::nullopt;
    case Method::Depth:
        if (const auto v = at(frame.GetDepthArray()))
            return InRange(*v, low, high);
        return std::nullopt;
    case Method::LaserID:
        if (const auto v = at(frame.GetLaserIDArray()))
            return Clamp01(*v / kLargestLaserID);
        return std::nullopt;
    default: return std::nullopt;
    }
}

/// The colours of a frame: one for all points, or one per point in the buffer.
class FrameColoring {
public:
    // `colors` must have room for four bytes per point of the frame. The settings, sensor and
    // frame are kept by reference and must outlive this object.
    FrameColoring(const OvvDrawMethodManager& settings, const Sensor& sensor, const Sensor::FrameData& frame,
                  std::uint8_t* colors)
        : m_settings(settings), m_sensor(sensor), m_frame(frame), m_colors(colors), m_count(frame.GetPointCount()) {}

    // A returned colour stands for the whole frame, and the buffer has not been written; an empty
    // result means that the colours are to be taken from the buffer.
    std::optional<Color> Run() {
        const Method method = m_settings.GetDynamicSensorColoringMethod();
        if (method == Method::Solid) {
            Color solid{};
            m_settings.GetDynamicSensorSolidColor(solid.data());
            return solid;
        }
        if (method == Method::DepthDifference)
            return ByDepthDifference();
        // DepthDifference is taken to be the last method: one added behind it would be reported as
        // unknown here.
        if (static_cast<int>(method) < 0 || static_cast<int>(method) > static_cast<int>(Method::DepthDifference)) {
            LogError("the sensor's colouring method is unknown");
            return kWhite;
        }
        for (std::size_t i = 0; i < m_count; ++i) {
            // A point without a value keeps its place in the buffer with the "uncalculated"
            // colour, so that colour i still belongs to point i.
            if (const std::optional<float> f = PointValue(m_frame, method, i, m_settings))
                Map(*f, i);
            else
                Set(i, Uncalculated());
        }
        return std::nullopt;
    }

private:
    Color Uncalculated() const {
        Color color{};
        m_settings.GetDynamicSensorDiffUncalcPointColor(color.data());
        return color;
    }

    void Set(std::size_t i, const Color& color) { std::copy(color.begin(), color.end(), m_colors + 4 * i); }

    void Map(float f, std::size_t i) {
        if (!MapColor(f, m_settings.GetDynamicSensorColorType(), m_table, m_colors + 4 * i))
            LogError("the sensor's colour type is unknown");
    }

    std::optional<Color> ByDepthDifference() {
        const Sensor::DynamicSensorDepthData& depth = m_sensor.GetDepthData();
        // Without reference depths no point can be compared, so one colour serves them all and the
        // buffer is not needed.
        if (!depth.IsReady())
            return Uncalculated();
        const auto& header = depth.GetHeaderData();
        const std::vector<double>& reference = depth.GetDepthArray();
        const std::vector<double>& innerProducts = depth.GetInnerProductArray();
        // Weighting takes both the user's setting and a header that says the inner products were
        // calculated.
        const bool weighted =
            m_settings.IsDynamicSensorDiffMeasureAccordingToNormal() && header.IsCalculatedInnerProduct();
        const double rangeMax = header.GetRangeMax();
        const float low = m_settings.GetDynamicSensorColorPositioningMin();
        const float high = m_settings.GetDynamicSensorColorPositioningMax();
        const auto& azimuths = m_frame.GetAzimuthArray();
        const auto& elevations = m_frame.GetElevationAngleArray();
        const auto& depths = m_frame.GetDepthArray();
        for (std::size_t i = 0; i < m_count; ++i) {
            if (i >= azimuths.size() || i >= elevations.size() || i >= depths.size()) {
                Set(i, Uncalculated());
                continue;
            }
            // The point's two angles alone select the reference entry; its depth is only compared
            // with that entry.
            const std::uint64_t k = header.CalcDepthDataIndex(azimuths[i], elevations[i]);
            // A direction outside the table, or a reference beyond the range, gives nothing to
            // compare with.
            if (k >= reference.size() || reference[k] > rangeMax) {
                Set(i, Uncalculated());
                continue;
            }
            // Positive where the point is nearer than the reference. A reference of 10, a depth of
            // 9 and an inner product of 0.5 give 0.5, which limits of -1 and 1 place at 0.75.
            double difference = reference[k] - depths[i];
            if (weighted && k < innerProducts.size())
                difference *= innerProducts[k];
            Map(InRange(static_cast<float>(difference), low, high), i);
        }
        return std::nullopt;
    }

    const OvvDrawMethodManager& m_settings;
    const Sensor& m_sensor;
    const Sensor::FrameData& m_frame;
    std::uint8_t* m_colors;
    const std::size_t m_count;
    // Initialised from m_settings, so it must stay declared after it. Fetching it here keeps the
    // getter out of the loop over the points.
    const std::vector<unsigned char> m_table = m_settings.GetDynamicSensorCustomColor();
};

/// The two box styles, and where the second applies.
struct BoxStyle {
    float width;
    Color color;
    float nearWidth;
    Color nearColor;
    bool nearStyle;
    double nearDistanceSquared;
    // Not owned: the list must outlive the style.
    const std::vector<OvbCoord3>* refPoints;
    // Takes a box position into the space of the reference points.
    OvbMatrix4 toModel;

    // Tests the one position passed in, not the extent of the box. A distance equal to the limit
    // counts as near, and an empty list of reference points makes nothing near.
    bool IsNear(const OvbCoord3& centre) const {
        if (!nearStyle)
            return false;
        const OvbCoord3 model = centre * toModel;
        return std::ranges::any_of(*refPoints,
                                   [&](const OvbCoord3& p) { return (model - p).LengthSQ() <= nearDistanceSquared; });
    }
};

/// Each box as the outline of its four sides; call with the polygon mode set to lines.
void DrawBoxes(const std::vector<float>& boxes, const BoxStyle& style) {
    // An incomplete record at the end is skipped: 20 floats make two boxes.
    for (std::size_t first = 0; first + kFloatsPerBox <= boxes.size(); first += kFloatsPerBox) {
        const float* box = &boxes[first];
        const double x = kMillimetresPerMetre * box[0];
        const double y = kMillimetresPerMetre * box[1];
        const double z = kMillimetresPerMetre * box[2];
        // Half of each edge length, since the corners are laid out to both sides of the position;
        // the height below stays whole, because the box stands from z to z + h.
        const double a = kMillimetresPerMetre / 2 * box[3];
        const double b = kMillimetresPerMetre / 2 * box[4];
        const double h = kMillimetresPerMetre * box[5];
        const double s = std::sin(box[6]);
        const double c = std::cos(box[6]);
        const bool near = style.IsNear({x, y, z});
        // Set before glBegin, because OpenGL rejects a change of line width between glBegin and
        // glEnd.
        glLineWidth(near ? style.nearWidth : style.width);
        glColor4ubv((near ? style.nearColor : style.color).data());
        // The corners in order round the rectangle. A positive angle turns +x towards -y: at 90
        // degrees the offset (a, 0) becomes (0, -a).
        const double corners[4][2] = {{x - c * a - s * b, y + s * a - c * b},
                                      {x - c * a + s * b, y + s * a + c * b},
                                      {x + c * a + s * b, y - s * a + c * b},
                                      {x + c * a - s * b, y - s * a - c * b}};
        glBegin(GL_QUAD_STRIP);
        // The fifth pass repeats corner 0, which closes the strip with the fourth side.
        for (int corner = 0; corner <= 4; ++corner) {
            const double* p = corners[corner % 4];
            glVertex3d(p[0], p[1], z);
            glVertex3d(p[0], p[1], z + h);
        }
        glEnd();
    }
}

/// Draws one source's boxes under its lock, and lets the source repaint this view.
void DrawSourceBoxes(Sensor::DynamicSensorDataBase& source, const BoxStyle& style, bool draw,
                     OvvDrawMethodManager& manager, int viewId) {
    // Covers the walk over the boxes as well as the registration of the view. The view is
    // registered even when `draw` is false, so a source whose boxes are held back now still knows
    // about it.
    const std::lock_guard lock(source.GetMutexAfterDetection());
    if (draw)
        DrawBoxes(source.GetDetectedBoxes(), style);
    source.AddView(&manager, viewId);
}

/// Whether a capture's boxes were found near enough to the frame that it shows. Both are frame numbers, not times.
bool IsDetectionCurrent(const Sensor::DynamicSensorCapturedData& capture) {
    const std::int64_t detectedFrame = capture.GetTimeMicroSecDetected();
    // A negative frame number never counts as current.
    if (detectedFrame < 0)
        return false;
    const auto shownFrame = static_cast<std::int64_t>(capture.GetCurrentFrameTime());
    // The window is strict and runs both ways: boxes from frame 100 show at frame 119 but not at
    // 120.
    return std::abs(detectedFrame - shownFrame) < kDetectionFrameWindow;
}

} // namespace

// Having nothing to show is not a failure: without a source or a frame the result is true. A null
// sensor ends in the same branch as one of the wrong kind, as dynamic_cast passes null through.
bool OvvDynamicSensorDrawMethod::Draw(int viewId, OvmDynamicSensor* sensor, bool&) {
    if (!m_manager)
        return Fail("the sensor draw method has no manager");
    auto* internal = dynamic_cast<Sensor*>(sensor);
    if (!internal)
        return Fail("the sensor is of a kind that cannot be drawn");
    if (viewId < 0 || viewId >= m_manager->GetViewNum())
        return false;
    const Sensor::DynamicSensorDataBase* source = internal->GetCurrentDynamicSensorData();
    // The reception thread goes on closing frames while this one is drawn: hold the stream's frame, so that its ring
    // cannot reuse it meanwhile.
    std::shared_ptr<const Sensor::FrameData> held;
    // Only online data needs this. `held` must live to the end of the function, because `frame`
    // points into it and OpenGL reads the points from it at the end.
    if (const auto* online = dynamic_cast<const Sensor::DynamicSensorOnlineData*>(source))
        held = online->ShareCurrentFrame();
    const Sensor::FrameData* frame = held ? held.get() : internal->GetCurrentFrameData();
    if (!source || !frame)
        return true;

    const std::size_t count = frame->GetPointCount();
    // The buffer only grows, so it may hold old colours beyond the current points; these are not
    // drawn. It has to be resized before its address is handed to FrameColoring.
    if (m_colors.size() < 4 * count)
        m_colors.resize(4 * count);
    std::optional<Color> uniform = FrameColoring(*m_manager, *internal, *frame, m_colors.data()).Run();
    // A custom table brings its own alpha values, which show only with blending.
    bool blend = m_manager->GetDynamicSensorColorType() == Type::Custom;

    const OvmDynamicSensor::CutBoxArray& cuts = internal->GetCutBoxInDrawing();
    if (internal->IsEnableCutBoxInDrawing() && !cuts.empty()) {
        // A copy, so that the sensor's own matrices stay as they are. With the total matrix
        // multiplied in front, one product takes a point through the sensor's placement and then
        // into the box's space.
        OvmDynamicSensor::CutBoxArray boxes = cuts;
        for (auto& [box, matrix] : boxes)
            matrix = internal->GetTotalMatrix() * matrix;
        const std::vector<float>& points = frame->GetPointsArray();
        for (std::size_t i = 0; i < count; ++i) {
            const OvbCoord3 point(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
            // Lying in any one of the boxes is enough to keep a point.
            const bool kept = std::ranges::any_of(
                boxes, [&](const auto& cut) { return cut.first.IsInterference(point * cut.second); });
            // A uniform colour was never written to the buffer, so it is filled in for the kept
            // points. For the others alpha alone matters.
            if (kept && uniform)
                std::copy(uniform->begin(), uniform->end(), &m_colors[4 * i]);
            else if (!kept)
                m_colors[4 * i + 3] = 0;
        }
        // From here on the colours differ per point, and blending is what makes alpha 0 invisible.
        uniform.reset();
        blend = true;
    }

    {
        BoxStyle style{m_manager->GetDetectedObjectsLineWidth(),
                       {},
                       m_manager->GetDetectedObjectsLineWidthNearRefPoints(),
                       {},
                       m_manager->ChangesDetectedObjectsSettingsNearRefPoints(),
                       0,
                       &m_manager->GetRefPoints(),
                       internal->GetTotalMatrix()};
        m_manager->GetDetectedObjectsColor(style.color.data());
        m_manager->GetDetectedObjectsColorNearRefPoints(style.nearColor.data());
        const double nearDistance = m_manager->GetHorizontalDistanceFromRefPoints();
        // Squared once here, so that IsNear can compare squared lengths without a root per
        // reference point.
        style.nearDistanceSquared = nearDistance * nearDistance;
        const OvuKeepGLEnv saved(true);
        // Turns the filled quads of DrawBoxes into outlines.
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        DrawSourceBoxes(internal->GetOnlineData(), style, true, *m_manager, viewId);
        // Online boxes are drawn without an age test; those of a capture only near the frame they
        // were found on.
        for (const auto& capture : internal->GetCapturedDataArray())
            DrawSourceBoxes(*capture, style, IsDetectionCurrent(*capture), *m_manager, viewId);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }

    // Tested only now, so that a frame without points still gets its boxes drawn and its view
    // registered.
    if (count == 0)
        return true;
    // Remembered so that blending is switched off afterwards only if it was off before.
    const bool blendWasOn = glIsEnabled(GL_BLEND);
    if (blend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glPointSize(m_manager->GetDynamicSensorPointSize());
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, frame->GetPointsArray().data());
    if (uniform) {
        // An enabled colour array would override glColor, so it is switched off for the single
        // colour.
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4ubv(uniform->data());
    } else {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, m_colors.data());
    }
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (blend && !blendWasOn)
        glDisable(GL_BLEND);
    return true;
}

} // namespace ovbase
