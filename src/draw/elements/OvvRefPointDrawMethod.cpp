/*
 * Draws a reference point either as a 16 by 16 bitmap of constant screen size or as a lit sphere
 * with a real radius. Draw picks the form by the point's type. For spheres it first asks
 * CalcDivisionNumForSphere how finely to divide them, or whether to leave them out, based on the
 * view's frustum and viewport. The GLU quadric is made when the first sphere is drawn and then
 * kept for the life of the object.
 */
#include "ovbase/draw/elements/OvvRefPointDrawMethod.h"

#include "draw/GlScopes.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmRefPoint.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <array>
#include <cstdint>
#include <utility>

namespace ovbase {
namespace {

using RefPointType = decltype(std::declval<OvmRefPoint>().GetType());
using Marker = std::array<std::uint16_t, 16>;
/// Bottom row first; the most significant bit is the left pixel.
constexpr Marker kPlus{0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0xFFFF,
                       0xFFFF, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180};
// The wide rows come first because the bitmap starts at the bottom, so the triangle points
// upwards.
constexpr Marker kTriangle{0xFFFF, 0xFFFF, 0x7FFE, 0x7FFE, 0x3FFC, 0x3FFC, 0x1FF8, 0x1FF8,
                           0x0FF0, 0x0FF0, 0x07E0, 0x07E0, 0x03C0, 0x03C0, 0x0180, 0x0180};
constexpr Marker kCross{0x8001, 0xC003, 0x6006, 0x300C, 0x1818, 0x0C30, 0x0660, 0x03C0,
                        0x0180, 0x03C0, 0x0660, 0x0C30, 0x1818, 0x300C, 0x6006, 0xC003};

constexpr int kMarkerSide = 16;
constexpr int kFineDivisions = 18;
constexpr int kCoarseDivisions = 10;
constexpr float kShininess = 5;

// Several types share a marker. Null stands for a type without one, which makes Draw return false.
const Marker* MarkerOf(RefPointType type) {
    switch (type) {
    case RefPointType::kPlus:
    case RefPointType::kLocalPlus: return &kPlus;
    case RefPointType::kCross:
    case RefPointType::kLocalCross:
    case RefPointType::kLocalOther: return &kCross;
    case RefPointType::kTriangle: return &kTriangle;
    default: return nullptr;
    }
}

/// Rows of two bytes padded to four, as the default unpack alignment reads them.
std::array<GLubyte, 4 * kMarkerSide> MarkerBits(const Marker& marker) {
    // The array starts as zeros, so the two padding bytes of each row need no writing. A row of
    // 0x8001 becomes 0x80, 0x01, 0, 0, high byte first because it holds the left pixels.
    std::array<GLubyte, 4 * kMarkerSide> bits{};
    for (int row = 0; row < kMarkerSide; ++row) {
        bits[4 * row] = static_cast<GLubyte>(marker[row] >> 8);
        bits[4 * row + 1] = static_cast<GLubyte>(marker[row] & 0xFF);
    }
    return bits;
}

/// Squared pixels from `value` to the range 0 to `size` - 1.
double Beyond(int value, int size) {
    // For a size of 1000, a value of -3 gives 9, 1029 gives 900 and 999 gives 0. Squares let the
    // caller add both axes without taking a root.
    if (value < 0)
        return static_cast<double>(value) * value;
    if (value > size - 1)
        return static_cast<double>(value - (size - 1)) * (value - (size - 1));
    return 0;
}

} // namespace

// Owns the GLU object, so that destroying the draw method also frees it. A null handle means that
// no sphere has been drawn yet.
struct OvvRefPointDrawMethod::Quadric {
    GLUquadric* handle = nullptr;
    ~Quadric() {
        if (handle)
            gluDeleteQuadric(handle);
    }
};

OvvRefPointDrawMethod::OvvRefPointDrawMethod(OvvDrawMethodManager* manager)
    : m_manager(manager), m_quadric(std::make_unique<Quadric>()) {}

// Defined here and not in the header, because the unique pointer can delete a Quadric only where
// that type is complete.
OvvRefPointDrawMethod::~OvvRefPointDrawMethod() = default;

bool OvvRefPointDrawMethod::Draw(const OvmRefPoint* point, int viewId) {
    if (!point)
        return Fail("no reference point to draw");
    // A hidden point counts as success, as there was nothing to draw.
    if (!point->IsShow())
        return true;
    const bool highlighted = point->IsInHighlightInstancePath();
    // Dropping green turns white into magenta for a highlighted point.
    const GLubyte color[4] = {255, static_cast<GLubyte>(highlighted ? 0 : 255), 255, 255};
    const OvbCoord3& centre = point->GetCoordinates();
    const RefPointType type = point->GetType();
    if (type != RefPointType::kSphere && type != RefPointType::kLocalSphere) {
        const Marker* marker = MarkerOf(type);
        if (!marker)
            return false;
        const PassStateScope unlit;
        // The colour must be set before glRasterPos, which stores the current colour with the
        // raster position; a later change would not affect the bitmap.
        glColor4ubv(color);
        glRasterPos3d(centre.x(), centre.y(), centre.z());
        const auto bits = MarkerBits(*marker);
        // The origin of 8, 8 centres the bitmap on the point.
        glBitmap(kMarkerSide, kMarkerSide, kMarkerSide / 2.0f, kMarkerSide / 2.0f, 0, 0, bits.data());
        return true;
    }

    // A failed gluNewQuadric leaves the handle null, so the next call tries again.
    if (!m_quadric->handle && !(m_quadric->handle = gluNewQuadric()))
        return false;
    // A radius of zero or less means that the default applies.
    const double radius = point->GetRadius() > 0 ? point->GetRadius() : OvmRefPoint::GetDefaultRadius();
    const int divisions = CalcDivisionNumForSphere(viewId, centre, radius);
    // Nothing visible, an empty viewport or no manager: skipping the sphere is still reported as
    // success.
    if (divisions < 1)
        return true;
    const PassStateScope lit({.lit = true});
    const float surface[4] = {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, 1};
    const float specular[4] = {1, 1, 1, 1};
    const float emission[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT, GL_AMBIENT, surface);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, surface);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, kShininess);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(centre.x(), centre.y(), centre.z());
    gluSphere(m_quadric->handle, radius, divisions, divisions);
    glPopMatrix();
    return true;
}

