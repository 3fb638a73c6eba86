#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>

namespace ovbase {

class OvbCoord3;
class OvmRefPoint;
class OvvDrawMethodManager;

/// Draws reference points: a lit sphere, finer where it can reach into the view, or a 16 by 16 marker centred on the
/// point. Changes colour, lighting and material and leaves them so.
class OVBASE_API OvvRefPointDrawMethod {
public:
    explicit OvvRefPointDrawMethod(OvvDrawMethodManager* manager);
    OvvRefPointDrawMethod(const OvvRefPointDrawMethod&) = delete;
    OvvRefPointDrawMethod& operator=(const OvvRefPointDrawMethod&) = delete;
    /// Deletes the quadric; call with the context current in which it was first used.
    virtual ~OvvRefPointDrawMethod();

    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
    /// False without a point or for a type that has no drawing.
    bool Draw(const OvmRefPoint* point, int viewId);
    /// Slices and stacks of a sphere: 18 where it can reach into the viewport, 10 beside it, -1 not to draw it.
    int CalcDivisionNumForSphere(int viewId, const OvbCoord3& centre, double radius) const;

private:
    struct Quadric;

    OvvDrawMethodManager* m_manager;
    std::unique_ptr<Quadric> m_quadric;
};

} // namespace ovbase
