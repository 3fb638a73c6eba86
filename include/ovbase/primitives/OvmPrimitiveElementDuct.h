#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSolid.h"

#include <cstdint>
#include <utility>

namespace ovbase {

/// Data of the five duct kinds. They tessellate into triangle strips in model coordinates.
class OVBASE_API OvmPrimitiveElementDuctData : public OvmPrimitiveElementSolidData {
public:
    using OvmPrimitiveElementSolidData::OvmPrimitiveElementSolidData;

    /// Of the wall; it plays no part in the geometry.
    float GetThickness() const { return m_thickness; }
    void SetThickness(float value) { m_thickness = value; }
    bool IsRectangular() const { return m_rectangular; }

    const OvmDrawArrayList& GetDrawPointArray() const { return m_strips.points; }
    const OvmDrawArrayList& GetDrawNormalArray() const { return m_strips.normals; }

protected:
    void StoreStrips(OvmDrawPatchList strips) const {
        m_strips = std::move(strips);
        OnTessellated();
    }

    bool m_rectangular = true;

private:
    float m_thickness = 0;
    mutable OvmDrawPatchList m_strips;
};

/// A duct with two open ends; the reference point is the centre of the first.
class OVBASE_API OvmPrimitiveElementDuctPieceData : public OvmPrimitiveElementDuctData,
                                                    public OvmPrimitiveConnectionPair {
public:
    using OvmPrimitiveElementDuctData::OvmPrimitiveElementDuctData;

    void SetRectangular(bool rectangular) { ChangeShape(m_rectangular, rectangular); }
};

/// A duct of one section throughout: the rectangle centre ± W ± H, or the circle of radius |W|.
class OVBASE_API OvmPrimitiveElementDuctUniformData : public OvmPrimitiveElementDuctPieceData {
public:
    using OvmPrimitiveElementDuctPieceData::OvmPrimitiveElementDuctPieceData;

    const OvbVector3& GetVecW() const { return m_vecW; }
    void SetVecW(const OvbVector3& vector) { ChangeShape(m_vecW, vector); }
    const OvbVector3& GetVecH() const { return m_vecH; }
    void SetVecH(const OvbVector3& vector) { ChangeShape(m_vecH, vector); }

    /// Half the width and half the height.
    float GetW() const { return static_cast<float>(m_vecW.Length()); }
    float GetH() const { return static_cast<float>(m_vecH.Length()); }
    float GetWSq() const { return static_cast<float>(m_vecW.LengthSQ()); }
    float GetHSq() const { return static_cast<float>(m_vecH.LengthSQ()); }
    void GetVecWUnit(OvbVector3& unit) const { unit = OvbVector3(m_vecW).Normalize(); }
    void GetVecHUnit(OvbVector3& unit) const { unit = OvbVector3(m_vecH).Normalize(); }

private:
    OvbVector3 m_vecW;
    OvbVector3 m_vecH;
};

/// A duct that bends at the tip of axis 1 into axis 2. W points to the inside of that bend, H along axis 1 x axis 2.
class OVBASE_API OvmPrimitiveElementDuctBendData : public OvmPrimitiveElementDuctUniformData {
public:
    /// The outline of a rectangular duct's wall in the plane of the bend.
    static constexpr std::int32_t kShapeArc = 0;
    static constexpr std::int32_t kShapeSharp = 1;
    static constexpr std::int32_t kShapeChord = 2;

    using OvmPrimitiveElementDuctUniformData::OvmPrimitiveElementDuctUniformData;

    const OvbVector3& GetAxis1() const { return m_axis1; }
    void SetAxis1(const OvbVector3& vector) { ChangeShape(m_axis1, vector); }
    const OvbVector3& GetAxis2() const { return m_axis2; }
    void SetAxis2(const OvbVector3& vector) { ChangeShape(m_axis2, vector); }

    /// Between the two axes, in radians.
    float GetAngle() const;
    float GetAxisLength() const { return static_cast<float>(m_axis1.Length()); }
    void GetAxis1Unit(OvbVector3& unit) const { unit = OvbVector3(m_axis1).Normalize(); }
    /// Axis 2 divided by the length of axis 1, or as it is when that is 0.
    void GetAxis2Unit(OvbVector3& unit) const;

protected:
    /// How far the rough box reaches beyond the centre line.
    double CalcRoughMargin(std::int32_t outerShape) const;

private:
    OvbVector3 m_axis1;
    OvbVector3 m_axis2;
};

template <class Data>
class OVBASE_API OvmPrimitiveElementDuct : public OvmPrimitiveElementSolid<Data> {
public:
    float GetThickness() const { return this->m_data.GetThickness(); }
    void SetThickness(float value) { this->m_data.SetThickness(value); }
    bool IsRectangular() const { return this->m_data.IsRectangular(); }
    void SetRectangular(bool rectangular) { this->m_data.SetRectangular(rectangular); }
};

template <class Data>
class OVBASE_API OvmPrimitiveElementDuctUniform
    : public OvmPrimitiveElementConnected<Data, OvmPrimitiveElementDuct<Data>> {
public:
    const OvbVector3& GetVecW() const { return this->m_data.GetVecW(); }
    void SetVecW(const OvbVector3& vector) { this->m_data.SetVecW(vector); }
    const OvbVector3& GetVecH() const { return this->m_data.GetVecH(); }
    void SetVecH(const OvbVector3& vector) { this->m_data.SetVecH(vector); }
};

template <class Data>
class OVBASE_API OvmPrimitiveElementDuctBend : public OvmPrimitiveElementDuctUniform<Data> {
public:
    const OvbVector3& GetAxis1() const { return this->m_data.GetAxis1(); }
    void SetAxis1(const OvbVector3& vector) { this->m_data.SetAxis1(vector); }
    const OvbVector3& GetAxis2() const { return this->m_data.GetAxis2(); }
    void SetAxis2(const OvbVector3& vector) { this->m_data.SetAxis2(vector); }
};

} // namespace ovbase
