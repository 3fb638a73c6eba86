#pragma once

#include "hbx/HbxViewInterface.h"

#include <array>
#include <vector>

namespace hbx {

/// A cutting plane in model coordinates. The normal points to the side that is cut away.
struct st_SectionInfo {
    bool enabled = false;
    GCoord3 point;
    GCoord3 normal;
};

/// The switches of a draw object.
class HbxOpenGLStatus {
public:
    static constexpr int kClipPlaneCount = 6;

    /// Plane i takes the place of GL_CLIP_PLANEi during a drawing. Ignores an index out of range.
    void SetClipPlane(int index, const st_SectionInfo& section);
    const std::array<st_SectionInfo, kClipPlaneCount>& GetClipPlanes() const { return m_clipPlanes; }

    /// Whether SetupColor lets alpha through. On while the transparent parts are drawn.
    bool IsTransparency() const { return m_transparency; }
    void SetTransparency(bool on) { m_transparency = on; }

private:
    std::array<st_SectionInfo, kClipPlaneCount> m_clipPlanes;
    bool m_transparency = false;
};

/// Draws the models of a view with fixed-function OpenGL, under the context's present matrices, lights and depth test.
/// A client changes the look by overriding the hooks.
class HbxOpenGLDraw : public HbxOpenGLStatus {
public:
    explicit HbxOpenGLDraw(const HbxViewInterface& view) : m_view(view) {}
    virtual ~HbxOpenGLDraw() = default;

    /// Opaque parts first, then the transparent ones from back to front, at the data space's resolution mode. Leaves
    /// the OpenGL state as it was. False when some triangles could not be read from the work file.
    bool Draw();

protected:
    /// Save and restore the OpenGL state around a drawing.
    virtual void SnapShot();
    virtual void Undo();

    /// Sets the current colour and the material of both sides. False leaves the face out.
    virtual bool SetupColor(HbxColor color);

    /// These run with the instance's matrix multiplied in. `vertexColors` says to use the face's own.
    virtual void DrawFace(const HbxFace& face, bool vertexColors);
    virtual void DrawEdge(const HbxFace& face);

    /// Whether a box in model coordinates lies wholly outside the view volume or behind a cutting plane.
    virtual bool IsAllOut(const GBox& box) const;

    /// The view's answers, unless overridden.
    virtual bool IsDrawTriangle() const { return m_view.HbxIsDrawTriangle(); }
    virtual bool IsDrawLine() const { return m_view.HbxIsDrawLine(); }

private:
    struct Part;

    bool CollectParts(const HbxModelStatus& model, std::vector<Part>& parts) const;
    void SetupState() const;
    void DrawTransparentParts(std::vector<Part>& parts);
    void DrawPart(const Part& part);

    const HbxViewInterface& m_view;
    GMatrix4 m_modelViewProjection;
    /// What the last SetupColor set; faces with vertex colours take it over.
    std::uint8_t m_alpha = 255;
};

} // namespace hbx
