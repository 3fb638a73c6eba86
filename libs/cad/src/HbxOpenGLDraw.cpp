/*
 * Draws a view's models with fixed-function OpenGL. Draw first collects the visible faces as
 * parts, walking each model's spatial tree and loading stored triangles on the way. It then saves
 * the caller's state, draws the opaque parts, blends the transparent ones from far to near and
 * restores the state. SetupColor leaves the alpha in m_alpha for DrawFace, so it has to run first.
 * Culling uses the matrix that Draw stores before collecting.
 */
#include "hbx/HbxOpenGLDraw.h"

#include "hbx/HbxDataSpace.h"

#include <GL/gl.h>

#include <algorithm>

namespace hbx {
namespace {

constexpr std::uint8_t kOpaque = 255;
constexpr HbxColor kEdgeOnFaceColor{0, 0, 0, kOpaque};

/// (a, b, c, d), keeping the points where a x + b y + c z + d is not negative.
using Plane = std::array<double, 4>;

// The normal points to the side cut away. Normal (0, 0, 1) at z = 5 gives (0, 0, -1, 5): z = 7
// yields -2 and goes, z = 3 yields 2 and stays.
Plane KeptSide(const st_SectionInfo& section) {
    const GCoord3& n = section.normal;
    return {-n.x, -n.y, -n.z, n.x * section.point.x + n.y * section.point.y + n.z * section.point.z};
}

/// The face of the view volume at clip coordinate `axis` = `sign` * w.
Plane ViewVolumeFace(const GMatrix4& toClip, int axis, double sign) {
    // Points are row vectors, so column 3 yields w and column `axis` the coordinate; the plane is
    // w - sign * coordinate. With an identity matrix, axis 0 and sign 1 it is (-1, 0, 0, 1), which
    // keeps x up to 1.
    Plane plane{};
    for (int row = 0; row < 4; ++row)
        plane[row] = toClip(row, 3) - sign * toClip(row, axis);
    return plane;
}

bool IsBehind(const GBox& box, const Plane& plane) {
    // If even the corner farthest along the plane's normal is behind, the whole box is.
    const GCoord3 foremost = box.Corner((plane[0] > 0 ? 4 : 0) + (plane[1] > 0 ? 2 : 0) + (plane[2] > 0 ? 1 : 0));
    return plane[0] * foremost.x + plane[1] * foremost.y + plane[2] * foremost.z + plane[3] < 0;
}

/// `own` with what `replacement` replaces of faces or edges, as `target` says.
HbxColor Recolor(HbxColor own, const HbxAssemblyColor& replacement, HbxAssemblyColor::Mode target) {
    if (!(replacement.mode & target))
        return own;
    // The value holds red, green, blue and alpha from the top byte down: 0xFF800040 gives 255,
    // 128, 0 and, with kAlpha, 64.
    const auto byte = [&](int shift) { return static_cast<std::uint8_t>(replacement.value >> shift); };
    return {byte(24), byte(16), byte(8), replacement.mode & HbxAssemblyColor::kAlpha ? byte(0) : kOpaque};
}

void DrawTriangles(const HbxFace& face) {
    glVertexPointer(3, GL_FLOAT, 0, face.vertices.data());
    glNormalPointer(GL_FLOAT, 0, face.normals.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(face.indices.size()), GL_UNSIGNED_INT, face.indices.data());
}

} // namespace

/// One face of one instance, with the colours it is drawn in.
struct HbxOpenGLDraw::Part {
    const HbxInstance* instance;
    const HbxFace* face;
    HbxColor faceColor;
    HbxColor edgeColor;
    bool vertexColors;
    double eyeZ = 0;
};

void HbxOpenGLStatus::SetClipPlane(int index, const st_SectionInfo& section) {
    if (index >= 0 && index < kClipPlaneCount)
        m_clipPlanes[index] = section;
}

bool HbxOpenGLDraw::Draw() {
    if (!IsDrawTriangle() && !IsDrawLine())
        return true;
    m_modelViewProjection = m_view.GetModelViewProjectionMatrix();
    std::vector<Part> parts;
    bool complete = true;
    // The call comes before `&&`, so one failed model does not keep the others from being
    // collected.
    for (const HbxModelStatus* model : m_view.GetModelsToDraw())
        complete = CollectParts(*model, parts) && complete;

    SnapShot();
    SetupState();
    std::vector<Part> transparent;
    for (const Part& part : parts) {
        if (part.faceColor.alpha == kOpaque)
            DrawPart(part);
        else
            transparent.push_back(part);
    }
    DrawTransparentParts(transparent);
    Undo();
    return complete;
}

bool HbxOpenGLDraw::CollectParts(const HbxModelStatus& model, std::vector<Part>& parts) const {
    const int level = HbxDataSpace::GetInstance().GetDrawSetting().resolutionMode;
    const HbxOpenGLDrawAssemblyTree* colors = m_view.GetAssemblyTree().GetTreeOfModel(&model);
    bool complete = true;
    const auto collect = [&](const HbxInstance& instance) {
        const HbxOutOfCoreData& shape = *model.Find(instance.Level(level));
        // A shape whose triangles cannot be read is left out, and Draw answers false.
        if (!shape.Activate()) {
            complete = false;
            return;
        }
        const HbxAssemblyColor set = colors ? colors->GetAssemblyTreeColor(instance.id) : HbxAssemblyColor{};
        for (const HbxFace& face : shape.Faces()) {
            // Edges in the colour of their face would not show on it.
            const HbxColor edgeColor =
                IsDrawTriangle() ? kEdgeOnFaceColor : Recolor(face.color, set, HbxAssemblyColor::kEdges);
            parts.push_back({&instance, &face, Recolor(face.color, set, HbxAssemblyColor::kFaces), edgeColor,
                             !face.vertexColors.empty() && !(set.mode & HbxAssemblyColor::kFaces)});
        }
    };

    for (std::vector pending{model.GetRootInstance().assembly}; !pending.empty();) {
        const HbxOutOfCoreData* node = model.Find(pending.back());
        pending.pop_back();
        // Skipping a node skips all below it, since its box encloses their instances.
        if (!node || IsAllOut(node->box))
            continue;
        pending.insert(pending.end(), node->children.begin(), node->children.end());
        for (const HbxInstance& instance : node->instances) {
            if (!IsAllOut(instance.box))
                collect(instance);
        }
    }
    return complete;
}

void HbxOpenGLDraw::SetupState() const {
    glMatrixMode(GL_MODELVIEW);
    for (int i = 0; i < kClipPlaneCount; ++i) {
        // OpenGL transforms the plane by the modelview matrix of this moment, so this must precede
        // the instance matrices of DrawPart.
        glClipPlane(GL_CLIP_PLANE0 + i, KeptSide(GetClipPlanes()[i]).data());
        (GetClipPlanes()[i].enabled ? glEnable : glDisable)(GL_CLIP_PLANE0 + i);
    }
    for (GLenum capability : {GL_COLOR_MATERIAL, GL_CULL_FACE, GL_TEXTURE_2D})
        glDisable(capability);
    // Instance matrices may scale.
    glEnable(GL_NORMALIZE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (IsDrawLine()) {
        // Pushes filled faces back a little so that they do not hide edges at the same depth.
        // Edges are drawn in line mode, which this offset does not touch.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void HbxOpenGLDraw::DrawTransparentParts(std::vector<Part>& parts) {
    const GMatrix4 modelView = m_view.GetModelViewMatrix();
    for (Part& part : parts)
        part.eyeZ = (part.instance->box.Center() *= modelView).z;
    // The eye looks along negative z, so ascending order is far to near: -10 comes before -2.
    // Faces of one instance share a depth, and the stable sort keeps them in their collected
    // order.
    std::ranges::stable_sort(parts, {}, &Part::eyeZ);

    const bool before = IsTransparency();
    SetTransparency(true);
    // Depth writes are off so that transparent parts do not hide one another; Undo brings the
    // caller's setting back.
    glDepthMask(GL_FALSE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const Part& part : parts) {
        // For each part anew, since a client's DrawFace may switch it off.
        glEnable(GL_BLEND);
        DrawPart(part);
    }
    SetTransparency(before);
}

void HbxOpenGLDraw::DrawPart(const Part& part) {
    glPushMatrix();
    glMultMatrixd(part.instance->matrix.Data());
    // Mirroring reverses the winding, and two-sided lighting would otherwise light the wrong side.
    glFrontFace(part.instance->matrix.IsMirroring() ? GL_CW : GL_CCW);
    if (IsDrawTriangle() && SetupColor(part.faceColor))
        DrawFace(*part.face, part.vertexColors);
    if (IsDrawLine() && SetupColor(part.edgeColor))
        DrawEdge(*part.face);
    glPopMatrix();
}

void HbxOpenGLDraw::SnapShot() {
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT |
                 GL_POLYGON_BIT | GL_TRANSFORM_BIT);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
}

void HbxOpenGLDraw::Undo() {
    glPopClientAttrib();
    glPopAttrib();
}

// Sets both the current colour, for unlit edges, and the material, for lit faces. False means
// fully transparent, and DrawPart then skips the drawing.
bool HbxOpenGLDraw::SetupColor(HbxColor color) {
    m_alpha = IsTransparency() ? color.alpha : kOpaque;
    const GLfloat rgba[] = {color.red / 255.0f, color.green / 255.0f, color.blue / 255.0f, m_alpha / 255.0f};
    glColor4fv(rgba);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, rgba);
    return m_alpha != 0;
}

void HbxOpenGLDraw::DrawFace(const HbxFace& face, bool vertexColors) {
    if (!vertexColors) {
        DrawTriangles(face);
        return;
    }
    // Has to outlive DrawTriangles, as OpenGL reads the array only then.
    std::vector<HbxColor> faded;
    if (m_alpha != kOpaque) {
        faded = face.vertexColors;
        for (HbxColor& color : faded)
            color.alpha = m_alpha;
    }
    // Set before enabling, or the current colour could go to another material property that the
    // caller had chosen.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, (faded.empty() ? face.vertexColors : faded).data());
    DrawTriangles(face);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_COLOR_MATERIAL);
}

void HbxOpenGLDraw::DrawEdge(const HbxFace& face) {
    glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    DrawTriangles(face);
    glPopAttrib();
}

// A box is out when it lies wholly behind one plane. One that misses the volume without that is
// kept, which costs time but loses nothing.
bool HbxOpenGLDraw::IsAllOut(const GBox& box) const {
    for (int axis = 0; axis < 3; ++axis) {
        for (double sign : {-1.0, 1.0}) {
            if (IsBehind(box, ViewVolumeFace(m_modelViewProjection, axis, sign)))
                return true;
        }
    }
    return std::ranges::any_of(GetClipPlanes(), [&](const st_SectionInfo& section) {
        return section.enabled && IsBehind(box, KeptSide(section));
    });
}

} // namespace hbx
