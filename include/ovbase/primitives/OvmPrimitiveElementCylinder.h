#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSolid.h"

namespace ovbase {

/// A straight pipe from the reference point to the tip of the axis; the only piping kind that carries a texture.
class OVBASE_API OvmPrimitiveElementCylinderData : public OvmPrimitiveElementSolidData,
                                                   public OvmPrimitiveConnectionPair {
public:
    using OvmPrimitiveElementSolidData::OvmPrimitiveElementSolidData;

    ElementType GetType() const override { return PRIMITIVE_CYLINDER; }
    bool UpdateRoughMMBox() const override;
    bool IsSupportTextureDrawing() const override { return true; }

    /// Chooses a texture U vector when there is none.
    void UpdateTextureManageInfo() override;
    /// Base coordinates are two lengths across the axis and the fraction of the height. False without a U vector.
    bool CalcTextureBaseCoordTransformationInfo(OvbMatrix4& toBase, double& circumference,
                                                double& length) const override;
    /// `depth` is the distance outside the mantle.
    void ConvertTextureBaseCoordToUVCoord(const OvbCoord3& point, double& u, double& v, double& depth) const override;
    void ConvertUVCoordToTextureBaseCoord(double u, double v, OvbCoord3& point, double depth) const override;

    const OvbVector3& GetAxis() const { return m_axis; }
    void SetAxis(const OvbVector3& vector) { ChangeShape(m_axis, vector); }
    float GetRadius() const { return m_radius; }
    void SetRadius(float value) { ChangeShape(m_radius, value); }
    /// A second radius, which only widens the rough box.
    float GetRadiusRef() const { return m_radiusRef; }
    void SetRadiusRef(float value) { ChangeShape(m_radiusRef, value); }
    bool IsComplement() const { return m_complement; }
    void SetComplement(bool complement) { m_complement = complement; }
    /// A direction across the axis that turns the texture around it. Setting it invalidates the drawing arrays.
    const OvbVector3& GetTextureUVectorAtTextureOrigin() const { return m_textureU; }
    void SetTextureUVectorAtTextureOrigin(const OvbVector3& vector);

    float GetHeight() const { return static_cast<float>(m_axis.Length()); }
    OvbVector3 GetAxisUnit() const { return OvbVector3(m_axis).Normalize(); }

    /// One strip around the mantle, far end first in each pair; 1 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view, bool relative) const;
    const OvmDrawArray& GetDrawPointArray() const { return m_mantle.points; }
    const OvmDrawArray& GetDrawNormalArray() const { return m_mantle.normals; }
    const OvmDrawArray& GetDrawTextureArray() const { return m_textureCoords; }

    /// Where the drawing code keeps the result of OvuPrimitiveFuncs::CalcFittedCylinderAxis.
    const OvbCoord3& GetStartPointForDraw() const { return m_startPointForDraw; }
    void SetStartPointForDraw(const OvbCoord3& point) const { m_startPointForDraw = point; }
    const OvbCoord3& GetEndPointForDraw() const { return m_endPointForDraw; }
    void SetEndPointForDraw(const OvbCoord3& point) const { m_endPointForDraw = point; }

private:
    OvmDrawArray CalcTextureCoords(int segments) const;

    OvbVector3 m_axis;
    float m_radius = 0;
    float m_radiusRef = 0;
    bool m_complement = false;
    OvbVector3 m_textureU;
    mutable OvmDrawPatch m_mantle;
    mutable OvmDrawArray m_textureCoords;
    mutable OvbCoord3 m_startPointForDraw;
    mutable OvbCoord3 m_endPointForDraw;
};

class OVBASE_API OvmPrimitiveElementCylinder : public OvmPrimitiveElementConnected<OvmPrimitiveElementCylinderData> {
public:
    const OvbVector3& GetAxis() const { return m_data.GetAxis(); }
    void SetAxis(const OvbVector3& vector) { m_data.SetAxis(vector); }
    float GetRadius() const { return m_data.GetRadius(); }
    void SetRadius(float value) { m_data.SetRadius(value); }
    float GetRadiusRef() const { return m_data.GetRadiusRef(); }
    void SetRadiusRef(float value) { m_data.SetRadiusRef(value); }
    bool IsComplement() const { return m_data.IsComplement(); }
    void SetComplement(bool complement) { m_data.SetComplement(complement); }
    const OvbVector3& GetTextureUVectorAtTextureOrigin() const { return m_data.GetTextureUVectorAtTextureOrigin(); }
    void SetTextureUVectorAtTextureOrigin(const OvbVector3& vector) { m_data.SetTextureUVectorAtTextureOrigin(vector); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementCylinder() = default;
    ~OvmPrimitiveElementCylinder() override = default;
};

} // namespace ovbase
