#pragma once

#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

#include <cstdint>
#include <vector>

namespace ovbase {

class OvmPrimitiveElementCylinder;

/// Equipment or a junction that pipes run into: the parallelepiped of three edges from the reference point.
class OVBASE_API OvmPrimitiveElementBoxData : public OvmPrimitiveElementPipingConnectionData {
public:
    using OvmPrimitiveElementPipingConnectionData::OvmPrimitiveElementPipingConnectionData;

    ElementType GetType() const override { return PRIMITIVE_BOX; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis1() const { return m_axis1; }
    void SetAxis1(const OvbVector3& vector) { ChangeShape(m_axis1, vector); }
    const OvbVector3& GetAxis2() const { return m_axis2; }
    void SetAxis2(const OvbVector3& vector) { ChangeShape(m_axis2, vector); }
    const OvbVector3& GetAxis3() const { return m_axis3; }
    void SetAxis3(const OvbVector3& vector) { ChangeShape(m_axis3, vector); }
    const std::vector<std::int32_t>& GetConnectionArray() const { return m_connectionArray; }
    void SetConnectionArray(const std::vector<std::int32_t>& ids) { m_connectionArray = ids; }
    /// A bare joint is drawn as lines between its connect points, without faces.
    bool IsOnlyJoint() const { return m_onlyJoint; }
    void SetOnlyJoint(bool onlyJoint) { m_onlyJoint = onlyJoint; }

    /// A zero axis stays zero.
    void GetAxisUnit(float units[3][3]) const;

    /// Six strips of four vertices: the near and the far face across each axis.
    void RecalcDrawPointArray(bool force, bool relative) const;
    const OvmDrawArrayList& GetDrawPointArray() const { return m_faces.points; }
    const OvmDrawArrayList& GetDrawNormalArray() const { return m_faces.normals; }
    /// The ends at which cylinders join the box.
    const std::vector<OvbCoord3>& GetDrawConnectPointArray() const { return m_connectPoints; }

protected:
    void GetConnectionElementID(std::vector<std::int32_t>& ids) const override { ids = m_connectionArray; }

private:
    OvbVector3 m_axis1;
    OvbVector3 m_axis2;
    OvbVector3 m_axis3;
    std::vector<std::int32_t> m_connectionArray;
    bool m_onlyJoint = false;
    mutable OvmDrawPatchList m_faces;
    mutable std::vector<OvbCoord3> m_connectPoints;
};

class OVBASE_API OvmPrimitiveElementBox : public OvmPrimitiveElementJunction<OvmPrimitiveElementBoxData> {
public:
    bool IsOnlyJoint() const { return m_data.IsOnlyJoint(); }
    void SetOnlyJoint(bool onlyJoint) { m_data.SetOnlyJoint(onlyJoint); }

    /// Of the points where a line meets the box's surface, the one nearest to `origin`, be it ahead or behind.
    bool CalcConnectionCoordinate(const OvbCoord3& origin, const OvbVector3& direction, OvbCoord3& point) const;
    /// The same for a cylinder's axis, from its reference point.
    bool CalcConnectionCoordinate(const OvmPrimitiveElementCylinder* cylinder, OvbCoord3& point) const;
    bool CalcConnectionCoordinate(const OvmPrimitiveModel* model, std::int32_t elementID, OvbCoord3& point) const;

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementBox() = default;
    ~OvmPrimitiveElementBox() override = default;
};

} // namespace ovbase
