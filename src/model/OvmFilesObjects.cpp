/*
 * Creates and removes the objects that a project builds for itself, from instances and groups to
 * notes and dimensions. Each create method makes an object with the project as its owner and
 * appends it to the array of its kind, which from then on owns it. Removal goes through
 * `Membership`, which takes the object out of the array before deleting it. Drawing models, lanes
 * and reference points also mark the instance tree mapping when they are removed. Notes and
 * dimensions carry ids besides their position, drawn from counters in the project's state.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/OvmFilesState.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmDimension.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include <limits>

// The kinds that only the project makes. Going through the Modify accessors marks the caches.
namespace ovbase {
namespace {

/// Stays at the end of the range, which a project file may have set the maximum to.
int NextId(int& maxId) {
    // The counters start at -1, so the first id is 0 and the next 1. Incrementing the maximum
    // would overflow, so from then on the same id is returned again.
    return maxId < std::numeric_limits<int>::max() ? ++maxId : maxId;
}

} // namespace

// The result is a position in the array, so it shifts down by one when an earlier instance is
// removed.
int OvmFiles::CreateInst() {
    return Append(ModifyInstArray(), new OvmInst(this));
}

// An index outside the array logs an error and removes nothing, but the accessor has marked the
// caches by then.
void OvmFiles::RemoveInst(int index) {
    Membership::Remove(ModifyInstArray(), index);
}

// The array is emptied before the first object is deleted, so a destructor that looks at the
// project finds no half-deleted list.
void OvmFiles::RemoveAllInst() {
    Membership::RemoveAll(ModifyInstArray());
}

int OvmFiles::CreateGroup() {
    return Append(ModifyGroupArray(), new OvmGroup(this));
}

void OvmFiles::RemoveGroup(int index) {
    Membership::Remove(ModifyGroupArray(), index);
}

void OvmFiles::RemoveAllGroup() {
    Membership::RemoveAll(ModifyGroupArray());
}

int OvmFiles::CreateBody() {
    return Append(ModifyBodyArray(), new OvmBody(this));
}

void OvmFiles::RemoveBody(int index) {
    Membership::Remove(ModifyBodyArray(), index);
}

void OvmFiles::RemoveAllBody() {
    Membership::RemoveAll(ModifyBodyArray());
}

int OvmFiles::CreateRefModel() {
    return Append(ModifyRefModelArray(), new OvmRefModel(this));
}

void OvmFiles::RemoveRefModel(int index) {
    Membership::Remove(ModifyRefModelArray(), index);
}

void OvmFiles::RemoveAllRefModel() {
    Membership::RemoveAll(ModifyRefModelArray());
}

// The project deletes what this returns when the model is removed, so an override has to allocate
// it with `new`.
OvmDwgModel* OvmFiles::OnCreateDwgModel() {
    return new OvmDwgModel(this);
}

int OvmFiles::CreateDwgModel() {
    // A host's factory may make none; a null in the array would be met by everyone who walks it.
    OvmDwgModel* model = OnCreateDwgModel();
    if (!model) {
        LogError("the host made no drawing model");
        return -1;
    }
    // The accessor is reached only with a model in hand, so a factory that makes none leaves the
    // caches unmarked.
    return Append(ModifyDwgModelArray(), model);
}

void OvmFiles::RemoveDwgModel(int index) {
    Membership::Remove(ModifyDwgModelArray(), index);
    // Runs even when the index was refused, as the result of `Remove` is not looked at.
    SetDirtyInstTreeMapping();
}

void OvmFiles::RemoveAllDwgModel() {
    Membership::RemoveAll(ModifyDwgModelArray());
    SetDirtyInstTreeMapping();
}

int OvmFiles::CreateLane() {
    return Append(ModifyLaneArray(), new OvmLane(this));
}

void OvmFiles::RemoveLane(int index) {
    Membership::Remove(ModifyLaneArray(), index);
    SetDirtyInstTreeMapping();
}

void OvmFiles::RemoveAllLane() {
    Membership::RemoveAll(ModifyLaneArray());
    SetDirtyInstTreeMapping();
}

int OvmFiles::CreatePrimitiveModel() {
    return Append(ModifyPrimitiveModelArray(), new OvmPrimitiveModel(this));
}

void OvmFiles::RemovePrimitiveModel(int index) {
    Membership::Remove(ModifyPrimitiveModelArray(), index);
}

void OvmFiles::RemoveAllPrimitiveModel() {
    Membership::RemoveAll(ModifyPrimitiveModelArray());
}

int OvmFiles::CreateRefPoint() {
    return Append(ModifyRefPointArray(), new OvmRefPoint(this));
}

void OvmFiles::RemoveRefPoint(int index) {
    Membership::Remove(ModifyRefPointArray(), index);
    SetDirtyInstTreeMapping();
}

void OvmFiles::RemoveAllRefPoint() {
    Membership::RemoveAll(ModifyRefPointArray());
    SetDirtyInstTreeMapping();
}

int OvmFiles::CreateNote(int id) {
    auto* note = new OvmNote(this);
    // A negative `id` asks for the next one: with `maxNoteId` at 6, passing -1 gives 7. Any other
    // value is handed on as it stands, without drawing from the counter.
    note->SetId(id < 0 ? NextId(m_state->maxNoteId) : id);
    return Append(ModifyNoteArray(), note);
}

// Takes the position in the array, not the id given in `CreateNote`.
void OvmFiles::RemoveNote(int index) {
    Membership::Remove(ModifyNoteArray(), index);
}

void OvmFiles::RemoveAllNote() {
    Membership::RemoveAll(ModifyNoteArray());
}

int OvmFiles::CreateDimension(int id) {
    auto* dimension = new OvmDimension(this);
    // Dimensions count separately from notes, so a note and a dimension may both have the id 7.
    dimension->SetId(id < 0 ? NextId(m_state->maxDimensionId) : id);
    return Append(ModifyDimensionArray(), dimension);
}

void OvmFiles::RemoveDimension(int index) {
    Membership::Remove(ModifyDimensionArray(), index);
}

void OvmFiles::RemoveAllDimension() {
    Membership::RemoveAll(ModifyDimensionArray());
}

} // namespace ovbase
