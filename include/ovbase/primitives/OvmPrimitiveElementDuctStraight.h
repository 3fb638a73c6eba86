/*
 * Models a duct piece with one axis vector as its own shape data; the element class passes axis
 * reads and writes on to the data object.
 */
#pragma once

#include "ovbase/primitives/OvmPrimitiveElementDuct.h"

namespace ovbase {

/// A duct from the reference point to the tip of the axis.
class OVBASE_API OvmPrimitiveElementDuctStraightData : public OvmPrimitiveElementDuctUniformData {
public:
    using OvmPrimitiveElementDuctUniformData::OvmPrimitiveElementDuctUniformData;

    ElementType GetType() const override { return PRIMITIVE_DUCT_STRAIGHT; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis() const { return m_axis; }
    // Direction and length change together, since both come from this one vector: (0, 300, 400) is
    // a duct 500 long.
    void SetAxis(const OvbVector3& vector) { ChangeShape(m_axis, vector); }
    float GetAxisLength() const { return static_cast<float>(m_axis.Length()); }
    // Normalizes a copy, because the stored length is the length of the duct.
    void GetAxisUnit(OvbVector3& unit) const { unit = OvbVector3(m_axis).Normalize(); }

    /// Four walls, or one round strip of 0 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view) const;

private:
    // Relative to the reference point, so it holds an offset and not the end position.
    OvbVector3 m_axis;
};

class OVBASE_API OvmPrimitiveElementDuctStraight
    : public OvmPrimitiveElementDuctUniform<OvmPrimitiveElementDuctStraightData> {
public:
    const OvbVector3& GetAxis() const { return m_data.GetAxis(); }
    void SetAxis(const OvbVector3& vector) { m_data.SetAxis(vector); }

protected:
    // Lets the model reach the protected constructor and destructor.
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementDuctStraight() = default;
    ~OvmPrimitiveElementDuctStraight() override = default;
};

} // namespace ovbase
