/*
 * Draws an image element as a flat icon at its position, plus a translucent frame whose shape
 * tells the type of image: a pyramid, a cube or a sphere. The constructor prepares the icon once,
 * in a normal and a highlighted version. Draw first rejects elements whose position lies outside
 * the view volume or the clip planes, then sets the state for translucent drawing, places the icon
 * in screen coordinates and calls DrawFrame. DrawFrame takes its colour from OpenGL's current
 * colour, so that has to be set just before the call.
 */
#include "ovbase/draw/elements/OvvImageElementDrawMethod.h"

#include "draw/GlScopes.h"
#include "foundation/EmbeddedResource.h"
#include "ovbase/draw/OvuFunc.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmImageElement.h"
#include "platform/Image.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace ovbase {
namespace {

constexpr int kIconSide = 32;
constexpr std::size_t kIconBytes = 4 * kIconSide * kIconSide;
constexpr const char* kIconResource = "icons/image-element.png";
/// Half the edge of the frames, in millimetres.
constexpr double kFrameHalf = 300;
constexpr int kSphereSlices = 24;

using Rgba = std::array<float, 4>;
constexpr Rgba kFrameColor{0.0f, 0.7f, 0.7f, 0.05f};
constexpr Rgba kHighlightedFrameColor{1.0f, 0.0f, 0.0f, 0.5f};
constexpr Rgba kSpecular{0.3f, 0.3f, 0.3f, 0.5f};

/// The icon's rows bottom first, scaled to 32 by 32 when it has another size.
std::vector<std::uint8_t> IconRows(const platform::RgbaImage& decoded) {
    // Both versions of the icon and the raster arithmetic count on this one size.
    const platform::RgbaImage image = decoded.width == kIconSide && decoded.height == kIconSide
                                          ? decoded
                                          : platform::ResizeAveraging(decoded, kIconSide, kIconSide);
    std::vector<std::uint8_t> rows(kIconBytes);
    for (int y = 0; y < kIconSide; ++y)
        std::memcpy(&rows[4 * kIconSide * y], image.Pixel(0, kIconSide - 1 - y), 4 * kIconSide);
    return rows;
}

void Vertex(const OvbCoord3& p) {
    glVertex3d(p.x(), p.y(), p.z());
}

/// An outline in the opaque colour, unlit, then the face in the translucent colour, lit.
void DrawPolygon(std::initializer_list<OvbCoord3> corners, const Rgba& color) {
    {
        // Ends with the inner block, so that the face below is lit again.
        const GlSwitchScope unlit(GL_LIGHTING, false);
        glColor4f(color[0], color[1], color[2], 1);
        glBegin(GL_LINE_LOOP);
        for (const OvbCoord3& corner : corners)
            Vertex(corner);
        glEnd();
    }
    glColor4fv(color.data());
    // GL_POLYGON needs convex, flat faces with their corners in order round the edge.
    glBegin(GL_POLYGON);
    for (const OvbCoord3& corner : corners)
        Vertex(corner);
    glEnd();
}

} // namespace

// Both icons get their full size at once, but width and height are set only after the image was
// decoded. Draw tests these two, so a missing or unreadable icon costs only the icon, and the
// frames are still drawn.
OvvImageElementDrawMethod::OvvImageElementDrawMethod(OvvDrawMethodManager* manager)
    : m_manager(manager), m_icon(kIconBytes), m_highlightedIcon(kIconBytes) {
    const std::string_view bytes = EmbeddedResource(kIconResource);
    if (bytes.empty()) {
        LogError("the image-element icon is missing from the library");
        return;
    }
    const std::optional<platform::RgbaImage> image = platform::DecodePng(bytes);
    if (!image)
        return;
    m_icon = IconRows(*image);
    m_iconHeight = m_iconWidth = kIconSide;
    // Lifts each colour byte into the upper half and keeps alpha: 0 becomes 128, 100 becomes 178
    // and 255 stays 255.
    for (std::size_t i = 0; i < kIconBytes; ++i)
        m_highlightedIcon[i] = i % 4 == 3 ? m_icon[i] : static_cast<std::uint8_t>((m_icon[i] / 2) | 128);
}

