/*
 * Draws what lies behind a view's scene: a two-colour gradation filling the viewport and, in
 * perspective views, a panorama picture on a sphere around the eye. Setting a picture only decodes
 * it into m_pending; the next sphere draw uploads it, because that needs a current GL context, and
 * moves the pixels to m_shown. Copies share the pixels but upload their own texture, while moves
 * hand the texture over. The manager's setters at the end forward to one view's background and do
 * nothing when GetBackground returns null.
 */
#include "ovbase/draw/OvvBackground.h"

#include "draw/GlScopes.h"
#include "draw/ManagerState.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Image.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace ovbase {

// Shared by all backgrounds: after one failed upload, later Draw calls skip the picture in every
// view while the flag is set, and gradations go on.
bool OvvBackground::s_bErrDrawBackgroundImage = false;

namespace {

/// Squared distances below this count as equal when the sphere's radius is checked.
constexpr double kRadiusToleranceSq = 1e-8;

double Radians(int degrees) {
    return degrees * std::numbers::pi / 180;
}

} // namespace

OvvBackground::OvvBackground(OvvDrawMethodManager* manager, int viewId)
    : m_mesh(BuildBackgroundSphereMesh(kDefaultSphereRadius)), m_manager(manager), m_viewId(viewId) {}

// The texture is not copied, since two owners of one GL name would both delete it. The copy takes
// the waiting picture, or else the shown one, as pending, so its first sphere draw uploads a
// texture of its own.
OvvBackground::OvvBackground(const OvvBackground& other)
    : m_drawGradation(other.m_drawGradation),
      m_drawImage(other.m_drawImage),
      m_pending(other.m_pending ? other.m_pending : other.m_shown),
      m_mesh(other.m_mesh),
      m_radius(other.m_radius),
      m_manager(other.m_manager),
      m_viewId(other.m_viewId) {
    std::copy(std::begin(other.m_upside), std::end(other.m_upside), m_upside);
    std::copy(std::begin(other.m_downside), std::end(other.m_downside), m_downside);
}

OvvBackground& OvvBackground::operator=(const OvvBackground& other) {
    if (this != &other)
        *this = OvvBackground(other);
    return *this;
}

// Leaves 0 and null in place of the texture and its context, so the moved-from object's destructor
// has nothing to delete.
OvvBackground::OvvBackground(OvvBackground&& other) noexcept
    : m_drawGradation(other.m_drawGradation),
      m_drawImage(other.m_drawImage),
      m_pending(std::move(other.m_pending)),
      m_shown(std::move(other.m_shown)),
      m_texture(std::exchange(other.m_texture, 0)),
      m_textureContext(std::exchange(other.m_textureContext, nullptr)),
      m_mesh(std::move(other.m_mesh)),
      m_radius(other.m_radius),
      m_manager(other.m_manager),
      m_viewId(other.m_viewId) {
    std::copy(std::begin(other.m_upside), std::end(other.m_upside), m_upside);
    std::copy(std::begin(other.m_downside), std::end(other.m_downside), m_downside);
}

OvvBackground& OvvBackground::operator=(OvvBackground&& other) noexcept {
    if (this != &other) {
        // Must come before the members are overwritten, because it needs the old texture's name
        // and context.
        DeleteTexture();
        m_drawGradation = other.m_drawGradation;
        m_drawImage = other.m_drawImage;
        std::copy(std::begin(other.m_upside), std::end(other.m_upside), m_upside);
        std::copy(std::begin(other.m_downside), std::end(other.m_downside), m_downside);
        m_pending = std::move(other.m_pending);
        m_shown = std::move(other.m_shown);
        m_texture = std::exchange(other.m_texture, 0);
        m_textureContext = std::exchange(other.m_textureContext, nullptr);
        m_mesh = std::move(other.m_mesh);
        m_radius = other.m_radius;
        m_manager = other.m_manager;
        m_viewId = other.m_viewId;
    }
    return *this;
}

OvvBackground::~OvvBackground() {
    DeleteTexture();
}

// Deletes only while the context that made the texture is current, since the name may mean
// something else in another one. Otherwise the members stay as they are, and a caller can tell
// from a non-zero m_texture that the texture is still there.
void OvvBackground::DeleteTexture() {
    if (m_texture && m_textureContext == platform::CurrentGlContext()) {
        glDeleteTextures(1, &m_texture);
        m_texture = 0;
        m_shown.reset();
    }
}

void OvvBackground::SetBackgroundGradationColorUpside(const float rgb[3]) {
    if (rgb)
        std::copy(rgb, rgb + 3, m_upside);
}

void OvvBackground::SetBackgroundGradationColorDownside(const float rgb[3]) {
    if (rgb)
        std::copy(rgb, rgb + 3, m_downside);
}

