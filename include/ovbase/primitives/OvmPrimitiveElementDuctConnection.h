#pragma once

#include "ovbase/primitives/OvmPrimitiveElementDuct.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// A junction box of ducts: the parallelepiped of three edges from the reference point.
class OVBASE_API OvmPrimitiveElementDuctConnectionData : public OvmPrimitiveElementDuctData {
public:
    using OvmPrimitiveElementDuctData::OvmPrimitiveElementDuctData;

    ElementType GetType() const override { return PRIMITIVE_DUCT_CONNECTION; }
    bool UpdateRoughMMBox() const override;

    /// The box looks the same either way.
    void SetRectangular(bool rectangular) { m_rectangular = rectangular; }
    const std::vector<std::int32_t>& GetConnectionArray() const { return m_connectionArray; }
    void SetConnectionArray(const std::vector<std::int32_t>& ids) { m_connectionArray = ids; }
    const OvbVector3& GetAxis1() const { return m_axis1; }
    void SetAxis1(const OvbVector3& vector) { ChangeShape(m_axis1, vector); }
    const OvbVector3& GetAxis2() const { return m_axis2; }
    void SetAxis2(const OvbVector3& vector) { ChangeShape(m_axis2, vector); }
    const OvbVector3& GetAxis3() const { return m_axis3; }
    void SetAxis3(const OvbVector3& vector) { ChangeShape(m_axis3, vector); }

    void GetAxisLength(float lengths[3]) const;
    /// A zero axis stays zero.
    void GetAxisUnit(float units[3][3]) const;

    /// Six strips of four vertices: the near and the far face across each axis.
    void RecalcDrawPointArray(bool force) const;
    /// The ends at which straight ducts join the box.
    const std::vector<OvbCoord3>& GetDrawConnectPointArray() const { return m_connectPoints; }

private:
    std::vector<std::int32_t> m_connectionArray;
    OvbVector3 m_axis1;
    OvbVector3 m_axis2;
    OvbVector3 m_axis3;
    mutable std::vector<OvbCoord3> m_connectPoints;
};

class OVBASE_API OvmPrimitiveElementDuctConnection
    : public OvmPrimitiveElementJunction<OvmPrimitiveElementDuctConnectionData,
                                         OvmPrimitiveElementDuct<OvmPrimitiveElementDuctConnectionData>> {

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementDuctConnection() = default;
    ~OvmPrimitiveElementDuctConnection() override = default;
};

} // namespace ovbase