// False is kept for a null element; one that is hidden, has no valid position or lies out of view
// counts as done.
bool OvvImageElementDrawMethod::Draw(const OvmImageElement* element, int viewId, bool highlight) {
    if (!element)
        return false;
    if (!element->IsShow() || !element->IsValidPosition() || !m_manager)
        return true;
    const OvvDrawMethodManagerViewInfo& view = m_manager->GetViewInfo(viewId);
    const OvbCoord3& position = element->GetPosition();

    double zNear = view.GetFrustumNear();
    double zFar = view.GetFrustumFar();
    const bool orthographic = view.GetProjection() == OvvDrawMethodManagerViewInfo::Projection::Parallel;
    if (orthographic && view.IsNearFarSwapModeDuringOrtho()) {
        // Held in a temporary because zFar is overwritten first. With near 1 and far 100 the test
        // below then accepts z from 1 to 100 instead of -100 to -1.
        const double swappedNear = -zFar;
        zFar = -zNear;
        zNear = swappedNear;
    }
    const OvbCoord3 eye = position * view.GetModelviewMatrix();
    const double x = eye.x();
    const double y = eye.y();
    const double z = eye.z();
    // The eye looks along -z, so visible depths run from -zFar to -zNear.
    if (z < -zFar || z > -zNear)
        return true;
    const double left = view.GetFrustumLeft();
    const double right = view.GetFrustumRight();
    const double bottom = view.GetFrustumBottom();
    const double top = view.GetFrustumTop();
    // The perspective test is multiplied out by zNear to avoid a division. With zNear 1, right 0.5
    // and z = -10 the edge lies at x = 5: x = 4 gives -1 and is inside, x = 6 gives 1 and is
    // outside. Only the position is tested, so icon and frame vanish together once it leaves the
    // view.
    const bool inside = orthographic ? left <= x && x <= right && bottom <= y && y <= top
                                     : z * left + x * zNear >= 0 && z * right + x * zNear <= 0 &&
                                           z * bottom + y * zNear >= 0 && z * top + y * zNear <= 0;
    if (!inside)
        return true;
    const OvvClipPlanes& planes = m_manager->GetClipPlanes(viewId);
    if (planes.IsEnabledAtLeastOne() && !planes.IsInterference(position))
        return true;

    const OvuKeepGLEnv saved(true);
    // Depth writes are off so that the translucent faces do not hide what is drawn after them.
    const PassStateScope state({.lit = true, .depthWrites = false, .blended = true});
    const Rgba& color = highlight ? kHighlightedFrameColor : kFrameColor;
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, color.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, color.data());
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, kSpecular.data());
    glLineWidth(1);

    if (m_iconWidth >= 1 && m_iconHeight >= 1) {
        const OvbCoord3 ndc = position * view.GetModelviewProjectionMatrix();
        const int width = view.GetViewportRight() - view.GetViewportLeft();
        const int height = view.GetViewportBottom() - view.GetViewportTop();
        OvuFunc::BeginScreenMode();
        // Centres the icon on the projected position. In an 800 by 600 viewport a point in the
        // middle gives (384, 316): y counts downwards here, and the raster position is the icon's
        // lower left corner.
        const int rasterX = static_cast<int>((ndc.x() + 1) * width * 0.5) - static_cast<int>(m_iconWidth / 2);
        const int rasterY =
            static_cast<int>(height * 0.5 - ndc.y() * height * 0.5) + static_cast<int>(m_iconHeight / 2);
        glRasterPos2i(rasterX, rasterY);
        glDrawPixels(static_cast<GLsizei>(m_iconWidth), static_cast<GLsizei>(m_iconHeight), GL_RGBA, GL_UNSIGNED_BYTE,
                     (highlight ? m_highlightedIcon : m_icon).data());
        OvuFunc::EndScreenMode();
        glMatrixMode(GL_MODELVIEW);
    }
    // Types up to kCubeImage need a valid angle for their frame; those behind it in the
    // enumeration get one without, so the order of the enumeration matters.
    if (element->IsValidAngle() || element->GetImageType() > OvmImageElement::kCubeImage) {
        // DrawFrame reads this colour back.
        glColor4fv(color.data());
        DrawFrame(*element);
    }
    return true;
}

