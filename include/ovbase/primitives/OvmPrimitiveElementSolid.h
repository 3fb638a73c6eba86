#pragma once

#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/primitives/OvmPrimitiveElement.h"

#include <cstdint>
#include <vector>

namespace ovbase {

/// A triangle strip, fan or line: x, y, z for each vertex (or s, t for texture coordinates).
using OvmDrawArray = std::vector<float>;
using OvmDrawArrayList = std::vector<OvmDrawArray>;

/// One strip or fan with a unit normal for each vertex.
struct OvmDrawPatch {
    OvmDrawArray points;
    OvmDrawArray normals;
};

struct OvmDrawPatchList {
    OvmDrawArrayList points;
    OvmDrawArrayList normals;
};

/// Data of every kind but the plane: a solid placed by a reference point, which caches its tessellation.
///
/// Pipes and ducts tessellate in RecalcDrawPointArray. It keeps the arrays while they are valid, unless forced or asked
/// for the other `relative` mode, and changes nothing when the shape is degenerate or a count is out of range.
/// Circles advance by 10 degrees a segment, so they close with 36 segments and cannot have more. Relative vertices
/// have the reference point as their origin, which keeps single precision usable far from the model's origin.
/// The view vector is not used. Axes are full-length vectors, not directions.
class OVBASE_API OvmPrimitiveElementSolidData : public OvmPrimitiveElementData {
public:
    using OvmPrimitiveElementData::OvmPrimitiveElementData;

    bool IsSupportTextureDrawing() const override { return false; }
    const OvbCoord3& GetRefPoint() const { return m_refPoint; }
    void SetRefPoint(const OvbCoord3& point) { ChangeShape(m_refPoint, point); }

protected:
    bool IsTessellationCurrent(bool force, bool relative = false) const {
        return !force && IsValidVertexNormal() && m_tessellated && relative == m_relative;
    }
    void OnTessellated(bool relative = false) const {
        m_tessellated = true;
        m_relative = relative;
        SetValidVertexNormal(true);
    }
    /// The reference point as the vertices see it.
    OvbCoord3 GetDrawBase(bool relative) const { return relative ? OvbCoord3() : m_refPoint; }
    /// What to add to the cached vertices to get model coordinates.
    OvbCoord3 GetDrawOrigin(bool relative) const { return relative ? m_refPoint : OvbCoord3(); }

private:
    OvbCoord3 m_refPoint;
    mutable bool m_tessellated = false;
    mutable bool m_relative = false;
};

/// Ids of the elements joined at the start (1) and the end (2); -1 for none.
class OVBASE_API OvmPrimitiveConnectionPair {
public:
    std::int32_t GetConnection1() const { return m_connection1; }
    void SetConnection1(std::int32_t id) { m_connection1 = id; }
    std::int32_t GetConnection2() const { return m_connection2; }
    void SetConnection2(std::int32_t id) { m_connection2 = id; }

private:
    std::int32_t m_connection1 = OvmPrimitiveElementData::kNoID;
    std::int32_t m_connection2 = OvmPrimitiveElementData::kNoID;
};

/// An element offers the parameters of its data under the same names.
template <class Data>
class OVBASE_API OvmPrimitiveElementSolid : public OvmPrimitiveElementWithData<Data> {
public:
    const OvbCoord3& GetRefPoint() const { return this->m_data.GetRefPoint(); }
    void SetRefPoint(const OvbCoord3& point) { this->m_data.SetRefPoint(point); }
};

template <class Data, class Base = OvmPrimitiveElementSolid<Data>>
class OVBASE_API OvmPrimitiveElementConnected : public Base {
public:
    std::int32_t GetConnection1() const { return this->m_data.GetConnection1(); }
    void SetConnection1(std::int32_t id) { this->m_data.SetConnection1(id); }
    std::int32_t GetConnection2() const { return this->m_data.GetConnection2(); }
    void SetConnection2(std::int32_t id) { this->m_data.SetConnection2(id); }
};

/// A parallelepiped spanned by three edges from the reference point, which any number of elements can join.
template <class Data, class Base = OvmPrimitiveElementSolid<Data>>
class OVBASE_API OvmPrimitiveElementJunction : public Base {
public:
    const OvbVector3& GetAxis1() const { return this->m_data.GetAxis1(); }
    void SetAxis1(const OvbVector3& vector) { this->m_data.SetAxis1(vector); }
    const OvbVector3& GetAxis2() const { return this->m_data.GetAxis2(); }
    void SetAxis2(const OvbVector3& vector) { this->m_data.SetAxis2(vector); }
    const OvbVector3& GetAxis3() const { return this->m_data.GetAxis3(); }
    void SetAxis3(const OvbVector3& vector) { this->m_data.SetAxis3(vector); }
    const std::vector<std::int32_t>& GetConnectionArray() const { return this->m_data.GetConnectionArray(); }
    void SetConnectionArray(const std::vector<std::int32_t>& ids) { this->m_data.SetConnectionArray(ids); }
};

} // namespace ovbase