void OvvBackground::SetBackgroundImageTexture(const std::wstring& path) {
    LoadBackgroundImagePixels(path);
}

// Makes no GL calls itself. A failed read drops a picture still waiting, but leaves the one
// already uploaded on display.
void OvvBackground::LoadBackgroundImagePixels(const std::wstring& path) {
    std::optional<platform::RgbaImage> image = platform::ReadImage(platform::SystemPath(path));
    if (!image || !image->IsValid()) {
        m_pending.reset();
        LogWarning("cannot read the background picture");
        return;
    }
    // A source without 32 bits per pixel is taken to have no alpha; bytes 3, 7, 11 and so on
    // become 255, or blending could make the picture see-through.
    if (image->sourceBitsPerPixel != 32) {
        for (std::size_t i = 3; i < image->pixels.size(); i += 4)
            image->pixels[i] = 255;
    }
    m_pending = std::make_shared<const platform::RgbaImage>(std::move(*image));
}

// The first and last columns lie at 0 and 360 degrees, the same positions, but carry u = 1 and u =
// 0, so the picture closes without running backwards across the last strip. Vertices are stored
// ring by ring, an order that the index in DrawBackgroundImageSphere relies on.
std::vector<OvvBackground::SphereVertex> OvvBackground::BuildBackgroundSphereMesh(double radius) {
    std::vector<SphereVertex> mesh;
    mesh.reserve(std::size_t{kSphereRings} * kSphereColumns);
    for (int i = 0; i < kSphereRings; ++i) {
        // Whole degrees, as the panoramas were made for.
        const double polar = Radians(180 * i / (kSphereRings - 1));
        for (int j = 0; j < kSphereColumns; ++j) {
            const double azimuth = Radians(360 * j / (kSphereColumns - 1));
            mesh.push_back({static_cast<float>(radius * std::sin(polar) * std::cos(azimuth)),
                            static_cast<float>(radius * std::sin(polar) * std::sin(azimuth)),
                            static_cast<float>(radius * std::cos(polar)), 1 - j / double(kSphereColumns - 1),
                            1 - i / double(kSphereRings - 1)});
        }
    }
    return mesh;
}

// Fails only without a view-information getter; a picture that is switched off, suppressed or not
// in a perspective view still counts as success. The gradation goes first so that the picture can
// blend over it.
bool OvvBackground::Draw() {
    OvvDrawMethodManagerViewInfo::ViewInfoGetter* getter = m_manager ? m_manager->GetViewInfoGetter() : nullptr;
    if (!getter)
        return Fail("the background has no view-information getter");
    if (m_drawGradation)
        DrawGradation();
    if (s_bErrDrawBackgroundImage || !m_drawImage ||
        getter->GetProjection(m_viewId) != OvvDrawMethodManagerViewInfo::Projection::Perspective)
        return true;

    double left = 0, right = 0, bottom = 0, top = 0, zNear = 0, zFar = 0;
    getter->GetFrustum(m_viewId, left, right, bottom, top, zNear, zFar);
    // The farthest corner of the near rectangle: the sphere must not cut it, nor lie beyond the far plane.
    const double cornerSq = std::max({bottom * bottom + left * left, bottom * bottom + right * right,
                                      left * left + top * top, right * right + top * top}) +
                            zNear * zNear;
    // A frustum with left -2, right 2, bottom -1, top 1 and near 2 gives 1 + 4 + 4 = 9, so a
    // smaller sphere is rebuilt with radius 3. A larger one is kept while it is within the far
    // plane, which spares a rebuild on each draw.
    if (cornerSq - m_radius * m_radius > kRadiusToleranceSq || zFar < m_radius) {
        m_radius = std::sqrt(cornerSq);
        m_mesh = BuildBackgroundSphereMesh(m_radius);
    }

    double elements[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, elements);
    // OpenGL keeps the translation in elements 12 to 14. With it cleared, the sphere turns with
    // the view but stays centred on the eye.
    elements[12] = elements[13] = elements[14] = 0;
    const ModelviewScope centredOnEye{OvbMatrix4(elements)};
    DrawBackgroundImageSphere();
    return true;
}

// With both matrices set to identity, corners at -1 and 1 are the edges of the viewport, so the
// quad fills it for any projection. Nothing goes into the depth buffer, so the quad cannot hide
// what is drawn later.
void OvvBackground::DrawGradation() const {
    const GlSwitchScope noDepthTest(GL_DEPTH_TEST, false);
    const GlSwitchScope noLighting(GL_LIGHTING, false);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glBegin(GL_QUADS);
    glColor3fv(m_upside);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glColor3fv(m_downside);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glEnd();

    // The mode is still modelview here, so that stack is popped first; the function ends in
    // modelview mode whatever the mode was before.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDepthMask(depthWrites);
}

