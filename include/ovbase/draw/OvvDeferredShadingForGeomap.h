#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>
#include <vector>

namespace ovbase {

struct OffscreenComposite;

/// Blends the map background into a view with an opacity: what is drawn inside a scope goes to an off-screen image
/// of that view, and comes back with its depth and the given opacity. The manager owns one, with a record for each
/// view.
class OVBASE_API OvvDeferredShadingForGeomap {
public:
    /// Blends what is drawn during its life. A null object, an unknown view or an OpenGL before 3.1 does nothing.
    class OVBASE_API DoForScope {
    public:
        DoForScope(OvvDeferredShadingForGeomap* shading, int viewId, int opacity);
        DoForScope(const DoForScope&) = delete;
        DoForScope& operator=(const DoForScope&) = delete;
        ~DoForScope();

        /// Whether what is drawn now goes to the off-screen image: false where the scope does nothing.
        bool IsBlending() const { return m_shading && m_textureUnit >= 0; }

    private:
        OvvDeferredShadingForGeomap* m_shading = nullptr;
        int m_textureUnit = -1;
    };

    OvvDeferredShadingForGeomap();
    OvvDeferredShadingForGeomap(const OvvDeferredShadingForGeomap&) = delete;
    OvvDeferredShadingForGeomap& operator=(const OvvDeferredShadingForGeomap&) = delete;
    virtual ~OvvDeferredShadingForGeomap();

    /// Frees the images of every view, each in the context that made it; the views keep their records.
    virtual void OnFinalizeRC();

    /// Makes room for the view's images. An id outside the manager's views, 0 to MAX_VIEW_NUM - 1, is refused and
    /// logged.
    void RegisterNewViewID(int viewId);

private:
    bool Begin(int viewId, int opacity);
    void ClearAllFBO();
    void End();

    std::vector<std::unique_ptr<OffscreenComposite>> m_views;
    int m_currentView = -1;
    int m_opacity = 255;
};

} // namespace ovbase
