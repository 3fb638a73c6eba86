/*
 * Keeps a sensor's placement, range box and listeners. Its own matrix and its total matrix are two
 * views of one placement: whichever was set last leads, and the other is derived when asked for.
 * The range box is a cube around the sensor, transformed by the total matrix and cached. Changes
 * that affect it also mark the project's boxes. Notices go to registered listeners under a lock
 * shared with adding and removing them.
 */
#include "ovbase/model/OvmDynamicSensor.h"

#include "model/OwnMatrix.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvuCalcMMBox.h"

#include <algorithm>
#include <cmath>

namespace ovbase {

OvmDynamicSensor::OvmDynamicSensor() = default;

OvmDynamicSensor::~OvmDynamicSensor() {
    if (!m_owner)
        return;
    // Has to be read before the sensor is unregistered below.
    if (m_managed)
        LogWarning("Please destruct by using OvmFiles::RemoveDynamicSensor() or OvmFiles::RemoveAllDynamicSensor().");
    bool wasManaged = false;
    m_owner->UnregisterDynamicSensor(this, wasManaged);
}

void OvmDynamicSensor::SetUUID(const std::wstring& uuid) {
    if (uuid == m_uuid)
        return;
    m_uuid = uuid;
    if (m_owner)
        m_owner->SetDirtyInstTreeMapping();
}

void OvmDynamicSensor::SetShow(bool show) {
    m_show = show;
    m_box.SetDirty();
    if (m_owner) {
        // Showing or hiding affects only the project's box of visible objects; the sensor's extent
        // is the same.
        m_owner->SetDirtyVisibleMMBox();
        m_owner->SetDirtyExistsCurrentOnlineReceiveSensor();
    }
}

void OvmDynamicSensor::SetAssumptionMaxDistance(double distance) {
    // The distance is half the edge of the cube, so its sign is dropped: -5 gives a box from -5 to
    // 5.
    m_maxDistance = std::abs(distance);
    SetDirtyBox();
}

void OvmDynamicSensor::SetDirtyBox() {
    m_box.SetDirty();
    if (m_owner)
        m_owner->SetDirtyMMBox();
}

void OvmDynamicSensor::SetMatrix(const OvbMatrix4& matrix) {
    m_matrix = matrix;
    // The own matrix leads from here on, and the total one is recalculated on demand.
    // SetTotalMatrix sets the two flags the other way round.
    m_matrixDirty = false;
    m_totalMatrixDirty = true;
    SetDirtyBox();
}

const OvbMatrix4& OvmDynamicSensor::GetMatrix() const {
    if (m_matrixDirty) {
        // While the project matrix has no inverse, the sensor keeps its last own matrix and its total matrix holds.
        const std::optional<OvbMatrix4> own =
            m_owner ? OwnMatrixFromTotal(m_totalMatrix, m_owner->GetMatrix()) : m_totalMatrix;
        // Only a successful derivation clears the flag, so later calls try again.
        if (own) {
            m_matrix = *own;
            m_matrixDirty = false;
        }
    }
    return m_matrix;
}

void OvmDynamicSensor::SetTotalMatrix(const OvbMatrix4& matrix) {
    m_totalMatrix = matrix;
    m_totalMatrixDirty = false;
    // The own matrix is derived later, from this total and the project matrix of that moment.
    m_matrixDirty = true;
    SetDirtyBox();
}

const OvbMatrix4& OvmDynamicSensor::GetTotalMatrix() const {
    if (m_totalMatrixDirty) {
        // Without a project the sensor's own matrix is already the total one.
        m_totalMatrix = m_owner ? m_matrix * m_owner->GetMatrix() : m_matrix;
        m_totalMatrixDirty = false;
    }
    return m_totalMatrix;
}

void OvmDynamicSensor::SetDirtyTotalMatrix() {
    // When the own matrix cannot be derived, the sensor keeps its place in the model space rather than in the project.
    GetMatrix();
    // Setting the matrix to its own value marks the total matrix and the boxes as outdated.
    if (!m_matrixDirty)
        SetMatrix(m_matrix);
}

bool OvmDynamicSensor::IsDirtyTotalMatrix() const {
    return m_totalMatrixDirty;
}

bool OvmDynamicSensor::CalcMMBox(double box[2][3]) const {
    if (!box)
        return false;
    std::fill_n(box[0], 3, -m_maxDistance);
    std::fill_n(box[1], 3, m_maxDistance);
    return true;
}

bool OvmDynamicSensor::CalcMMBoxTransformedWithMatrix(double box[2][3]) const {
    // The same array holds the cube and then receives the transformed box.
    return CalcMMBox(box) && OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(box, GetTotalMatrix(), box);
}

bool OvmDynamicSensor::GetMMBoxTransformedWithMatrix(double box[2][3]) const {
    return m_box.Get(box, [this](double fresh[2][3]) { return CalcMMBoxTransformedWithMatrix(fresh); });
}

OvbMatrix4 OvmDynamicSensor::CreateSensorToJigMatrix() const {
    const OvbVector3 x = OvbVector3(m_xDirOnJig).Normalize();
    // The product of the two vectors is the cross product, so z stands upright on both directions.
    // They must not be parallel, since the product would then have no length.
    const OvbVector3 z = (x * OvbVector3(m_yDirOnJig).Normalize()).Normalize();
    // Recomputing y makes the axes perpendicular even if the given directions are not: x (1,0,0)
    // with y (1,1,0) gives z (0,0,1) and y (0,1,0).
    const OvbVector3 y = (z * x).Normalize();
    OvbMatrix4 matrix;
    for (int axis = 0; axis < 3; ++axis) {
        // Axes fill the first three rows and the position the fourth, so points are row vectors
        // and a product applies its left factor first.
        matrix.Value(0, axis) = x[axis];
        matrix.Value(1, axis) = y[axis];
        matrix.Value(2, axis) = z[axis];
        matrix.Value(3, axis) = m_positionOnJig[axis];
    }
    return matrix;
}

bool OvmDynamicSensor::CalcNextToCurrentSensorMatrix(const OvbMatrix4& nextJigToTS, OvbMatrix4& nextToCurrent) const {
    const OvbMatrix4 sensorToJig = CreateSensorToJigMatrix();
    OvbMatrix4 jigToSensor = sensorToJig;
    OvbMatrix4 tsToJig = m_jigToTS;
    // If either matrix has no inverse, the caller's output is left untouched.
    if (!jigToSensor.Inverse() || !tsToJig.Inverse())
        return false;
    // Read from left to right: from the next sensor position to its jig, on to TS, back into the
    // current jig and then into the current sensor. Both positions use the same mounting on the
    // jig.
    nextToCurrent = sensorToJig * nextJigToTS * tsToJig * jigToSensor;
    return true;
}

bool OvmDynamicSensor::CalcCurrentFrameDiffVolume(const CutBoxArray& boxes, bool useInnerProducts, double minDiff,
                                                  double maxDiff, double& volume, double& absoluteVolume) const {
    return OnCalcCurrentFrameDiffVolume(boxes, useInnerProducts, minDiff, maxDiff, volume, absoluteVolume);
}

void OvmDynamicSensor::AddListener(OvmDynamicSensorEventListener* listener) {
    if (!listener)
        return;
    const std::scoped_lock lock(m_listenerLock);
    m_listeners.insert(listener);
}

bool OvmDynamicSensor::RemoveListener(OvmDynamicSensorEventListener* listener) {
    // Waits for a notice running on another thread, so after the return the listener may be
    // destroyed.
    const std::scoped_lock lock(m_listenerLock);
    return m_listeners.erase(listener) > 0;
}

void OvmDynamicSensor::Notify(void (OvmDynamicSensorEventListener::*notice)(const OvmDynamicSensor*)) const {
    // Notices come from the reception thread while the host changes listeners on its own. The lock is held through
    // the calls, so that a removed listener is never called afterwards; it is recursive, so that a listener may change
    // the set from within its notice, which is also why the set is walked through a copy.
    const std::scoped_lock lock(m_listenerLock);
    const std::vector snapshot(m_listeners.begin(), m_listeners.end());
    for (OvmDynamicSensorEventListener* listener : snapshot) {
        // Skips a listener that an earlier one removed during this round; one added during the
        // round is not in the copy and waits for the next notice.
        if (m_listeners.contains(listener))
            (listener->*notice)(this);
    }
}

void OvmDynamicSensor::NotifyUpdatedCurrentFrame() const {
    Notify(&OvmDynamicSensorEventListener::OnUpdatedCurrentFrame);
}

void OvmDynamicSensor::NotifyChangedCurrentUseData() const {
    Notify(&OvmDynamicSensorEventListener::OnChangedCurrentUseData);
}

} // namespace ovbase
