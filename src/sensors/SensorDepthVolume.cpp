/*
 * Adds up, point by point, the volume between a measured frame and stored reference depths, once
 * signed and once as absolute amounts. One method does the sum for a given frame; the other
 * chooses the current frame, keeps a streamed one alive meanwhile and hands it on.
 */
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include "ovbase/sensors/DynamicSensorDataBase.h"
#include "ovbase/sensors/DynamicSensorDepthData.h"
#include "ovbase/sensors/DynamicSensorOnlineData.h"

#include <cmath>
#include <memory>

// The volume between a frame and the reference depths.
namespace ovbase {
namespace {

using FrameData = OvmDynamicSensorInternal::FrameData;

/// Whether every per-point array that the volume reads has an entry for each point.
bool HasWholePoints(const FrameData& frame) {
    const std::size_t count = frame.GetPointCount();
    return frame.GetAzimuthArray().size() >= count && frame.GetElevationAngleArray().size() >= count &&
           frame.GetDepthArray().size() >= count && frame.GetLaserIDArray().size() >= count;
}

bool InsideAny(const OvmDynamicSensor::CutBoxArray& boxes, const OvbCoord3& point) {
    for (const auto& [box, matrix] : boxes) {
        if (box.IsInterference(point * matrix))
            return true;
    }
    return false;
}

} // namespace

bool OvmDynamicSensorInternal::CalcSpecifiedFrameDiffVolume(const FrameData* frame, const CutBoxArray& boxes,
                                                            bool useInnerProducts, double minDiff, double maxDiff,
                                                            double& volume, double& absoluteVolume) const {
    // Set first, so that a call that returns false leaves both at 0.
    volume = 0.0;
    absoluteVolume = 0.0;
    const DynamicSensorDepthData& depth = *m_depthData;
    if (!frame || !depth.VerifyCorrectData() || depth.GetDepthArray().empty() || !HasWholePoints(*frame))
        return false;
    const auto& header = depth.GetHeaderData();
    const bool weighted = useInnerProducts && header.IsCalculatedInnerProduct();
    CutBoxArray placed = boxes;
    // Points are row vectors: each passes through the total matrix first and then through the
    // box's own. The product is formed once, on a copy of the boxes.
    for (auto& [box, matrix] : placed)
        matrix = GetTotalMatrix() * matrix;

    const auto& points = frame->GetPointsArray();
    const auto& reference = depth.GetDepthArray();
    const auto& inner = depth.GetInnerProductArray();
    const auto& solidAngles = frame->GetSolidAngleForEachLaser();
    for (std::size_t i = 0; i < frame->GetPointCount(); ++i) {
        // No boxes means that the whole frame counts; InsideAny alone would reject every point.
        if (!placed.empty() && !InsideAny(placed, OvbCoord3(points[3 * i], points[3 * i + 1], points[3 * i + 2])))
            continue;
        const std::uint64_t cell =
            header.CalcDepthDataIndex(frame->GetAzimuthArray()[i], frame->GetElevationAngleArray()[i]);
        const double range = reference[cell];
        if (range > header.GetRangeMax())
            continue;
        const float measured = frame->GetDepthArray()[i];
        double difference = range - measured;
        if (weighted)
            difference *= inner[cell];
        // Both limits belong to the range. The negated form also drops a difference that is NaN.
        if (!(minDiff <= difference && difference <= maxDiff))
            continue;
        // Ω/3 ((g + f)³ − g³): the shell between the measured and the reference distance within the point's cone.
        const float g3 = 3.0f * measured;
        const float g2x3 = 3.0f * measured * measured;
        // With g = 2, f = 1 and Ω = 0.3 the brackets give (6 + 1) · 1 + 12 = 19, which is 27 − 8,
        // and the part is 1.9. A point behind the reference has a negative f and so takes volume
        // away.
        const double part =
            ((g3 + difference) * difference + g2x3) * difference * solidAngles[frame->GetLaserIDArray()[i]] / 3;
        // Parts of 1.9 and -1.9 leave volume at 0 and absoluteVolume at 3.8.
        volume += part;
        absoluteVolume += std::abs(part);
    }
    return true;
}

bool OvmDynamicSensorInternal::OnCalcCurrentFrameDiffVolume(const CutBoxArray& boxes, bool useInnerProducts,
                                                            double minDiff, double maxDiff, double& volume,
                                                            double& absoluteVolume) const {
    // A frame of the stream is held here, not handed out: the one that the host holds from GetCurrentFrameData stays
    // whole until the host itself asks again.
    std::shared_ptr<const FrameData> held;
    if (const auto* online = dynamic_cast<const DynamicSensorOnlineData*>(GetCurrentDynamicSensorData()))
        held = online->ShareCurrentFrame();
    // Without a held frame the current one is asked for; should that be null, the sum returns
    // false.
    return CalcSpecifiedFrameDiffVolume(held ? held.get() : GetCurrentFrameData(), boxes, useInnerProducts, minDiff,
                                        maxDiff, volume, absoluteVolume);
}

} // namespace ovbase
