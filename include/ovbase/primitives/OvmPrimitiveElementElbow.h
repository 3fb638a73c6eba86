#pragma once

#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

namespace ovbase {

/// A pipe bend, given by the two equally long straight legs it replaces: axis 1 from the reference point to the
/// corner, axis 2 from the corner to the end.
class OVBASE_API OvmPrimitiveElementElbowData : public OvmPrimitiveElementInlineFittingData {
public:
    using OvmPrimitiveElementInlineFittingData::OvmPrimitiveElementInlineFittingData;

    ElementType GetType() const override { return PRIMITIVE_ELBOW; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis1() const { return m_axis1; }
    void SetAxis1(const OvbVector3& vector) { ChangeShape(m_axis1, vector); }
    const OvbVector3& GetAxis2() const { return m_axis2; }
    void SetAxis2(const OvbVector3& vector) { ChangeShape(m_axis2, vector); }
    /// Of the pipe, not of the bend.
    float GetRadius() const { return m_radius; }
    void SetRadius(float value) { ChangeShape(m_radius, value); }

    float GetAxisLength() const { return static_cast<float>(m_axis1.Length()); }
    /// The angle the pipe turns, in radians.
    float GetAngle() const;
    /// False when the legs are in line or folded back.
    bool GetTorusInfo(float centre[3], float& majorRadius, float normal[3]) const;

    /// One strip along the bend for each of 1 to 36 segments, with `steps` divisions.
    void RecalcDrawPointArray(bool force, int segments, int steps, const OvbVector3& view, bool relative) const;
    /// The same strips in model coordinates, leaving the cache alone.
    void CalcTriPointArray(int segments, int steps, const OvbVector3& view, OvmDrawArrayList& strips) const;
    const OvmDrawArrayList& GetDrawPointArray() const { return m_strips.points; }
    const OvmDrawArrayList& GetDrawNormalArray() const { return m_strips.normals; }
    const OvmDrawArrayList& GetDrawTextureArray() const { return m_textureCoords; }
    /// Add this to the vertices to get model coordinates.
    const OvbCoord3& GetDrawPointOffset() const { return m_drawPointOffset; }

private:
    bool RecalcDrawPointArrayImpl(int segments, int steps, bool relative, OvmDrawPatchList& strips) const;

    OvbVector3 m_axis1;
    OvbVector3 m_axis2;
    float m_radius = 0;
    mutable OvmDrawPatchList m_strips;
    mutable OvmDrawArrayList m_textureCoords;
    mutable OvbCoord3 m_drawPointOffset;
};

class OVBASE_API OvmPrimitiveElementElbow : public OvmPrimitiveElementConnected<OvmPrimitiveElementElbowData> {
public:
    const OvbVector3& GetAxis1() const { return m_data.GetAxis1(); }
    void SetAxis1(const OvbVector3& vector) { m_data.SetAxis1(vector); }
    const OvbVector3& GetAxis2() const { return m_data.GetAxis2(); }
    void SetAxis2(const OvbVector3& vector) { m_data.SetAxis2(vector); }
    float GetRadius() const { return m_data.GetRadius(); }
    void SetRadius(float value) { m_data.SetRadius(value); }

    /// The radius of the bend; 0 when there is none.
    float GetMajorRadius() const;

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementElbow() = default;
    ~OvmPrimitiveElementElbow() override = default;
};

} // namespace ovbase
