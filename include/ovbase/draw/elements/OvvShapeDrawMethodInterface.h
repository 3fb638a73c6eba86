#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvmShape;
class OvvDrawMethodManager;

/// Base of the draw methods of shapes, one for each shape type.
class OVBASE_API OvvShapeDrawMethodInterface {
public:
    explicit OvvShapeDrawMethodInterface(OvvDrawMethodManager* manager) : m_manager(manager) {}
    OvvShapeDrawMethodInterface(const OvvShapeDrawMethodInterface&) = default;
    OvvShapeDrawMethodInterface& operator=(const OvvShapeDrawMethodInterface&) = default;
    virtual ~OvvShapeDrawMethodInterface() = default;

    virtual bool Draw(const OvmShape* shape, int viewId, bool highlight) = 0;

protected:
    OvvDrawMethodManager* m_manager;
};

} // namespace ovbase
