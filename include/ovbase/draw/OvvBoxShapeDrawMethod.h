#pragma once

#include "ovbase/draw/OvvShapeDrawMethodInterface.h"

namespace ovbase {

/// Draws box shapes as lit faces with outlines, and, where the view's section planes cut a box, the cut line, kept to
/// what the other planes leave visible.
class OVBASE_API OvvBoxShapeDrawMethod : public OvvShapeDrawMethodInterface {
public:
    explicit OvvBoxShapeDrawMethod(OvvDrawMethodManager* manager) : OvvShapeDrawMethodInterface(manager) {}

    bool Draw(const OvmShape* shape, int viewId, bool highlight) override;
};

} // namespace ovbase
