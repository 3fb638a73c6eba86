#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>

namespace ovbase {

struct OffscreenComposite;

/// Eye-dome lighting: what is drawn inside a scope goes to an off-screen image first, and comes back into the view
/// darkened where its neighbours lie in front of it (or, with darken-back, behind it), so that the shape of unlit
/// point clouds can be read. Pixels where nothing was drawn keep what the view had. The manager owns one.
///
/// The images are made in the first context that uses them, and again when the viewport's size changes.
class OVBASE_API OvvDeferredShading {
public:
    /// Lights what is drawn during its life. A null object, or an OpenGL without the programs, does nothing.
    class OVBASE_API DoForScope {
    public:
        DoForScope(OvvDeferredShading* shading, float strength, float radiusPixels, float zNear, float zFar,
                   bool perspective, bool darkenBack);
        DoForScope(const DoForScope&) = delete;
        DoForScope& operator=(const DoForScope&) = delete;
        ~DoForScope();

    private:
        OvvDeferredShading* m_shading = nullptr;
        int m_textureUnit = -1;
    };

    OvvDeferredShading();
    OvvDeferredShading(const OvvDeferredShading&) = delete;
    OvvDeferredShading& operator=(const OvvDeferredShading&) = delete;
    virtual ~OvvDeferredShading();

    /// Frees the images, in the context that made them; the next scope makes them again.
    virtual void OnFinalizeRC();

    /// Set once the images or the program could not be made; the object then does nothing more.
    bool IsFailed() const;

private:
    bool Begin(float strength, float radiusPixels, float zNear, float zFar, bool perspective, bool darkenBack);
    void End();

    struct Parameters {
        float strength = 0;
        float radius = 0;
        float zNear = 0;
        float zFar = 0;
        bool perspective = false;
        bool darkenBack = false;
    };

    std::unique_ptr<OffscreenComposite> m_composite;
    Parameters m_parameters;
};

} // namespace ovbase
