#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvmShape;
class OvvDrawMethodManager;

/// Draws the shapes of one kind. The manager owns one for each kind and hands it out by the shape's type.
class OVBASE_API OvvShapeDrawMethodInterface {
public:
    explicit OvvShapeDrawMethodInterface(OvvDrawMethodManager* manager) : m_manager(manager) {}
    OvvShapeDrawMethodInterface(const OvvShapeDrawMethodInterface&) = default;
    OvvShapeDrawMethodInterface& operator=(const OvvShapeDrawMethodInterface&) = default;
    virtual ~OvvShapeDrawMethodInterface() = default;

    /// With the model-view matrix holding the shape's total matrix, and blending set up for a translucent colour.
    /// False for a null shape.
    virtual bool Draw(const OvmShape* shape, int viewId, bool highlight) = 0;

protected:
    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }

private:
    OvvDrawMethodManager* m_manager;
};

} // namespace ovbase
