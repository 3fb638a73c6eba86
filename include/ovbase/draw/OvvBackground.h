#pragma once

#include "ovbase/foundation/Export.h"
#include "platform/GlContext.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {
struct RgbaImage;
}

namespace ovbase {

class OvvDrawMethodManager;

/// What a view shows behind its scene: a vertical colour gradation over the viewport, and, in perspective views, an
/// all-around picture on a sphere centred on the eye. The manager keeps one for each view; the host draws it first in
/// each paint, through DrawBackground. Call everything on the thread that owns the view's context.
class OVBASE_API OvvBackground {
public:
    /// Rings from pole to pole, and columns around.
    static constexpr int kSphereRings = 40;
    static constexpr int kSphereColumns = 80;
    static constexpr double kDefaultSphereRadius = 7000;

    struct SphereVertex {
        float x, y, z;
        double u, v;
    };

    OvvBackground(OvvDrawMethodManager* manager, int viewId);
    /// A copy uploads the picture again in its own texture.
    OvvBackground(const OvvBackground& other);
    OvvBackground& operator=(const OvvBackground& other);
    /// A move hands the texture over.
    OvvBackground(OvvBackground&& other) noexcept;
    OvvBackground& operator=(OvvBackground&& other) noexcept;
    /// Deletes the texture when its context is current; one made in another context is left to that context.
    virtual ~OvvBackground();

    /// False without a manager or a view-information getter.
    virtual bool Draw();

    void SetDrawBackgroundGradation(bool on) { m_drawGradation = on; }
    bool IsDrawBackgroundGradation() const { return m_drawGradation; }
    void SetDrawBackgroundImage(bool on) { m_drawImage = on; }
    bool IsDrawBackgroundImage() const { return m_drawImage; }
    /// Red, green and blue from 0 to 1, at the top and at the bottom edge. Null is ignored.
    void SetBackgroundGradationColorUpside(const float rgb[3]);
    void SetBackgroundGradationColorDownside(const float rgb[3]);

    /// Decodes the picture, which the next Draw in this context turns into a texture. Until then, and when the file
    /// cannot be read, the last picture stays.
    void SetBackgroundImageTexture(const std::wstring& path);

    /// Set once a texture could not be made; no view then draws a picture any more.
    static bool IsStaticErrDrawBackgroundImage() { return s_bErrDrawBackgroundImage; }

    double GetSphereRadius() const { return m_radius; }
    const std::vector<SphereVertex>& GetSphereMesh() const { return m_mesh; }
    static std::vector<SphereVertex> BuildBackgroundSphereMesh(double radius);

private:
    void LoadBackgroundImagePixels(const std::wstring& path);
    void DrawGradation() const;
    void DrawBackgroundImageSphere();
    void DeleteTexture();

    bool m_drawGradation = false;
    bool m_drawImage = false;
    float m_upside[3] = {};
    float m_downside[3] = {};
    /// Decoded and not yet a texture; then the picture that the texture holds, for copies.
    std::shared_ptr<const platform::RgbaImage> m_pending;
    std::shared_ptr<const platform::RgbaImage> m_shown;
    unsigned m_texture = 0;
    platform::GlContextHandle m_textureContext = nullptr;
    std::vector<SphereVertex> m_mesh;
    double m_radius = kDefaultSphereRadius;
    OvvDrawMethodManager* m_manager;
    int m_viewId;

    static bool s_bErrDrawBackgroundImage;
};

} // namespace ovbase
