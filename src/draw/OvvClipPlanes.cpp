/*
 * Holds clip planes, passes them to OpenGL and tests whether points and boxes reach their kept
 * side. The planes are either set one at a time or derived from the faces of a placed box;
 * SetPlane and SetAllPlanesByBox switch between the two modes. Tests against a closed box use the
 * box itself, through m_inverse where needed, and the others use the equations, so both must be
 * refreshed whenever m_box or m_matrix changes.
 */
#include "ovbase/draw/OvvClipPlanes.h"

#include "draw/GlScopes.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <cmath>

namespace ovbase {
namespace {

constexpr double kFaceMarginMm = 0.001;
constexpr double kKeepTolerance = 1e-8;
constexpr double kStatusTolerance = 1e-12;
constexpr int kWhollyInside = 1;
constexpr int kWhollyOutside = -1;

using Equation = std::array<double, 4>;
using Corners = std::array<OvbCoord3, OvbBox::kCornerCount>;

bool CheckIndex(int index) {
    return (index >= 0 && index < OvvClipPlanes::kPlaneCount) || Fail("no such clip plane");
}

// A point is kept when a*x + b*y + c*z + d is not below zero, as with glClipPlane: {0, 0, 1, -5}
// keeps z = 5 and drops z = 4.9, which gives -0.1.
bool Keeps(const Equation& plane, const OvbCoord3& p, double tolerance) {
    return plane[0] * p.x() + plane[1] * p.y() + plane[2] * p.z() + plane[3] >= -tolerance;
}

std::ptrdiff_t CountKept(const Equation& plane, const Corners& corners, double tolerance) {
    return std::ranges::count_if(corners, [&](const OvbCoord3& corner) { return Keeps(plane, corner, tolerance); });
}

Corners CornersOf(const OvbBox& box) {
    Corners corners;
    for (char i = 0; i < OvbBox::kCornerCount; ++i)
        box.GetCorner(i, corners[static_cast<std::size_t>(i)]);
    return corners;
}

Corners PlacedCorners(const float box[2][3], const OvbMatrix4& matrix) {
    Corners corners = CornersOf({OvbCoord3(box[0]), OvbCoord3(box[1])});
    for (OvbCoord3& corner : corners)
        corner *= matrix;
    return corners;
}

OvbBox BoundsOf(const Corners& corners) {
    OvbBox bounds(corners[0], corners[0]);
    for (const OvbCoord3& corner : corners)
        bounds += OvbBox(corner, corner);
    return bounds;
}

OvbVector3 Axis(int index) {
    OvbVector3 axis;
    axis[index % 3] = 1;
    return axis;
}

} // namespace

OvvClipPlanes::OvvClipPlanes(const bool enabled[kPlaneCount], bool boxType, FocusSectionType focus, const OvbBox& box,
                             const OvbMatrix4& matrix, bool inverseStale, const OvbMatrix4& inverse,
                             bool equationsStale, const double equations[4 * kPlaneCount])
    : m_boxType(boxType), m_focus(focus), m_box(box), m_matrix(matrix), m_inverse(inverse) {
    for (int i = 0; i < kPlaneCount; ++i) {
        m_enabled[i] = enabled[i];
        std::copy_n(equations + 4 * i, 4, m_equations[i].begin());
    }
    if (inverseStale)
        UpdateInverse();
    // Equations set one by one cannot be derived from the box, so only box mode recomputes them.
    if (boxType && equationsStale)
        UpdatePlaneCoefficient();
}

void OvvClipPlanes::SetEnabledPlane(int index, bool enabled) {
    if (CheckIndex(index))
        m_enabled[index] = enabled;
}

bool OvvClipPlanes::IsEnabledPlane(int index) const {
    return CheckIndex(index) && m_enabled[index];
}

bool OvvClipPlanes::IsEnabledAtLeastOne() const {
    return std::ranges::any_of(m_enabled, std::identity());
}

bool OvvClipPlanes::IsEnabledAll() const {
    return std::ranges::all_of(m_enabled, std::identity());
}

void OvvClipPlanes::SetPlane(int index, double a, double b, double c, double d) {
    if (!CheckIndex(index))
        return;
    // One plane set by hand ends box mode, as the equations no longer follow from the box; the
    // other planes keep theirs.
    m_boxType = false;
    m_equations[index] = {a, b, c, d};
}

void OvvClipPlanes::GetPlane(int index, double equation[4]) const {
    if (CheckIndex(index))
        std::ranges::copy(m_equations[index], equation);
}

void OvvClipPlanes::SetAllPlanesByBox(const OvbBox& box, const OvbMatrix4& matrix) {
    m_boxType = true;
    m_box = box;
    m_matrix = matrix;
    UpdateInverse();
    UpdatePlaneCoefficient();
}

void OvvClipPlanes::UpdateInverse() {
    m_inverse = m_matrix;
    m_inverse.Inverse();
}

// Even indices are minimum faces and odd ones maximum faces of axis i / 2. The normal is the cross
// product of two placed edges, turned inwards, and d puts the plane a small margin outside the
// face. For x from 0 to 10 and an identity matrix, plane 1 becomes {-1, 0, 0, 10.001} and keeps x
// up to 10.001. A face whose normal cannot be normalised keeps its former equation.
void OvvClipPlanes::UpdatePlaneCoefficient() {
    for (int i = 0; i < kPlaneCount; ++i) {
        const int axis = i / 2;
        const bool atMaximum = i % 2 == 1;
        OvbCoord3 onFace;
        onFace[axis] = (atMaximum ? m_box.GetMax() : m_box.GetMin())[axis];

        const OvbCoord3 origin = onFace * m_matrix;
        const auto placedAxis = [&](int index) { return (onFace + Axis(index)) * m_matrix - origin; };
        OvbVector3 inward = placedAxis(axis + 1) * placedAxis(axis + 2) * (atMaximum ? -1.0 : 1.0);
        // A mirroring matrix turns the cross product outwards.
        if (inward % placedAxis(axis) * (atMaximum ? -1.0 : 1.0) < 0)
            inward = -inward;

        if (std::abs(inward.Normalize().Length() - 1) <= 1e-4)
            m_equations[i] = {inward.x(), inward.y(), inward.z(), kFaceMarginMm - inward % OvbVector3(origin.Data())};
        else
            LogError("the clip box's matrix flattens a face");
    }
}

void OvvClipPlanes::SetupGLClipPlane(double scale) const {
    for (int i = 0; i < kPlaneCount; ++i) {
        GlSwitch(GL_CLIP_PLANE0 + i, m_enabled[i]);
        if (m_enabled[i]) {
            Equation scaled = m_equations[i];
            // Scaling d alone fits the plane to coordinates multiplied by scale: {1, 0, 0, -2}
            // with 0.001 keeps x from 0.002 upwards. glClipPlane applies the modelview matrix
            // current at the call, so that must be set beforehand.
            scaled[3] *= scale;
            glClipPlane(GL_CLIP_PLANE0 + i, scaled.data());
        }
    }
}

bool OvvClipPlanes::IsInterference(const OvbCoord3& point, double tolerance) const {
    return IsInterferenceWithoutMatrix(IsClosedBox() ? point * m_inverse : point, tolerance);
}

bool OvvClipPlanes::IsInterference(const OvbMatrix4& toModel, const float point[3]) const {
    return !IsEnabledAtLeastOne() || IsInterference(OvbCoord3(point) * toModel);
}

// The point must already be in the box's space when the planes form a closed box, and in the space
// of the equations otherwise.
bool OvvClipPlanes::IsInterferenceWithoutMatrix(const OvbCoord3& point, double tolerance) const {
    if (IsClosedBox()) {
        const OvbVector3 margin(tolerance, tolerance, tolerance);
        return OvbBox(m_box.GetMin() - margin, m_box.GetMax() + margin).IsInterference(point);
    }
    for (int i = 0; i < kPlaneCount; ++i) {
        if (m_enabled[i] && !Keeps(m_equations[i], point, kKeepTolerance + tolerance))
            return false;
    }
    return true;
}

bool OvvClipPlanes::IsInterferenceWithoutMatrix(const OvbBox& box) const {
    if (IsClosedBox())
        return m_box.IsInterference(box);
    const Corners corners = CornersOf(box);
    for (int i = 0; i < kPlaneCount; ++i) {
        // Rejects only when all corners are beyond one plane, so a box near an edge between planes
        // may pass although it lies outside.
        if (m_enabled[i] && CountKept(m_equations[i], corners, kKeepTolerance) == 0)
            return false;
    }
    return true;
}

bool OvvClipPlanes::MayInterference(const OvbMatrix4& toModel, const float box[2][3]) const {
    if (!IsEnabledAtLeastOne())
        return true;
    // The bounds of a turned box are larger than the box, so this can say yes to a near miss but
    // not no to an overlap.
    if (IsClosedBox())
        return m_box.IsInterference(BoundsOf(PlacedCorners(box, toModel * m_inverse)));

    const Corners corners = PlacedCorners(box, toModel);
    for (int i = 0; i < kPlaneCount; ++i) {
        if (m_enabled[i] && CountKept(m_equations[i], corners, kKeepTolerance) == 0)
            return false;
    }
    return true;
}

// The status array carries results from a box to boxes nested in it: a plane marked 1 needs no
// further test, and one marked -1 rejects at once. The marks hold only for boxes inside the one
// that set them, so an unrelated box must start from another value, such as 0. When some but not
// all corners are kept, the mark stays and the plane is tested again next time.
bool OvvClipPlanes::MayInterference(int status[kPlaneCount], const OvbMatrix4& toModel, const float box[2][3]) const {
    if (!IsEnabledAtLeastOne() || IsClosedBox())
        return MayInterference(toModel, box);

    const Corners corners = PlacedCorners(box, toModel);
    for (int i = 0; i < kPlaneCount; ++i) {
        if (!m_enabled[i] || status[i] == kWhollyInside)
            continue;
        const auto kept = status[i] == kWhollyOutside ? 0 : CountKept(m_equations[i], corners, kStatusTolerance);
        if (kept == 0) {
            status[i] = kWhollyOutside;
            return false;
        }
        if (kept == OvbBox::kCornerCount)
            status[i] = kWhollyInside;
    }
    return true;
}

} // namespace ovbase
