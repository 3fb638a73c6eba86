#pragma once

#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

namespace ovbase {

/// A flanged joint: a disc at each end of the axis. When only one side is connected, only its disc is shown.
class OVBASE_API OvmPrimitiveElementFlangeData : public OvmPrimitiveElementInlineFittingData {
public:
    using OvmPrimitiveElementInlineFittingData::OvmPrimitiveElementInlineFittingData;

    ElementType GetType() const override { return PRIMITIVE_FLANGE; }
    bool UpdateRoughMMBox() const override;

    /// From the outer face of side 1 to that of side 2.
    const OvbVector3& GetAxis() const { return m_axis; }
    void SetAxis(const OvbVector3& vector) { ChangeShape(m_axis, vector); }
    float GetRadius() const { return m_radius; }
    void SetRadius(float value) { ChangeShape(m_radius, value); }
    /// The thickness of one disc.
    float GetWidth() const { return m_width; }
    void SetWidth(float value) { m_width = value; }
    float GetRadiusRef() const { return m_radiusRef; }
    void SetRadiusRef(float value) { m_radiusRef = value; }

    bool IsDraw1() const { return GetConnection1() >= 0 || GetConnection2() < 0; }
    bool IsDraw2() const { return GetConnection2() >= 0 || GetConnection1() < 0; }
    float GetAxisLength() const { return static_cast<float>(m_axis.Length()); }

    /// A strip and two fans for each disc shown; 1 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view, bool relative) const;
    const OvmDrawArrayList& GetDrawPointArrayStrip() const { return m_strips.points; }
    const OvmDrawArrayList& GetDrawNormalArrayStrip() const { return m_strips.normals; }
    const OvmDrawArrayList& GetDrawPointArrayFan() const { return m_fans.points; }
    const OvmDrawArrayList& GetDrawNormalArrayFan() const { return m_fans.normals; }
    /// The circle between two discs that touch; else empty.
    const OvmDrawArray& GetDrawBorderPointArray() const { return m_border; }

private:
    OvbVector3 m_axis;
    float m_width = 0;
    float m_radius = 0;
    float m_radiusRef = 0;
    mutable OvmDrawPatchList m_strips;
    mutable OvmDrawPatchList m_fans;
    mutable OvmDrawArray m_border;
};

class OVBASE_API OvmPrimitiveElementFlange : public OvmPrimitiveElementConnected<OvmPrimitiveElementFlangeData> {
public:
    const OvbVector3& GetAxis() const { return m_data.GetAxis(); }
    void SetAxis(const OvbVector3& vector) { m_data.SetAxis(vector); }
    float GetWidth() const { return m_data.GetWidth(); }
    void SetWidth(float value) { m_data.SetWidth(value); }
    float GetRadius() const { return m_data.GetRadius(); }
    void SetRadius(float value) { m_data.SetRadius(value); }
    float GetRadiusRef() const { return m_data.GetRadiusRef(); }
    void SetRadiusRef(float value) { m_data.SetRadiusRef(value); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementFlange() = default;
    ~OvmPrimitiveElementFlange() override = default;
};

} // namespace ovbase
