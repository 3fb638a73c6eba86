#pragma once

#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

namespace ovbase {

/// A cone between two pipes, with radius 1 at the reference point. An eccentric one has its end 2 shifted sideways so
/// that one side stays straight.
class OVBASE_API OvmPrimitiveElementReducerData : public OvmPrimitiveElementInlineFittingData {
public:
    using OvmPrimitiveElementInlineFittingData::OvmPrimitiveElementInlineFittingData;

    ElementType GetType() const override { return PRIMITIVE_REDUCER; }
    bool UpdateRoughMMBox() const override;

    /// The standard length of a reducer for a pipe of this outer diameter; 0 for a negative one.
    static float GetReducerHeight(float diameter);

    const OvbVector3& GetAxis() const { return m_axis; }
    void SetAxis(const OvbVector3& vector) { ChangeShape(m_axis, vector); }
    float GetRadius1() const { return m_radius1; }
    void SetRadius1(float value) { ChangeShape(m_radius1, value); }
    float GetRadius2() const { return m_radius2; }
    void SetRadius2(float value) { ChangeShape(m_radius2, value); }
    bool IsConcentric() const { return m_concentric; }
    void SetConcentric(bool concentric) { m_concentric = concentric; }
    /// The unit direction of the eccentric shift.
    const OvbVector3& GetDeviation() const { return m_deviation; }
    void SetDeviation(const OvbVector3& vector) { m_deviation = vector; }
    /// The shift that end 2 has when the reducer is eccentric.
    void GetDeviationLen(OvbVector3& shift) const { shift = m_deviation * (m_radius1 - m_radius2); }

    /// One strip, end 2 first in each pair; 0 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view, bool relative) const;
    /// The same strip in model coordinates, leaving the cache alone.
    void CalcTriPointArray(int segments, const OvbVector3& view, OvmDrawArray& strip) const;
    const OvmDrawArray& GetDrawPointArray() const { return m_mantle.points; }
    const OvmDrawArray& GetDrawNormalArray() const { return m_mantle.normals; }
    /// Add this to the vertices to get model coordinates.
    const OvbCoord3& GetDrawPointOffset() const { return m_drawPointOffset; }

private:
    bool RecalcDrawPointArrayImpl(int segments, bool relative, OvmDrawPatch& mantle) const;

    OvbVector3 m_axis;
    OvbVector3 m_deviation;
    float m_radius1 = 0;
    float m_radius2 = 0;
    bool m_concentric = true;
    mutable OvmDrawPatch m_mantle;
    mutable OvbCoord3 m_drawPointOffset;
};

class OVBASE_API OvmPrimitiveElementReducer : public OvmPrimitiveElementConnected<OvmPrimitiveElementReducerData> {
public:
    const OvbVector3& GetAxis() const { return m_data.GetAxis(); }
    void SetAxis(const OvbVector3& vector) { m_data.SetAxis(vector); }
    const OvbVector3& GetDeviation() const { return m_data.GetDeviation(); }
    void SetDeviation(const OvbVector3& vector) { m_data.SetDeviation(vector); }
    float GetRadius1() const { return m_data.GetRadius1(); }
    void SetRadius1(float value) { m_data.SetRadius1(value); }
    float GetRadius2() const { return m_data.GetRadius2(); }
    void SetRadius2(float value) { m_data.SetRadius2(value); }
    bool IsConcentric() const { return m_data.IsConcentric(); }
    void SetConcentric(bool concentric) { m_data.SetConcentric(concentric); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementReducer() = default;
    ~OvmPrimitiveElementReducer() override = default;
};

} // namespace ovbase