void OvvImageElementDrawMethod::DrawFrame(const OvmImageElement& element) const {
    OvbMatrix4 turn;
    if (element.IsValidAngle()) {
        // Degrees to radians, with the pitch reversed in sign.
        const double pitch = -element.GetPitch() * std::numbers::pi / 180;
        const double yaw = element.GetYaw() * std::numbers::pi / 180;
        turn.RotateY(std::cos(pitch), std::sin(pitch));
        turn.RotateZ(std::cos(yaw), std::sin(yaw));
    }
    const OvbCoord3& p = element.GetPosition();
    // Turns an offset from the element and adds the position, so the shapes below can be written
    // as if unturned at the origin.
    const auto at = [&](double x, double y, double z) { return p + OvbVector3(x, y, z) * turn; };
    Rgba color{};
    glGetFloatv(GL_CURRENT_COLOR, color.data());
    switch (element.GetImageType()) {
    case OvmImageElement::kPlanarImage: {
        if (element.GetImageWidth() <= 0)
            return; // No aspect ratio: no pyramid.
        // Multiplying before dividing keeps this in floating point. An image of 4000 by 3000 gives
        // 225, so the base is 600 wide and 450 high and lies 300 in front of the position along
        // the turned x axis.
        const double t = kFrameHalf * element.GetImageHeight() / element.GetImageWidth();
        const OvbCoord3 b1 = at(kFrameHalf, -kFrameHalf, t);
        const OvbCoord3 b2 = at(kFrameHalf, kFrameHalf, t);
        const OvbCoord3 b3 = at(kFrameHalf, kFrameHalf, -t);
        const OvbCoord3 b4 = at(kFrameHalf, -kFrameHalf, -t);
        DrawPolygon({b1, b2, b3, b4}, color);
        DrawPolygon({p, b1, b2}, color);
        DrawPolygon({p, b2, b3}, color);
        DrawPolygon({p, b3, b4}, color);
        DrawPolygon({p, b4, b1}, color);
        return;
    }
    case OvmImageElement::kCubeImage: {
        // Each bit of the code picks a side: 4 for x, 2 for y, 1 for z. Code 6 is (300, 300,
        // -300).
        const auto corner = [&](int code) {
            return at(code & 4 ? kFrameHalf : -kFrameHalf, code & 2 ? kFrameHalf : -kFrameHalf,
                      code & 1 ? kFrameHalf : -kFrameHalf);
        };
        // Neighbouring codes in a face differ in one bit, so its outline follows the cube's edges
        // and never a diagonal.
        constexpr int kFaces[6][4] = {{0, 4, 6, 2}, {0, 2, 3, 1}, {0, 1, 5, 4},
                                      {7, 5, 1, 3}, {7, 6, 4, 5}, {7, 3, 2, 6}};
        for (const auto& face : kFaces)
            DrawPolygon({corner(face[0]), corner(face[1]), corner(face[2]), corner(face[3])}, color);
        return;
    }
    case OvmImageElement::kSphericalImage: {
        GLUquadric* sphere = gluNewQuadric();
        // GLU returns null when it runs out of memory; the sphere is then left out.
        if (!sphere)
            return;
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        // Only moved, not turned: the element's angles have no effect on the sphere.
        glTranslated(p.x(), p.y(), p.z());
        gluSphere(sphere, kFrameHalf, kSphereSlices, kSphereSlices);
        glPopMatrix();
        gluDeleteQuadric(sphere);
        return;
    }
    default: return;
    }
}

} // namespace ovbase
