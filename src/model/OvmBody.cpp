/*
 * Ties a body to the instances that use it and routes each body type to its handler. The parent
 * links live in the instances: both parent functions work through an instance's child body pointer
 * and leave the body itself unchanged. The dispatch hands the body to one switcher function and
 * returns its answer.
 */
#include "ovbase/model/OvmBody.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvuBodyToElementFunctionSwitcher.h"

#include <string>

namespace ovbase {

void OvmBody::SetOrgTotalMatrix(const OvbMatrix4& matrix) {
    m_orgTotalMatrix = matrix;
    m_hasOrgTotalMatrix = true;
}

void OvmBody::AddParentInst(OvmInst* inst) {
    if (inst)
        inst->SetChildBody(this);
}

void OvmBody::RemoveParentInst(OvmInst* inst) {
    // An instance that has since been given another body keeps it.
    if (inst && inst->GetChildBody() == this)
        inst->SetChildBody(nullptr);
}

bool OvmBody::SwitchFuncForEachRelatedElement(OvuBodyToElementFunctionSwitcherBase& switcher) {
    switch (m_bodyType) {
    case kGeneral: return switcher.FuncForGeneral(this);
    case kPointCloud:
    case kPointCloud2: return switcher.FuncForPointcloud(this);
    case kPrimitiveModel:
    case kPrimitiveModel2:
    case kPrimitiveModel3:
    case kPrimitiveModel4: return switcher.FuncForPrimitiveModel(this);
    case kGroundPolygon:
    case kRefModel:
    case kPolygon: return switcher.FuncForRefModel(this);
    case kDwgModel: return switcher.FuncForDwgModel(this);
    case kExtractedGroundIntersection: return switcher.FuncForExtractedGroundIntersection(this);
    // These types have no handler, so they give false without the log entry that an unknown type
    // gets below.
    case kWithoutElement:
    case kWithoutElement2: return false;
    case kDynamicSensor: return switcher.FuncForDynamicSensor(this);
    case kBoxShape: return switcher.FuncForBoxShape(this);
    case kLane: return switcher.FuncForLane(this);
    case kRefPoint: return switcher.FuncForRefPoint(this);
    }
    return Fail("unknown body type " + std::to_string(m_bodyType));
}

} // namespace ovbase
