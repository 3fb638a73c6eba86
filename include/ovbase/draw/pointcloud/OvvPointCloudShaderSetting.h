#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovbase {

/// Process-wide tuning of point-cloud drawing. Every setter clamps its value into the range named beside it; the
/// drawing reads the values on every draw, so a change takes effect at the next read. There is no lock: the host sets
/// them from its own thread.
class OVBASE_API OvvPointCloudShaderSetting {
public:
    /// Row 0 holds the vertex sources, row 1 the fragment sources, each indexed by program kind and ending in a NUL.
    using ShaderSourceRows = std::vector<std::vector<char>>[2];

    OvvPointCloudShaderSetting() = delete;

    /// Pixels a point gets whatever its size (0 to 1000).
    static void SetPointSizeConstantFactor(float factor);
    static float GetPointSizeConstantFactor();
    /// Pixels per pixel of a point's model size (0 to 1000).
    static void SetPointSizeProportionalityFactor(float factor);
    static float GetPointSizeProportionalityFactor();
    /// Radius, in sprites, of the disc that round points keep (0 to 0.71).
    static void SetPointDiscardMinRadius(float radius);
    static float GetPointDiscardMinRadius();
    /// Smallest point radius (mm) with adaptive point size (0.001 to 1000).
    static void SetPerformanceLimitRadius(float radius);
    static float GetPerformanceLimitRadius();
    /// Node selection: pixels that a point of level 0 stands for (0.01 to 100), and the factor per rough level (1 to
    /// 100).
    static void SetBaseRadiusRatio(float ratio);
    static float GetBaseRadiusRatio();
    static void SetRoughRadiusRatio(float ratio);
    static float GetRoughRadiusRatio();
    /// Box-shaped points: the smallest and largest sprite, in pixels (1 to 1000).
    static void SetBoxMinWidth(float pixels);
    static float GetBoxMinWidth();
    static void SetBoxMaxWidth(float pixels);
    static float GetBoxMaxWidth();

    /// The coarsest level drawn first (0 to 2).
    static void SetMaxRoughLevel(long level);
    static long GetMaxRoughLevel();
    /// Cleaning of coarse pixels: 0 off, 1 always, 2 only while the view is still (0 to 2).
    static void SetCleanRoughDraw(long mode);
    static long GetCleanRoughDraw();
    /// Time (ms) after which a finer level gives up on nodes not yet on the GPU (0 to 1,000,000).
    static void SetTimeOut(long milliseconds);
    static long GetTimeOut();
    static void SetTimeOutViewOperating(long milliseconds);
    static long GetTimeOutViewOperating();
    /// 1 shows the last finished picture, reprojected, while the view moves (0 to 1).
    static void SetUsePrevImage(long use);
    static long GetUsePrevImage();
    /// Hole filling and removal of lone pixels: 0 off, 1 always, 2 only while the view is still (0 to 2).
    static void SetImageModification(long mode);
    static long GetImageModification();

    static void SetAlignOnAdaptivePointSize(bool align);
    static bool IsAlignOnAdaptivePointSize();
    /// Double-precision modelview matrices; changes only before the sources are loaded.
    static void SetEnableDoublePrecision(bool enable);
    static bool IsEnableDoublePrecision();

    /// An empty path switches the time test off; otherwise each progressive draw appends its timing to that file.
    static void SetTimeTestFilePath(const std::wstring& path);
    static const std::wstring& GetTimeTestFilePath();

    static void SetPointShaderSource(const ShaderSourceRows& sources);
    /// Null for a row other than 0 and 1, a kind beyond the row, or an empty source.
    static const char* GetPointShaderSource(std::uint64_t kind, long row);
    /// The table itself, which the programs fill from the library's resources at their first use.
    static ShaderSourceRows& ModifyPointShaderSource();
};

} // namespace ovbase
