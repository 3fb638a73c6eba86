#pragma once

#include "ovbase/draw/OvvDrawMethodManager.h"

namespace ovbase {

/// A translucent shape, put off until the transparent pass.
class LC_TransparentShapeDraw : public OvvDrawMethodManager::TransparentDrawElementInterface {
public:
    explicit LC_TransparentShapeDraw(const OvmShape* shape) : m_shape(shape) {}

    void Draw(OvvDrawMethodManager& manager, int viewId) override;

private:
    const OvmShape* m_shape;
};

// TODO(draw/elements): the put-off reference models and primitive elements, LC_TransparentRefModelDraw and
// LC_PrimitiveDrawInfoForTransparent, with their draw methods

} // namespace ovbase
