#include "ovbase/model/OvmGroup.h"

#include "ovbase/model/OvmInst.h"

namespace ovbase {

void OvmGroup::AddParentInst(OvmInst* inst) {
    if (inst)
        inst->SetChildGroup(this);
}

void OvmGroup::RemoveParentInst(OvmInst* inst) {
    if (inst && inst->GetChildGroup() == this)
        inst->SetChildGroup(nullptr);
}

} // namespace ovbase
