#include "ovbase/model/OvuBodyToElementFunctionSwitcher.h"

#include "model/ObjectArray.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmFiles.h"

namespace ovbase {

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForPointcloud(OvmBody* body) {
    return m_files && body &&
           FuncForPointcloud(body, ObjectAt(m_files->GetPointCloudArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForPrimitiveModel(OvmBody* body) {
    return m_files && body &&
           FuncForPrimitiveModel(body, ObjectAt(m_files->GetPrimitiveModelArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForRefModel(OvmBody* body) {
    return m_files && body &&
           FuncForRefModel(body, ObjectAt(m_files->GetRefModelArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForDwgModel(OvmBody* body) {
    return m_files && body &&
           FuncForDwgModel(body, ObjectAt(m_files->GetDwgModelArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForDynamicSensor(OvmBody* body) {
    return m_files && body &&
           FuncForDynamicSensor(body, ObjectAt(m_files->GetDynamicSensorArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForBoxShape(OvmBody* body) {
    return m_files && body &&
           FuncForBoxShape(body, ObjectAt(m_files->GetBoxShapeArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForLane(OvmBody* body) {
    return m_files && body && FuncForLane(body, ObjectAt(m_files->GetLaneArray(), body->GetChildElementIndex()));
}

bool OvuBodyToElementFunctionSwitcherWithGetElement::FuncForRefPoint(OvmBody* body) {
    return m_files && body &&
           FuncForRefPoint(body, ObjectAt(m_files->GetRefPointArray(), body->GetChildElementIndex()));
}

} // namespace ovbase
