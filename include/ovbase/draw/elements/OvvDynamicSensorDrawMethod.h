#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <vector>

namespace ovbase {

class OvmDynamicSensor;
class OvvDrawMethodManager;

/// Draws the current frame of one live sensor into one view, coloured by the manager's sensor settings and cut to the
/// sensor's boxes, with the boxes of the objects that its detection found. The frame calls it with the sensor's total
/// matrix on the model-view stack, on the thread that draws, under the project-data lock.
class OVBASE_API OvvDynamicSensorDrawMethod {
public:
    explicit OvvDynamicSensorDrawMethod(OvvDrawMethodManager* manager) : m_manager(manager) {}
    OvvDynamicSensorDrawMethod(const OvvDynamicSensorDrawMethod&) = delete;
    OvvDynamicSensorDrawMethod& operator=(const OvvDynamicSensorDrawMethod&) = delete;
    virtual ~OvvDynamicSensorDrawMethod() = default;

    /// True when it drew or had nothing to draw; false without a manager, for another kind of sensor or an unknown
    /// view. `unused` is neither read nor written.
    bool Draw(int viewId, OvmDynamicSensor* sensor, bool& unused);

private:
    OvvDrawMethodManager* m_manager;
    /// Four bytes a point; it only grows, so that a stream of frames allocates nothing.
    std::vector<std::uint8_t> m_colors;
};

} // namespace ovbase
