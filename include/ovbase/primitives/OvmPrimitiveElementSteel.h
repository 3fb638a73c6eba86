#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSolid.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ovbase {

/// A straight steel member: a section in the (u, v) plane through the reference point, pushed along u x v.
/// The directions are expected to be unit vectors at right angles. The section is centred on the reference point.
class OVBASE_API OvmPrimitiveElementSteelData : public OvmPrimitiveElementSolidData {
public:
    /// The insertion point on the section's bounding rectangle; left is -u and bottom -v. Other codes give the centre.
    enum CardinalPointType : std::int32_t {
        CARDINAL_BOTTOM_LEFT = 1,
        CARDINAL_BOTTOM_CENTER = 2,
        CARDINAL_BOTTOM_RIGHT = 3,
        CARDINAL_MIDDLE_LEFT = 4,
        CARDINAL_CENTER = 5,
        CARDINAL_MIDDLE_RIGHT = 6,
        CARDINAL_TOP_LEFT = 7,
        CARDINAL_TOP_CENTER = 8,
        CARDINAL_TOP_RIGHT = 9,
    };
    using UVPoint = std::pair<float, float>;
    using UVLoop = std::vector<UVPoint>;
    using UVLoops = std::vector<UVLoop>;

    using OvmPrimitiveElementSolidData::OvmPrimitiveElementSolidData;

    bool UpdateRoughMMBox() const override;

    /// Width is the extent along u, height along v.
    virtual void SetSectionWidth(float width) = 0;
    virtual void SetSectionHeight(float height) = 0;
    virtual float GetSectionWidth() const = 0;
    virtual float GetSectionHeight() const = 0;
    virtual double GetSectionArea() const = 0;
    /// The outline counter-clockwise, then any holes clockwise.
    virtual void GetUVLoop(UVLoops& loops) const = 0;
    /// Fans that cover the section.
    virtual void GetUVTriangleFan(UVLoops& fans) const = 0;
    virtual float GetSectionMinWidth() const = 0;
    virtual float GetSectionMinHeight() const = 0;
    /// The outline is upside down against the catalogue's, so the cardinal points turn with it.
    virtual bool IsHalfTurnShape() const { return false; }

    const OvbVector3& GetDirU() const { return m_dirU; }
    void SetDirU(const OvbVector3& vector) { ChangeShape(m_dirU, vector); }
    const OvbVector3& GetDirV() const { return m_dirV; }
    void SetDirV(const OvbVector3& vector) { ChangeShape(m_dirV, vector); }
    float GetLength() const { return m_length; }
    void SetLength(float value) { ChangeShape(m_length, value); }
    CardinalPointType GetCardinalPointType() const { return m_cardinalPointType; }
    void SetCardinalPointType(CardinalPointType type) { m_cardinalPointType = type; }

    OvbVector3 GetAxis() const { return (m_dirU * m_dirV) * m_length; }
    /// In cubic millimetres and kilograms.
    double GetVolume() const { return GetSectionArea() * m_length; }
    double GetWeight() const;
    UVPoint GetCardinalPointUV() const;
    OvbCoord3 GetCardinalPoint() const { return GetSectionPoint(GetCardinalPointUV()); }

    /// Fans in model coordinates: the side walls, the start cap, the end cap. Rebuilt first when they are not valid.
    const OvmDrawArrayList& GetPointArray() const { return GetSurface().points; }
    const OvmDrawArrayList& GetNormalArray() const { return GetSurface().normals; }
    void UpdatePointAndNormalArray() const;

private:
    OvbCoord3 GetSectionPoint(const UVPoint& uv) const {
        return GetRefPoint() + m_dirU * uv.first + m_dirV * uv.second;
    }
    const OvmDrawPatchList& GetSurface() const;

    OvbVector3 m_dirU;
    OvbVector3 m_dirV;
    float m_length = 1000;
    CardinalPointType m_cardinalPointType = CARDINAL_CENTER;
    mutable OvmDrawPatchList m_surface;
};

class OVBASE_API OvmPrimitiveElementSteel : public OvmPrimitiveElement {
public:
    using CardinalPointType = OvmPrimitiveElementSteelData::CardinalPointType;
    using UVLoops = OvmPrimitiveElementSteelData::UVLoops;

    const OvmPrimitiveElementSteelData& GetOvmPrimitiveElementData() const override = 0;
    OvmPrimitiveElementSteelData& ModifyOvmPrimitiveElementData() override = 0;
    /// The model's steel members.
    const OvmPrimitiveElementDataMap& GetMapIDToElementData() const override;

    const OvbCoord3& GetRefPoint() const { return GetOvmPrimitiveElementData().GetRefPoint(); }
    void SetRefPoint(const OvbCoord3& point) { ModifyOvmPrimitiveElementData().SetRefPoint(point); }
    const OvbVector3& GetDirU() const { return GetOvmPrimitiveElementData().GetDirU(); }
    void SetDirU(const OvbVector3& vector) { ModifyOvmPrimitiveElementData().SetDirU(vector); }
    const OvbVector3& GetDirV() const { return GetOvmPrimitiveElementData().GetDirV(); }
    void SetDirV(const OvbVector3& vector) { ModifyOvmPrimitiveElementData().SetDirV(vector); }
    float GetLength() const { return GetOvmPrimitiveElementData().GetLength(); }
    void SetLength(float length) { ModifyOvmPrimitiveElementData().SetLength(length); }
    CardinalPointType GetCardinalPointType() const { return GetOvmPrimitiveElementData().GetCardinalPointType(); }
    void SetCardinalPointType(CardinalPointType type) { ModifyOvmPrimitiveElementData().SetCardinalPointType(type); }
    void GetUVLoop(UVLoops& loops) const { GetOvmPrimitiveElementData().GetUVLoop(loops); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteel() = default;
    ~OvmPrimitiveElementSteel() override = default;
};

} // namespace ovbase
