#pragma once

#include "ovbase/draw/OvvDrawMethodManager.h"

namespace ovbase {

class OvmRefModel;

/// A translucent shape, put off until the transparent pass.
class LC_TransparentShapeDraw : public OvvDrawMethodManager::TransparentDrawElementInterface {
public:
    explicit LC_TransparentShapeDraw(const OvmShape* shape) : m_shape(shape) {}

    void Draw(OvvDrawMethodManager& manager, int viewId) override;

private:
    const OvmShape* m_shape;
};

/// A reference model drawn semi-transparently, put off until the transparent pass.
class LC_TransparentRefModelDraw : public OvvDrawMethodManager::TransparentDrawElementInterface {
public:
    LC_TransparentRefModelDraw(OvmRefModel* model, int resolutionMode, bool collide, bool highlighted)
        : m_model(model), m_resolutionMode(resolutionMode), m_collide(collide), m_highlighted(highlighted) {}

    void Draw(OvvDrawMethodManager& manager, int viewId) override;

private:
    OvmRefModel* m_model;
    int m_resolutionMode;
    bool m_collide;
    bool m_highlighted;
};

/// A translucent primitive element, put off until the transparent pass, where it is drawn back faces first.
class LC_PrimitiveDrawInfoForTransparent : public OvvDrawMethodManager::TransparentDrawElementInterface {
public:
    /// `detailPass`: collected among the detail tiles of textured planes.
    LC_PrimitiveDrawInfoForTransparent(const OvmPrimitiveElementData* data, std::pair<int, int> tileKey,
                                       OvvTextureList* textureList, bool relative, const OvbMatrix4& modelView,
                                       const OvbMatrix4& viewModelView, const OvbVector3& viewDirection,
                                       double screenArea, bool lighting, bool detail, bool detailPass);

    void Draw(OvvDrawMethodManager& manager, int viewId) override;

private:
    const OvmPrimitiveElementData* m_data;
    std::pair<int, int> m_tileKey;
    OvvTextureList* m_textureList;
    bool m_relative;
    OvbMatrix4 m_modelView;
    OvbMatrix4 m_viewModelView;
    OvbVector3 m_viewDirection;
    double m_screenArea;
    bool m_lighting;
    bool m_detail;
    bool m_detailPass;
};

} // namespace ovbase
