#pragma once

#include "ovbase/primitives/OvmPrimitiveElementDuct.h"

#include <cstdint>

namespace ovbase {

/// A sideways offset by two opposite bends. Axis 3 equals axis 1, and axis 2 between the corners is twice as long.
class OVBASE_API OvmPrimitiveElementDuctScurveData : public OvmPrimitiveElementDuctBendData {
public:
    using OvmPrimitiveElementDuctBendData::OvmPrimitiveElementDuctBendData;

    ElementType GetType() const override { return PRIMITIVE_DUCT_SCURVE; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis3() const { return m_axis3; }
    void SetAxis3(const OvbVector3& vector) { ChangeShape(m_axis3, vector); }
    /// kShapeArc, or any other code for sharp corners.
    std::int32_t GetShape() const { return m_shape; }
    void SetShape(std::int32_t value) { ChangeShape(m_shape, value); }

    /// The offset across axis 1.
    void GetVecDeviation(OvbVector3& deviation) const;
    float GetDeviationLength() const;
    /// The advance along axis 1.
    float GetHeight() const;

    /// Bottom, top and the walls on the +W and -W side; or one strip along the curve for each of 1 to 36 segments.
    /// `steps` divides each bend and is raised to an even number of at least 4.
    void RecalcDrawPointArray(bool force, int segments, int steps, const OvbVector3& view) const;

private:
    OvbVector3 m_axis3;
    std::int32_t m_shape = kShapeArc;
};

class OVBASE_API OvmPrimitiveElementDuctScurve : public OvmPrimitiveElementDuctBend<OvmPrimitiveElementDuctScurveData> {
public:
    const OvbVector3& GetAxis3() const { return m_data.GetAxis3(); }
    void SetAxis3(const OvbVector3& vector) { m_data.SetAxis3(vector); }
    std::int32_t GetShape() const { return m_data.GetShape(); }
    void SetShape(std::int32_t value) { m_data.SetShape(value); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementDuctScurve() = default;
    ~OvmPrimitiveElementDuctScurve() override = default;
};

} // namespace ovbase
