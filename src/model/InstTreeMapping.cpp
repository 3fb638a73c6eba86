/*
 * Rebuilds the links of a project's instance tree from the keys stored in its objects. The first
 * reader to begin on a dirty mapping triggers the rebuild, which clears the old links, indexes the
 * instances by child key, and then binds each instance's body to its object and hangs the instance
 * under its parent group. The indices given out are positions in the project's arrays, so they
 * hold only until those arrays change.
 */
#include "model/InstTreeMapping.h"

#include "model/ObjectArray.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/model/OvuBodyToElementFunctionSwitcher.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include <string_view>

namespace ovbase {
namespace {

/// The objects of one kind by their body key. Of two with the same key the later one counts.
class ObjectsByKey {
public:
    template <class T>
    explicit ObjectsByKey(const std::vector<T*>& objects) {
        m_indices.Reserve(objects.size());
        // Null objects are skipped but still counted, so that an index stays a position in the
        // original array.
        for (int index = 0; index < std::ssize(objects); ++index) {
            if (objects[index])
                m_indices.Insert(objects[index]->GetBodyUniqKey(), index);
        }
    }

    /// Gives the body the index of the object with its key, when there is one.
    bool Bind(OvmBody& body) const {
        const int index = m_indices.Find(body.GetUniqKey());
        if (index < 0)
            return false;
        body.SetChildElementIndex(index);
        return true;
    }

private:
    KeyIndex m_indices;
};

/// Binds bodies to their objects, and settles what depends on that: the type of a general body, and whether a
/// reference model is the ground.
class ElementBinder : public OvuBodyToElementFunctionSwitcherBase {
public:
    explicit ElementBinder(const OvmFiles& files) : m_files(files) {}

private:
    bool FuncForPointcloud(OvmBody* body) override { return m_clouds.Bind(*body); }
    bool FuncForPrimitiveModel(OvmBody* body) override { return m_primitiveModels.Bind(*body); }
    bool FuncForDwgModel(OvmBody* body) override { return m_dwgModels.Bind(*body); }
    bool FuncForDynamicSensor(OvmBody* body) override { return m_sensors.Bind(*body); }
    bool FuncForBoxShape(OvmBody* body) override { return m_boxShapes.Bind(*body); }
    bool FuncForLane(OvmBody* body) override { return m_lanes.Bind(*body); }
    bool FuncForRefPoint(OvmBody* body) override { return m_refPoints.Bind(*body); }

    bool FuncForRefModel(OvmBody* body) override {
        if (!m_refModels.Bind(*body))
            return false;
        // A body that comes here from FuncForGeneral still has the general type, so its model is
        // marked as not being the ground.
        RefModelOf(*body).SetGroundPolygon(body->GetBodyType() == OvmBody::kGroundPolygon);
        return true;
    }

    // The first kind that has the key wins, in the order reference model, lane, reference point. A
    // body without a match stays general and gives false.
    bool FuncForGeneral(OvmBody* body) override {
        if (FuncForRefModel(body))
            body->SetBodyType(RefModelOf(*body).IsPolygonTypeRefModel() ? OvmBody::kPolygon : OvmBody::kRefModel);
        else if (FuncForLane(body))
            body->SetBodyType(OvmBody::kLane);
        else if (FuncForRefPoint(body))
            body->SetBodyType(OvmBody::kRefPoint);
        return body->GetBodyType() != OvmBody::kGeneral;
    }

    // Only for a body that m_refModels has just bound: its index then lies within the array and
    // names an object that is not null.
    OvmRefModel& RefModelOf(const OvmBody& body) const {
        return *m_files.GetRefModelArray()[body.GetChildElementIndex()];
    }

    // Must stay the first member, since the indices below are initialized from it.
    const OvmFiles& m_files;
    const ObjectsByKey m_clouds{m_files.GetPointCloudArray()};
    const ObjectsByKey m_primitiveModels{m_files.GetPrimitiveModelArray()};
    const ObjectsByKey m_refModels{m_files.GetRefModelArray()};
    const ObjectsByKey m_dwgModels{m_files.GetDwgModelArray()};
    const ObjectsByKey m_sensors{m_files.GetDynamicSensorArray()};
    const ObjectsByKey m_boxShapes{m_files.GetBoxShapeArray()};
    const ObjectsByKey m_lanes{m_files.GetLaneArray()};
    const ObjectsByKey m_refPoints{m_files.GetRefPointArray()};
};

} // namespace

// The reader count is tested first, so a mapping that turns dirty while it is read keeps its flag
// until a reader begins with none active. The flag is cleared before the rebuild, so that a
// SetDirty during it leads to another one later.
void InstTreeMapping::BeginReading(const OvmFiles& files) {
    if (m_readers == 0 && m_dirty.exchange(false))
        UpdateInstTreeMapping(files);
    ++m_readers;
}

void InstTreeMapping::EndReading() {
    // The count must not fall to -1: the next BeginReading would then find it other than 0 and
    // skip a rebuild that is due.
    if (m_readers == 0)
        LogError("more accessors of the instance tree ended than began");
    else
        --m_readers;
}

int InstTreeMapping::FindInst(const std::wstring& childKey) const {
    return m_instByChildKey.Find(childKey);
}

void InstTreeMapping::UpdateInstTreeMapping(const OvmFiles& files) {
    m_topKeys.clear();
    m_instByChildKey.Clear();
    for (OvmGroup* group : NonNull(files.GetGroupArray()))
        group->ClearChildInstUUID();
    // A body whose object is gone, or that no instance places, thus ends up without an index
    // instead of with an outdated one.
    for (OvmBody* body : NonNull(files.GetBodyArray()))
        body->ResetChildElementIndex();

    const std::vector<OvmInst*>& insts = files.GetInstArray();
    // The index has to be complete before the next loop, because a parent may stand behind its
    // children in the array.
    m_instByChildKey.Reserve(insts.size());
    for (int index = 0; index < std::ssize(insts); ++index) {
        if (insts[index])
            m_instByChildKey.Insert(insts[index]->GetChildUUID(), index);
    }

    ElementBinder binder(files);
    for (const OvmInst* inst : NonNull(insts)) {
        if (OvmBody* body = inst->GetChildBody())
            body->SwitchFuncForEachRelatedElement(binder);
        // Top keys and child lists follow the order of the instance array. An instance whose
        // parent is not found, or whose parent has no group, gets into neither.
        if (inst->IsTop())
            m_topKeys.push_back(inst->GetChildUUID());
        else if (const OvmInst* parent = ObjectAt(insts, FindInst(inst->GetParentGroupUniqKey()));
                 parent && parent->GetChildGroup())
            parent->GetChildGroup()->AddChildInstUUID(inst->GetChildUUID());
    }
}

} // namespace ovbase