void OvvBackground::DrawBackgroundImageSphere() {
    if (m_pending) {
        DeleteTexture();
        if (m_texture)
            return; // It belongs to another context, where the new picture waits to be uploaded.
        // An error left by earlier GL calls would otherwise be taken for a failure of this upload
        // and set the shared flag.
        DrainGlErrors();
        m_textureContext = platform::CurrentGlContext();
        glGenTextures(1, &m_texture);
        glBindTexture(GL_TEXTURE_2D, m_texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // The default minifying filter needs mipmaps; with only level 0 supplied, the texture
        // would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_pending->width, m_pending->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     m_pending->pixels.data());
        glPopClientAttrib();
        if (glGetError() != GL_NO_ERROR) {
            s_bErrDrawBackgroundImage = true;
            LogError("cannot make the background texture");
        }
        // Emptying m_pending stops the upload from repeating on each draw; the pixels stay in
        // m_shown for later copies of this object.
        m_shown = std::move(m_pending);
    }
    if (!m_texture)
        return;

    const GlSwitchScope culling(GL_CULL_FACE, true);
    const GlSwitchScope texturing(GL_TEXTURE_2D, true);
    const GlSwitchScope blending(GL_BLEND, true);
    GLboolean depthWrites = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
    const GLint environment = [] {
        GLint mode = GL_MODULATE;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        return mode;
    }();
    glCullFace(GL_BACK);
    // The sphere can lie close to the eye, so depth values written here would hide scene parts
    // farther away.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Replace mode shows the picture's own colours and alpha, whatever colour was set last, such
    // as the one left by the gradation.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, m_texture);

    const auto emit = [&](int ring, int column) {
        const SphereVertex& vertex = m_mesh[static_cast<std::size_t>(ring * kSphereColumns + column)];
        glTexCoord2d(vertex.u, vertex.v);
        // Negating z also reverses the winding. With counter-clockwise front faces, the GL
        // default, this turns the fronts towards the centre; otherwise the culling above would
        // remove the faces seen from the eye.
        glVertex3f(vertex.x, vertex.y, -vertex.z);
    };
    for (int ring = 0; ring + 1 < kSphereRings; ++ring) {
        glBegin(GL_TRIANGLE_STRIP);
        // Each column after the first repeats the previous pair of vertices, which adds only
        // triangles of no area; as the repeats come in twos, the winding is unchanged.
        for (int column = 0; column + 1 < kSphereColumns; ++column) {
            emit(ring, column);
            emit(ring + 1, column);
            emit(ring, column + 1);
            emit(ring + 1, column + 1);
        }
        glEnd();
    }

    glDepthMask(depthWrites);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);
}

// Null when CheckView rejects the id; the forwarding functions below test for that, so the queries
// answer false.
OvvBackground* OvvDrawMethodManager::GetBackground(int viewId) {
    return m_state->CheckView(viewId) ? m_state->views[viewId].background.get() : nullptr;
}

// Checks the range itself, before any pass state is set up, and relies on each view in range
// holding a background.
bool OvvDrawMethodManager::DrawBackground(int viewId) {
    if (viewId < 0 || viewId >= GetViewNum())
        return false;
    const PassStateScope state;
    return m_state->views[viewId].background->Draw();
}

void OvvDrawMethodManager::SetDrawBackgroundGradation(int viewId, bool on) {
    if (OvvBackground* background = GetBackground(viewId))
        background->SetDrawBackgroundGradation(on);
}

bool OvvDrawMethodManager::IsDrawBackgroundGradation(int viewId) {
    const OvvBackground* background = GetBackground(viewId);
    return background && background->IsDrawBackgroundGradation();
}

void OvvDrawMethodManager::SetDrawBackgroundImage(int viewId, bool on) {
    if (OvvBackground* background = GetBackground(viewId))
        background->SetDrawBackgroundImage(on);
}

bool OvvDrawMethodManager::IsDrawBackgroundImage(int viewId) {
    const OvvBackground* background = GetBackground(viewId);
    return background && background->IsDrawBackgroundImage();
}

void OvvDrawMethodManager::SetBackgroundGradationColorUpside(int viewId, const float rgb[3]) {
    if (OvvBackground* background = GetBackground(viewId))
        background->SetBackgroundGradationColorUpside(rgb);
}

void OvvDrawMethodManager::SetBackgroundGradationColorDownside(int viewId, const float rgb[3]) {
    if (OvvBackground* background = GetBackground(viewId))
        background->SetBackgroundGradationColorDownside(rgb);
}

void OvvDrawMethodManager::SetBackgroundImageTexture(int viewId, const std::wstring& path) {
    if (OvvBackground* background = GetBackground(viewId))
        background->SetBackgroundImageTexture(path);
}

} // namespace ovbase
