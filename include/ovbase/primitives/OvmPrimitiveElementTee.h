/*
 * Describes a pipe tee by a reference point, two axis vectors, a ratio and two radii, and keeps
 * the strips that draw it. The element forwards its calls to the data object, whose shape setters
 * go through ChangeShape. Strips are not built by the getters: RecalcDrawPointArray has to run
 * first, and again after a change of shape.
 */
#pragma once

#include "ovbase/primitives/OvmPrimitiveElementPipingConnectionData.h"

namespace ovbase {

/// A straight run through the reference point, from the tip of axis 1 to the opposite side, with a branch along axis 3.
class OVBASE_API OvmPrimitiveElementTeeData : public OvmPrimitiveElementInlineFittingData {
public:
    using OvmPrimitiveElementInlineFittingData::OvmPrimitiveElementInlineFittingData;

    ElementType GetType() const override { return PRIMITIVE_TEE; }
    bool UpdateRoughMMBox() const override;

    const OvbVector3& GetAxis1() const { return m_axis1; }
    void SetAxis1(const OvbVector3& vector) { ChangeShape(m_axis1, vector); }
    /// The length of the run's second half as a multiple of the first.
    float GetAxisRatio() const { return m_axisRatio; }
    // At 1 the reference point is the middle of the run; at 0.5 the second half is half as long as
    // the first.
    void SetAxisRatio(float value) { ChangeShape(m_axisRatio, value); }
    const OvbVector3& GetAxis3() const { return m_axis3; }
    void SetAxis3(const OvbVector3& vector) { ChangeShape(m_axis3, vector); }
    float GetRadius1() const { return m_radius1; }
    void SetRadius1(float value) { ChangeShape(m_radius1, value); }
    float GetRadius3() const { return m_radius3; }
    void SetRadius3(float value) { ChangeShape(m_radius3, value); }
    std::int32_t GetConnection3() const { return m_connection3; }
    // A plain assignment, as a joined element does not alter the shape.
    void SetConnection3(std::int32_t id) { m_connection3 = id; }

    float GetAxis1Length() const { return static_cast<float>(m_axis1.Length()); }
    // Derived from axis 1, so changing that axis scales both halves. With an axis 1 of length 100
    // and a ratio of 0.5 this gives 50, and the run is 150 long.
    float GetAxis2Length() const { return GetAxis1Length() * m_axisRatio; }
    float GetAxis3Length() const { return static_cast<float>(m_axis3.Length()); }

    /// Two open, untrimmed cylinders as strips, the branch first; 0 to 36 segments.
    void RecalcDrawPointArray(bool force, int segments, const OvbVector3& view, bool relative) const;
    // Returns the cache as it stands. After a relative rebuild the vertices need the reference
    // point added to give model coordinates.
    const OvmDrawArrayList& GetDrawPointArray() const { return m_strips.points; }
    const OvmDrawArrayList& GetDrawNormalArray() const { return m_strips.normals; }

protected:
    void GetConnectionElementID(std::vector<std::int32_t>& ids) const override {
        // Replaces the list with exactly three entries: start, end, branch. An end with nothing
        // joined still takes its place as -1, so callers must expect that value.
        ids = {GetConnection1(), GetConnection2(), m_connection3};
    }

private:
    OvbVector3 m_axis1;
    OvbVector3 m_axis3;
    float m_axisRatio = 1;
    float m_radius1 = 0;
    float m_radius3 = 0;
    std::int32_t m_connection3 = kNoID;
    // Mutable because the const RecalcDrawPointArray fills it. Validity does not cover the segment
    // count, so a new count needs force while the arrays are valid.
    mutable OvmDrawPatchList m_strips;
};

// The reference point and the first two connections come from the base classes; only what is
// particular to a tee is added here.
class OVBASE_API OvmPrimitiveElementTee : public OvmPrimitiveElementConnected<OvmPrimitiveElementTeeData> {
public:
    const OvbVector3& GetAxis1() const { return m_data.GetAxis1(); }
    void SetAxis1(const OvbVector3& vector) { m_data.SetAxis1(vector); }
    float GetAxisRatio() const { return m_data.GetAxisRatio(); }
    void SetAxisRatio(float value) { m_data.SetAxisRatio(value); }
    const OvbVector3& GetAxis3() const { return m_data.GetAxis3(); }
    void SetAxis3(const OvbVector3& vector) { m_data.SetAxis3(vector); }
    float GetRadius1() const { return m_data.GetRadius1(); }
    void SetRadius1(float value) { m_data.SetRadius1(value); }
    float GetRadius3() const { return m_data.GetRadius3(); }
    void SetRadius3(float value) { m_data.SetRadius3(value); }
    std::int32_t GetConnection3() const { return m_data.GetConnection3(); }
    void SetConnection3(std::int32_t id) { m_data.SetConnection3(id); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementTee() = default;
    ~OvmPrimitiveElementTee() override = default;
};

} // namespace ovbase
