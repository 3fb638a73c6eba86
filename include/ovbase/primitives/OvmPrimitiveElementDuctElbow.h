#pragma once

#include "ovbase/primitives/OvmPrimitiveElementDuct.h"

#include <cstdint>

namespace ovbase {

/// A duct bend that ends at the tip of axis 2, which is as long as axis 1.
class OVBASE_API OvmPrimitiveElementDuctElbowData : public OvmPrimitiveElementDuctBendData {
public:
    using OvmPrimitiveElementDuctBendData::OvmPrimitiveElementDuctBendData;

    ElementType GetType() const override { return PRIMITIVE_DUCT_ELBOW; }
    bool UpdateRoughMMBox() const override;

    /// kShapeArc, kShapeSharp or kShapeChord.
    std::int32_t GetInnerShape() const { return m_innerShape; }
    void SetInnerShape(std::int32_t value) { m_innerShape = value; }
    /// kShapeArc or kShapeSharp. Another code rounds the corner about the inner one when the inside is an arc, and
    /// is sharp otherwise.
    std::int32_t GetOuterShape() const { return m_outerShape; }
    void SetOuterShape(std::int32_t value) { ChangeShape(m_outerShape, value); }

    /// W and H at the end.
    void GetVecW2(OvbVector3& vector) const;
    void GetVecW2Unit(OvbVector3& unit) const;
    void GetVecH2(OvbVector3& vector) const { vector = GetVecH(); }
    /// False when the axes are in line or folded back.
    bool GetTorusInfo(float centre[3], float& radius, float normal[3]) const;

    /// Bottom, top, inner and outer wall; or one strip along the bend for each of 1 to 36 segments.
    /// `steps` is raised to an even number of at least 4.
    void RecalcDrawPointArray(bool force, int segments, int steps, const OvbVector3& view) const;

private:
    std::int32_t m_innerShape = kShapeArc;
    std::int32_t m_outerShape = kShapeArc;
};

class OVBASE_API OvmPrimitiveElementDuctElbow : public OvmPrimitiveElementDuctBend<OvmPrimitiveElementDuctElbowData> {
public:
    std::int32_t GetInnerShape() const { return m_data.GetInnerShape(); }
    void SetInnerShape(std::int32_t value) { m_data.SetInnerShape(value); }
    std::int32_t GetOuterShape() const { return m_data.GetOuterShape(); }
    void SetOuterShape(std::int32_t value) { m_data.SetOuterShape(value); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementDuctElbow() = default;
    ~OvmPrimitiveElementDuctElbow() override = default;
};

} // namespace ovbase
