#pragma once

#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

#include <string>

namespace ovbase {

/// Three cones that meet at the tip of axis 1: from the inlet (the reference point), the outlet (axis 2) and the
/// handle.
class OVBASE_API OvmPrimitiveElementValveData : public OvmPrimitiveElementInlineFittingData {
public:
    using OvmPrimitiveElementInlineFittingData::OvmPrimitiveElementInlineFittingData;

    ElementType GetType() const override { return PRIMITIVE_VALVE; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis1() const { return m_axis1; }
    void SetAxis1(const OvbVector3& vector) { ChangeShape(m_axis1, vector); }
    const OvbVector3& GetAxis2() const { return m_axis2; }
    void SetAxis2(const OvbVector3& vector) { ChangeShape(m_axis2, vector); }
    const OvbVector3& GetAxisHandle() const { return m_axisHandle; }
    void SetAxisHandle(const OvbVector3& vector) { ChangeShape(m_axisHandle, vector); }
    float GetRadius() const { return m_radius; }
    void SetRadius(float value) { ChangeShape(m_radius, value); }
    float GetRadiusHandle() const { return m_radiusHandle; }
    void SetRadiusHandle(float value) { ChangeShape(m_radiusHandle, value); }
    bool IsAngle() const { return m_angle; }
    void SetAngle(bool angle) { m_angle = angle; }

    float GetAxis1Length() const { return static_cast<float>(m_axis1.Length()); }
    float GetAxisHandleLength() const { return static_cast<float>(m_axisHandle.Length()); }
    void GetAxis1Unit(OvbVector3& unit) const { unit = OvbVector3(m_axis1).Normalize(); }
    /// Axis 2 divided by the length of axis 1, or as it is when that is 0.
    void GetAxis2Unit(OvbVector3& unit) const;
    void GetAxisHandleUnit(OvbVector3& unit) const { unit = OvbVector3(m_axisHandle).Normalize(); }

    /// A valve's standard name reads "F1, F2, X-Y-Z, F4". These give "F1, F2, F4" and X, Y, Z; false for other forms.
    bool GetValveStandardNameWithoutIfc(std::wstring& name) const;
    bool GetValveIfcStandardName(std::wstring parts[3]) const;

    /// Six fans: the cones of inlet, outlet and handle, then their discs; 0 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view, bool relative) const;
    /// The same fans in model coordinates, leaving the cache alone.
    void CalcTriPointArray(int segments, const OvbVector3& view, OvmDrawArrayList& fans) const;
    const OvmDrawArrayList& GetDrawPointArrayFan() const { return m_fans.points; }
    const OvmDrawArrayList& GetDrawNormalArrayFan() const { return m_fans.normals; }

private:
    bool RecalcDrawPointArrayImpl(int segments, bool relative, OvmDrawPatchList& fans) const;

    OvbVector3 m_axis1;
    OvbVector3 m_axis2;
    OvbVector3 m_axisHandle;
    float m_radius = 0;
    float m_radiusHandle = 0;
    bool m_angle = false;
    mutable OvmDrawPatchList m_fans;
};

class OVBASE_API OvmPrimitiveElementValve : public OvmPrimitiveElementConnected<OvmPrimitiveElementValveData> {
public:
    const OvbVector3& GetAxis1() const { return m_data.GetAxis1(); }
    void SetAxis1(const OvbVector3& vector) { m_data.SetAxis1(vector); }
    const OvbVector3& GetAxis2() const { return m_data.GetAxis2(); }
    void SetAxis2(const OvbVector3& vector) { m_data.SetAxis2(vector); }
    const OvbVector3& GetAxisHandle() const { return m_data.GetAxisHandle(); }
    void SetAxisHandle(const OvbVector3& vector) { m_data.SetAxisHandle(vector); }
    float GetRadius() const { return m_data.GetRadius(); }
    void SetRadius(float value) { m_data.SetRadius(value); }
    float GetRadiusHandle() const { return m_data.GetRadiusHandle(); }
    void SetRadiusHandle(float value) { m_data.SetRadiusHandle(value); }
    bool IsAngle() const { return m_data.IsAngle(); }
    void SetAngle(bool angle) { m_data.SetAngle(angle); }

    bool GetValveIfcStandardName(std::wstring parts[3]) const { return m_data.GetValveIfcStandardName(parts); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementValve() = default;
    ~OvmPrimitiveElementValve() override = default;
};

} // namespace ovbase
