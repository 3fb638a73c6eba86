#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/model/BoxCache.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

class OvmFiles;

/// A live lidar placed in a project: identity, placement, mounting on a jig and listeners. Receiving, recording and
/// replaying are left to the derived class.
class OVBASE_API OvmDynamicSensor {
public:
    enum DataType : int { kOnlineData = 0, kCapturedData = 1 };

    /// Each matrix carries model coordinates into the frame in which its box is tested.
    using CutBoxArray = std::vector<std::pair<OvbBox, OvbMatrix4>>;

    /// Called on the thread that receives or replays the data.
    class OVBASE_API OvmDynamicSensorEventListener {
    public:
        OvmDynamicSensorEventListener() = default;
        OvmDynamicSensorEventListener(const OvmDynamicSensorEventListener&) = default;
        OvmDynamicSensorEventListener& operator=(const OvmDynamicSensorEventListener&) = default;
        virtual ~OvmDynamicSensorEventListener() = default;

        virtual void OnUpdatedCurrentFrame(const OvmDynamicSensor* /*sensor*/) {}
        virtual void OnChangedCurrentUseData(const OvmDynamicSensor* /*sensor*/) {}
    };

    OvmDynamicSensor(const OvmDynamicSensor&) = delete;
    OvmDynamicSensor& operator=(const OvmDynamicSensor&) = delete;

    /// Leaves its project, with a warning when that project made the sensor and should have deleted it.
    virtual ~OvmDynamicSensor();

    void SetName(const std::wstring& name) { m_name = name; }
    std::wstring GetName() const { return m_name; }
    void SetUUID(const std::wstring& uuid);
    const std::wstring& GetUUID() const { return m_uuid; }
    const std::wstring& GetBodyUniqKey() const { return m_uuid; }
    void SetShow(bool show);
    bool IsShow() const { return m_show; }

    /// Half the edge of the sensor's box in mm; the sign is dropped.
    void SetAssumptionMaxDistance(double distance);
    double GetAssumptionMaxDistance() const { return m_maxDistance; }

    /// The total matrix is the own matrix times the project's. Setting one derives the other on its next use; while the
    /// project's matrix has no inverse the own matrix cannot be derived (logged), and the last one stays.
    void SetMatrix(const OvbMatrix4& matrix);
    const OvbMatrix4& GetMatrix() const;
    void SetTotalMatrix(const OvbMatrix4& matrix);
    const OvbMatrix4& GetTotalMatrix() const;
    /// Call before the project's matrix changes: the own matrix is settled against the old one.
    void SetDirtyTotalMatrix();
    bool IsDirtyTotalMatrix() const;

    virtual bool GetMMBoxTransformedWithMatrix(double box[2][3]) const;
    virtual bool CalcMMBox(double box[2][3]) const;
    virtual bool CalcMMBoxTransformedWithMatrix(double box[2][3]) const;

    void SetEnableCutBoxInDrawing(bool enable) { m_cutBoxEnabled = enable; }
    bool IsEnableCutBoxInDrawing() const { return m_cutBoxEnabled; }
    void SetCutBoxInDrawing(const CutBoxArray& boxes) { m_cutBoxes = boxes; }
    const CutBoxArray& GetCutBoxInDrawing() const { return m_cutBoxes; }

    void SetJigMirrorCoord(const std::vector<OvbCoord3>& coords) { m_jigMirrors = coords; }
    const std::vector<OvbCoord3>& GetJigMirrorCoord() const { return m_jigMirrors; }
    void SetSensorPosByJigCS(const OvbCoord3& position) { m_positionOnJig = position; }
    const OvbCoord3& GetSensorPosByJigCS() const { return m_positionOnJig; }
    void SetSensorXDirByJigCS(const OvbVector3& direction) { m_xDirOnJig = direction; }
    const OvbVector3& GetSensorXDirByJigCS() const { return m_xDirOnJig; }
    void SetSensorYDirByJigCS(const OvbVector3& direction) { m_yDirOnJig = direction; }
    const OvbVector3& GetSensorYDirByJigCS() const { return m_yDirOnJig; }
    void SetCurrentJigToTSMatrix(const OvbMatrix4& matrix) { m_jigToTS = matrix; }
    const OvbMatrix4& GetCurrentJigToTSMatrix() const { return m_jigToTS; }

    /// The x direction is kept; the y direction only chooses the plane.
    OvbMatrix4 CreateSensorToJigMatrix() const;

    /// Maps points measured at the jig's next placement into the sensor's coordinates at the current one. False, with
    /// `nextToCurrent` untouched, when the mounting or the current placement is singular.
    bool CalcNextToCurrentSensorMatrix(const OvbMatrix4& nextJigToTS, OvbMatrix4& nextToCurrent) const;

    virtual DataType GetCurrentDataType() const = 0;
    /// In microseconds.
    virtual unsigned long long GetRecordTimeLength() const = 0;
    virtual void BeginOnlineDataReceive(bool detectObjects) = 0;
    virtual void EndOnlineDataReceive() = 0;
    virtual bool BeginCaptureOnlineData(const std::wstring& capturePath, const std::wstring& calibrationPath) = 0;
    virtual void EndCaptureOnlineData() = 0;

    /// Volume between the current frame and the reference depths, over the points inside any of the boxes whose depth
    /// differs by `minDiff` to `maxDiff`.
    bool CalcCurrentFrameDiffVolume(const CutBoxArray& boxes, bool useInnerProducts, double minDiff, double maxDiff,
                                    double& volume, double& absoluteVolume) const;

    /// Listeners are not owned. They may be changed on any thread, also from within a notice; once RemoveListener has
    /// returned, that listener is not being called and will not be called again.
    void AddListener(OvmDynamicSensorEventListener* listener);
    bool RemoveListener(OvmDynamicSensorEventListener* listener);

protected:
    OvmDynamicSensor();

    virtual bool OnCalcCurrentFrameDiffVolume(const CutBoxArray& boxes, bool useInnerProducts, double minDiff,
                                              double maxDiff, double& volume, double& absoluteVolume) const = 0;

    void NotifyUpdatedCurrentFrame() const;
    void NotifyChangedCurrentUseData() const;

    /// Null until a project registers the sensor.
    OvmFiles* GetOwner() const { return m_owner; }

private:
    friend class OvmFiles;
    friend class OvuProjectFile;

    void Notify(void (OvmDynamicSensorEventListener::*notice)(const OvmDynamicSensor*)) const;
    void SetDirtyBox();

    OvmFiles* m_owner = nullptr;
    bool m_managed = false;                      ///< The project deletes the sensor when it removes it.
    mutable std::recursive_mutex m_listenerLock; ///< Held while listeners are changed or notified.
    std::set<OvmDynamicSensorEventListener*> m_listeners;

    std::wstring m_name;
    std::wstring m_uuid;
    bool m_show = true;
    double m_maxDistance = 100'000.0;

    mutable OvbMatrix4 m_matrix;
    mutable OvbMatrix4 m_totalMatrix;
    mutable bool m_matrixDirty = false;
    mutable bool m_totalMatrixDirty = true;
    BoxCache m_box;

    bool m_cutBoxEnabled = false;
    CutBoxArray m_cutBoxes;

    std::vector<OvbCoord3> m_jigMirrors;
    OvbCoord3 m_positionOnJig;
    OvbVector3 m_xDirOnJig{1.0, 0.0, 0.0};
    OvbVector3 m_yDirOnJig{0.0, 1.0, 0.0};
    OvbMatrix4 m_jigToTS;
};

} // namespace ovbase
