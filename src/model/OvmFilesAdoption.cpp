/*
 * Moves sensors and box shapes into and out of a project and settles who deletes them. The
 * m_managed flag decides: the project deletes a managed object when it removes it, and merely lets
 * go of another. Registering takes an object out of its former project and carries the flag
 * across. Unregistering clears the flag before the ordinary removal runs, so the object comes out
 * alive. A sensor is found by its address, while a shape also knows its own index.
 */
#include "ovbase/model/OvmFiles.h"

#include "model/OvmFilesState.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include <algorithm>
#include <utility>

// Sensors and box shapes, which a host may make itself and move from project to project.
namespace ovbase {

void OvmFiles::Membership::Dispose(OvmDynamicSensor& sensor) {
    // A host's own sensor lives on after this, so it must not keep pointing at the project it has
    // left.
    sensor.m_owner = nullptr;
    if (sensor.m_managed)
        delete &sensor;
}

int OvmFiles::CreateDynamicSensor() {
    auto* sensor = new OvmDynamicSensorInternal;
    const int index = RegisterDynamicSensor(sensor);
    sensor->m_managed = true;
    return index;
}

int OvmFiles::RegisterDynamicSensor(OvmDynamicSensor* sensor) {
    if (!sensor) {
        LogError("no sensor");
        return -1;
    }
    // The former project may be this one; the sensor is then taken out and appended anew, so it is
    // not listed twice. Its total matrix is marked while the old owner is still set, since it was
    // placed against that project's matrix.
    if (OvmFiles* former = sensor->m_owner) {
        sensor->SetDirtyTotalMatrix();
        // Unregistering clears the flag on the sensor and reports the old value. A sensor created
        // in project A and registered in B is thus unmanaged while A lets go of it, then managed
        // again, and B will delete it.
        if (bool managed = false; former->UnregisterDynamicSensor(sensor, managed))
            sensor->m_managed = managed;
    }
    sensor->m_owner = this;
    // A total matrix that the host has just set holds. One that was derived elsewhere does not.
    if (!sensor->m_matrixDirty)
        sensor->SetDirtyTotalMatrix();
    return Append(ModifyDynamicSensorArray(), sensor);
}

bool OvmFiles::UnregisterDynamicSensor(OvmDynamicSensor* sensor, bool& wasManaged) {
    wasManaged = false;
    // A null argument could match an empty slot, so the test below checks the pointer as well as
    // the search result.
    const auto found = std::ranges::find(m_state->sensors, sensor);
    if (!sensor || found == m_state->sensors.end())
        return false;
    // Has to come before the removal, where Dispose would delete a sensor that is still managed.
    wasManaged = std::exchange(sensor->m_managed, false);
    RemoveDynamicSensor(static_cast<int>(found - m_state->sensors.begin()));
    return true;
}

void OvmFiles::RemoveDynamicSensor(int index) {
    Membership::Remove(ModifyDynamicSensorArray(), index);
}

void OvmFiles::RemoveAllDynamicSensor() {
    Membership::RemoveAll(ModifyDynamicSensorArray());
}

void OvmFiles::Membership::Dispose(OvmBoxShape& shape) {
    shape.SetOwner(nullptr, -1);
    if (shape.IsManaged())
        delete &shape;
}

int OvmFiles::CreateBoxShape() {
    auto* shape = new OvmBoxShape;
    shape->m_managed = true;
    return RegisterBoxShape(shape);
}

int OvmFiles::RegisterBoxShape(OvmBoxShape* shape) {
    if (!shape)
        return -1;
    if (bool managed = false; shape->GetFiles() && shape->GetFiles()->UnregisterBoxShape(shape, managed))
        shape->m_managed = managed;
    // The shape is told its slot in the array, which lets UnregisterBoxShape find it without a
    // search.
    shape->SetOwner(this, Append(ModifyBoxShapeArray(), shape));
    return shape->GetIndex();
}

bool OvmFiles::UnregisterBoxShape(OvmBoxShape* shape, bool& wasManaged) {
    wasManaged = false;
    if (!shape)
        return Fail("no shape");
    // The index tells where to look first; a host that reordered the array by hand has made it stale.
    int index = shape->GetIndex();
    if (ObjectAt(m_state->boxShapes, index) != shape) {
        const auto found = std::ranges::find(m_state->boxShapes, shape);
        if (found == m_state->boxShapes.end())
            return false;
        index = static_cast<int>(found - m_state->boxShapes.begin());
    }
    wasManaged = std::exchange(shape->m_managed, false);
    RemoveBoxShape(index);
    return true;
}

void OvmFiles::RemoveBoxShape(int index) {
    if (!CheckIndex(m_state->boxShapes, index))
        return;
    // The slot is set to null and not erased, so the indices of the other shapes still hold. It is
    // emptied before Dispose, so the array never points at a deleted shape.
    if (OvmBoxShape* shape = std::exchange(ModifyBoxShapeArray()[index], nullptr))
        Membership::Dispose(*shape);
}

void OvmFiles::RemoveAllBoxShape() {
    Membership::RemoveAll(ModifyBoxShapeArray());
}

// Closes the gaps that removals leave: A, null, B becomes A, B, and the index of B goes from 2 to
// 1. Indices that a host has kept are stale afterwards. No shape comes or goes, so boxes and
// octree stay valid and the array is changed without ModifyBoxShapeArray.
void OvmFiles::ShrinkBoxShapeArray() {
    if (std::erase(m_state->boxShapes, nullptr) == 0)
        return;
    Membership::Renumber(m_state->boxShapes, 0);
    SetDirtyInstTreeMapping();
}

} // namespace ovbase
