#pragma once

#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmTreeNode.h"

namespace ovbase {

class OvuBodyToElementFunctionSwitcherBase;

/// A leaf of the instance tree. It stands for the object of the project that has the same key.
class OVBASE_API OvmBody : public OvmTreeNode {
public:
    /// Project files store these numbers. Where several lead to one kind of object, only the host tells them apart.
    enum BODY_TYPE : int {
        /// Becomes a reference model, polygon, lane or reference point once an object with the body's key is found.
        kGeneral = 0,
        kPointCloud = 1,
        kPointCloud2 = 2,
        kPrimitiveModel = 3,
        kPrimitiveModel2 = 4,
        kGroundPolygon = 5,
        kDwgModel = 6,
        kExtractedGroundIntersection = 7,
        kWithoutElement = 8,
        kWithoutElement2 = 9,
        kPrimitiveModel3 = 10,
        kPrimitiveModel4 = 11,
        kDynamicSensor = 12,
        kBoxShape = 13,
        kRefModel = 14,
        kPolygon = 15,
        kLane = 16,
        kRefPoint = 17,
    };

    BODY_TYPE GetBodyType() const { return m_bodyType; }
    void SetBodyType(BODY_TYPE type) { m_bodyType = type; }

    /// Index of the object in the project's array of its kind, or -1. Current within an InstTreeInfoAccessor.
    int GetChildElementIndex() const { return m_childElementIndex; }
    void SetChildElementIndex(int index) { m_childElementIndex = index; }
    void ResetChildElementIndex() { m_childElementIndex = -1; }

    /// The total matrix as the project file stored it.
    bool IsSetOrgTotalMatrix() const { return m_hasOrgTotalMatrix; }
    const OvbMatrix4& GetOrgTotalMatrix() const { return m_orgTotalMatrix; }
    void SetOrgTotalMatrix(const OvbMatrix4& matrix);

    /// Makes this the child body of `inst`, in place of any other.
    void AddParentInst(OvmInst* inst);
    void RemoveParentInst(OvmInst* inst);

    /// Calls the operation of `switcher` that belongs to the body type and returns its answer; false without one.
    bool SwitchFuncForEachRelatedElement(OvuBodyToElementFunctionSwitcherBase& switcher);

protected:
    friend class OvmFiles;

    explicit OvmBody(OvmFiles* owner) : OvmTreeNode(owner) {}

private:
    BODY_TYPE m_bodyType = kGeneral;
    int m_childElementIndex = -1;
    bool m_hasOrgTotalMatrix = false;
    OvbMatrix4 m_orgTotalMatrix;
};

} // namespace ovbase
