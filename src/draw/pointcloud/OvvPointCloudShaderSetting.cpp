#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"

#include "ovbase/foundation/Atomic.h"

#include <algorithm>

namespace ovbase {
namespace {

struct Settings {
    Atomic<float> pointSizeConstantFactor = 0.75f;
    Atomic<float> pointSizeProportionalityFactor = 1.25f;
    Atomic<float> pointDiscardMinRadius = 0.55f;
    Atomic<float> performanceLimitRadius = 1.0f;
    Atomic<float> baseRadiusRatio = 1.25f;
    Atomic<float> roughRadiusRatio = 3.0f;
    Atomic<float> boxMinWidth = 2.0f;
    Atomic<float> boxMaxWidth = 32.0f;
    Atomic<long> maxRoughLevel = 0;
    Atomic<long> cleanRoughDraw = 0;
    Atomic<long> timeOutMs = 100;
    Atomic<long> timeOutViewOperatingMs = 150;
    Atomic<long> usePrevImage = 0;
    Atomic<long> imageModification = 0;
    Atomic<bool> alignOnAdaptivePointSize = true;
    Atomic<bool> doublePrecision = false;
    std::wstring timeTestFilePath;
    OvvPointCloudShaderSetting::ShaderSourceRows sources;
};

Settings& The() {
    static Settings settings;
    return settings;
}

constexpr long kLongestTimeOutMs = 1'000'000;

/// A value that fails the lower test, not a number included, becomes the lower bound.
float Clamp(float value, float low, float high) {
    if (!(value >= low))
        return low;
    return std::min(value, high);
}

long Clamp(long value, long low, long high) {
    return std::clamp(value, low, high);
}

} // namespace

void OvvPointCloudShaderSetting::SetPointSizeConstantFactor(float factor) {
    The().pointSizeConstantFactor = Clamp(factor, 0, 1000);
}
float OvvPointCloudShaderSetting::GetPointSizeConstantFactor() {
    return The().pointSizeConstantFactor;
}
void OvvPointCloudShaderSetting::SetPointSizeProportionalityFactor(float factor) {
    The().pointSizeProportionalityFactor = Clamp(factor, 0, 1000);
}
float OvvPointCloudShaderSetting::GetPointSizeProportionalityFactor() {
    return The().pointSizeProportionalityFactor;
}
void OvvPointCloudShaderSetting::SetPointDiscardMinRadius(float radius) {
    The().pointDiscardMinRadius = Clamp(radius, 0, 0.71f);
}
float OvvPointCloudShaderSetting::GetPointDiscardMinRadius() {
    return The().pointDiscardMinRadius;
}
void OvvPointCloudShaderSetting::SetPerformanceLimitRadius(float radius) {
    The().performanceLimitRadius = Clamp(radius, 0.001f, 1000);
}
float OvvPointCloudShaderSetting::GetPerformanceLimitRadius() {
    return The().performanceLimitRadius;
}
void OvvPointCloudShaderSetting::SetBaseRadiusRatio(float ratio) {
    The().baseRadiusRatio = Clamp(ratio, 0.01f, 100);
}
float OvvPointCloudShaderSetting::GetBaseRadiusRatio() {
    return The().baseRadiusRatio;
}
void OvvPointCloudShaderSetting::SetRoughRadiusRatio(float ratio) {
    The().roughRadiusRatio = Clamp(ratio, 1, 100);
}
float OvvPointCloudShaderSetting::GetRoughRadiusRatio() {
    return The().roughRadiusRatio;
}
void OvvPointCloudShaderSetting::SetBoxMinWidth(float pixels) {
    The().boxMinWidth = Clamp(pixels, 1, 1000);
}
float OvvPointCloudShaderSetting::GetBoxMinWidth() {
    return The().boxMinWidth;
}
void OvvPointCloudShaderSetting::SetBoxMaxWidth(float pixels) {
    The().boxMaxWidth = Clamp(pixels, 1, 1000);
}
float OvvPointCloudShaderSetting::GetBoxMaxWidth() {
    return The().boxMaxWidth;
}

void OvvPointCloudShaderSetting::SetMaxRoughLevel(long level) {
    The().maxRoughLevel = Clamp(level, 0, 2);
}
long OvvPointCloudShaderSetting::GetMaxRoughLevel() {
    return The().maxRoughLevel;
}
void OvvPointCloudShaderSetting::SetCleanRoughDraw(long mode) {
    The().cleanRoughDraw = Clamp(mode, 0, 2);
}
long OvvPointCloudShaderSetting::GetCleanRoughDraw() {
    return The().cleanRoughDraw;
}
void OvvPointCloudShaderSetting::SetTimeOut(long milliseconds) {
    The().timeOutMs = Clamp(milliseconds, 0, kLongestTimeOutMs);
}
long OvvPointCloudShaderSetting::GetTimeOut() {
    return The().timeOutMs;
}
void OvvPointCloudShaderSetting::SetTimeOutViewOperating(long milliseconds) {
    The().timeOutViewOperatingMs = Clamp(milliseconds, 0, kLongestTimeOutMs);
}
long OvvPointCloudShaderSetting::GetTimeOutViewOperating() {
    return The().timeOutViewOperatingMs;
}
void OvvPointCloudShaderSetting::SetUsePrevImage(long use) {
    The().usePrevImage = Clamp(use, 0, 1);
}
long OvvPointCloudShaderSetting::GetUsePrevImage() {
    return The().usePrevImage;
}
void OvvPointCloudShaderSetting::SetImageModification(long mode) {
    The().imageModification = Clamp(mode, 0, 2);
}
long OvvPointCloudShaderSetting::GetImageModification() {
    return The().imageModification;
}

void OvvPointCloudShaderSetting::SetAlignOnAdaptivePointSize(bool align) {
    The().alignOnAdaptivePointSize = align;
}
bool OvvPointCloudShaderSetting::IsAlignOnAdaptivePointSize() {
    return The().alignOnAdaptivePointSize;
}
void OvvPointCloudShaderSetting::SetEnableDoublePrecision(bool enable) {
    if (The().sources[0].empty())
        The().doublePrecision = enable;
}
bool OvvPointCloudShaderSetting::IsEnableDoublePrecision() {
    return The().doublePrecision;
}

void OvvPointCloudShaderSetting::SetTimeTestFilePath(const std::wstring& path) {
    The().timeTestFilePath = path;
}
const std::wstring& OvvPointCloudShaderSetting::GetTimeTestFilePath() {
    return The().timeTestFilePath;
}

void OvvPointCloudShaderSetting::SetPointShaderSource(const ShaderSourceRows& sources) {
    if (&sources == &The().sources)
        return;
    The().sources[0] = sources[0];
    The().sources[1] = sources[1];
}

const char* OvvPointCloudShaderSetting::GetPointShaderSource(std::uint64_t kind, long row) {
    if (row != 0 && row != 1)
        return nullptr;
    const auto& sources = The().sources[row];
    if (kind >= sources.size() || sources[kind].empty())
        return nullptr;
    return sources[kind].data();
}

OvvPointCloudShaderSetting::ShaderSourceRows& OvvPointCloudShaderSetting::ModifyPointShaderSource() {
    return The().sources;
}

} // namespace ovbase