// Returns the number of slices and stacks, or -1 when the sphere is not to be drawn.
int OvvRefPointDrawMethod::CalcDivisionNumForSphere(int viewId, const OvbCoord3& centre, double radius) const {
    if (!m_manager)
        return -1;
    const OvvDrawMethodManagerViewInfo& view = m_manager->GetViewInfo(viewId);
    const int width = view.GetViewportRight() - view.GetViewportLeft();
    const int height = view.GetViewportBottom() - view.GetViewportTop();
    if (width < 1 || height < 1)
        return -1;
    using Projection = OvvDrawMethodManagerViewInfo::Projection;
    // The world size of one pixel on the near plane. In perspective it grows with depth: a frustum
    // 2 wide on 1000 pixels gives 0.002, and at z = -50 with the near plane at 1 it becomes 0.1.
    double pixel = (view.GetFrustumRight() - view.GetFrustumLeft()) / width;
    const double z = (centre * view.GetModelviewMatrix()).z();
    const bool perspective = view.GetProjection() == Projection::Perspective;
    if (perspective)
        pixel *= -(z / view.GetFrustumNear());
    const ScreenPoint screen = view.WorldToScreen(centre);
    const double outside = Beyond(screen.x, width) + Beyond(screen.y, height);
    // Compares squared world distances: 30 pixels outside at 0.1 each is 9, so a radius of 2 (4)
    // lies beside the view and a radius of 4 (16) still reaches into it.
    const bool beside = outside * pixel * pixel > radius * radius;
    switch (view.GetProjection()) {
    case Projection::Parallel: return beside ? kCoarseDivisions : kFineDivisions;
    case Projection::Perspective:
        if (beside)
            return kCoarseDivisions;
        // The eye looks along negative z, so this tests whether the whole sphere lies before the
        // near plane or behind the far one. With the far plane at 100, z = -102 and radius 1 give
        // -101, which is left out.
        if (z - radius > -view.GetFrustumNear() || z + radius < -view.GetFrustumFar())
            return -1;
        return kFineDivisions;
    default: return kFineDivisions;
    }
}

} // namespace ovbase
