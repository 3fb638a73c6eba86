/*
 * Models a duct piece whose two ends have independent section vectors. The data class stores the
 * piece as a reference point plus six vectors, and each of its vector setters goes through
 * ChangeShape. Lengths, unit directions and the second end are worked out from those vectors on
 * every call, so they can't fall out of step with them. The element class forwards the vector
 * accessors to its data object.
 */
#pragma once

#include "ovbase/primitives/OvmPrimitiveElementDuct.h"

namespace ovbase {

/// A transition from the section W1, H1 (half sizes) to W2, H2, whose centre is the tip of the axis shifted by the
/// deviation.
class OVBASE_API OvmPrimitiveElementDuctHopperData : public OvmPrimitiveElementDuctPieceData {
public:
    using OvmPrimitiveElementDuctPieceData::OvmPrimitiveElementDuctPieceData;

    ElementType GetType() const override { return PRIMITIVE_DUCT_HOPPER; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis() const { return m_axis; }
    void SetAxis(const OvbVector3& vector) { ChangeShape(m_axis, vector); }
    const OvbVector3& GetVecDeviation() const { return m_vecDeviation; }
    void SetVecDeviation(const OvbVector3& vector) { ChangeShape(m_vecDeviation, vector); }
    const OvbVector3& GetVecW1() const { return m_vecW1; }
    void SetVecW1(const OvbVector3& vector) { ChangeShape(m_vecW1, vector); }
    const OvbVector3& GetVecH1() const { return m_vecH1; }
    void SetVecH1(const OvbVector3& vector) { ChangeShape(m_vecH1, vector); }
    const OvbVector3& GetVecW2() const { return m_vecW2; }
    void SetVecW2(const OvbVector3& vector) { ChangeShape(m_vecW2, vector); }
    const OvbVector3& GetVecH2() const { return m_vecH2; }
    void SetVecH2(const OvbVector3& vector) { ChangeShape(m_vecH2, vector); }

    // With the reference point at (0, 0, 0), axis (0, 0, 500) and deviation (100, 0, 0), end 2 is
    // centred at (100, 0, 500).
    OvbCoord3 GetRefPoint2() const { return GetRefPoint() + m_axis + m_vecDeviation; }
    /// The deviation along W1 and along H1.
    float GetDeviationW() const { return static_cast<float>(OvbVector3(m_vecW1).Normalize() % m_vecDeviation); }
    // The dot product with the unit vector gives a signed shift that doesn't depend on the size of
    // H1: H1 (0, 150, 0) and deviation (50, -30, 0) give -30. Normalizing a copy keeps the half
    // size stored in H1.
    float GetDeviationH() const { return static_cast<float>(OvbVector3(m_vecH1).Normalize() % m_vecDeviation); }
    // Leaves out the deviation: axis (0, 0, 500) with deviation (120, 0, 0) gives 500, though the
    // end centres are about 514.2 apart.
    float GetAxisLength() const { return static_cast<float>(m_axis.Length()); }
    // A half size: W1 (200, 0, 0) gives 200 for a section 400 wide.
    float GetW1() const { return static_cast<float>(m_vecW1.Length()); }
    float GetH1() const { return static_cast<float>(m_vecH1.Length()); }
    float GetW2() const { return static_cast<float>(m_vecW2.Length()); }
    float GetH2() const { return static_cast<float>(m_vecH2.Length()); }
    void GetAxisUnit(OvbVector3& unit) const { unit = OvbVector3(m_axis).Normalize(); }
    // The direction at end 1; W2 is not consulted.
    void GetVecWUnit(OvbVector3& unit) const { unit = OvbVector3(m_vecW1).Normalize(); }
    void GetVecHUnit(OvbVector3& unit) const { unit = OvbVector3(m_vecH1).Normalize(); }

    /// Four walls, or one round strip of 0 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view) const;

private:
    OvbVector3 m_axis;
    // No setter forces this to be perpendicular to the axis. A part along the axis moves end 2
    // without changing GetAxisLength.
    OvbVector3 m_vecDeviation;
    OvbVector3 m_vecW1;
    OvbVector3 m_vecH1;
    OvbVector3 m_vecW2;
    OvbVector3 m_vecH2;
};

class OVBASE_API OvmPrimitiveElementDuctHopper
    : public OvmPrimitiveElementConnected<OvmPrimitiveElementDuctHopperData,
                                          OvmPrimitiveElementDuct<OvmPrimitiveElementDuctHopperData>> {
public:
    const OvbVector3& GetAxis() const { return m_data.GetAxis(); }
    void SetAxis(const OvbVector3& vector) { m_data.SetAxis(vector); }
    const OvbVector3& GetVecDeviation() const { return m_data.GetVecDeviation(); }
    void SetVecDeviation(const OvbVector3& vector) { m_data.SetVecDeviation(vector); }
    const OvbVector3& GetVecW1() const { return m_data.GetVecW1(); }
    void SetVecW1(const OvbVector3& vector) { m_data.SetVecW1(vector); }
    const OvbVector3& GetVecH1() const { return m_data.GetVecH1(); }
    void SetVecH1(const OvbVector3& vector) { m_data.SetVecH1(vector); }
    const OvbVector3& GetVecW2() const { return m_data.GetVecW2(); }
    void SetVecW2(const OvbVector3& vector) { m_data.SetVecW2(vector); }
    const OvbVector3& GetVecH2() const { return m_data.GetVecH2(); }
    void SetVecH2(const OvbVector3& vector) { m_data.SetVecH2(vector); }

protected:
    // Construction and destruction are protected, so outside code can't create one directly; the
    // model can, as a friend.
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementDuctHopper() = default;
    ~OvmPrimitiveElementDuctHopper() override = default;
};

} // namespace ovbase
