/*
 * Holds one shared set of point drawing parameters and the point shader sources. Each numeric
 * setter brings its value into a fixed range before storing it, so the getters can hand out the
 * stored number as it is. Numbers and switches are atomic one by one, while the time test path and
 * the shader sources are plain objects handed out by reference or pointer. The sources also gate
 * double precision: that switch can be changed only while the first source row is empty.
 */
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"

#include "ovbase/foundation/Atomic.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>

namespace ovbase {
namespace {

/// The settings, under the names by which the drawing knows them.
struct Settings {
    // These starting values are not clamped, so a new default has to lie within its setter's range
    // by itself. Each member is atomic alone: a reader that fetches two of them may see one old
    // and one new value.
    Atomic<float> s_dPointSizeConstantFactor = 0.75f;
    Atomic<float> s_dPointSizeProportionalityFactor = 1.25f;
    Atomic<float> s_dPointDiscardMinRadius = 0.55f;
    Atomic<float> s_dPerformanceLimitRadius = 1.0f;
    Atomic<float> s_dBaseRadiusRatio = 1.25f;
    Atomic<float> s_dRoughRadiusRatio = 3.0f;
    Atomic<float> s_dBoxMinWidth = 2.0f;
    Atomic<float> s_dBoxMaxWidth = 32.0f;
    Atomic<long> s_iMaxRoughLevel = 0;
    Atomic<long> s_iCleanRoughDraw = 0;
    Atomic<long> s_iTimeOut = 100;
    Atomic<long> s_iTimeOutViewOperating = 150;
    Atomic<long> s_iUsePrevImage = 0;
    Atomic<long> s_iImageModification = 0;
    Atomic<bool> s_bAlignOnAdaptivePointSize = true;
    Atomic<bool> s_bEnableDoublePrecision = false;
    std::wstring s_csTimeTestFilePath;
    OvvPointCloudShaderSetting::ShaderSourceRows s_avvPointShaderSource;
};

// Built on first use, so static initializers in other places already find the defaults. The
// language runs this construction once even if several threads arrive together.
Settings& The() {
    static Settings settings;
    return settings;
}

constexpr long kLongestTimeOutMs = 1'000'000;

/// A value that fails the lower test, not a number included, becomes the lower bound.
float Clamp(float value, float low, float high) {
    // A comparison with NaN is false, so the negated test catches it. Written as value < low, a
    // NaN would go on and come out of std::min unchanged.
    if (!(value >= low))
        return low;
    return std::min(value, high);
}

// The type of the first argument picks the overload, since literal bounds such as 0 and 2 convert
// equally well to float and long.
long Clamp(long value, long low, long high) {
    return std::clamp(value, low, high);
}

} // namespace

void OvvPointCloudShaderSetting::SetPointSizeConstantFactor(float factor) {
    The().s_dPointSizeConstantFactor = Clamp(factor, 0, 1000);
}
float OvvPointCloudShaderSetting::GetPointSizeConstantFactor() {
    return The().s_dPointSizeConstantFactor;
}
void OvvPointCloudShaderSetting::SetPointSizeProportionalityFactor(float factor) {
    The().s_dPointSizeProportionalityFactor = Clamp(factor, 0, 1000);
}
float OvvPointCloudShaderSetting::GetPointSizeProportionalityFactor() {
    return The().s_dPointSizeProportionalityFactor;
}
void OvvPointCloudShaderSetting::SetPointDiscardMinRadius(float radius) {
    // For example, 0.9 is stored as 0.71, and -1 or NaN as 0.
    The().s_dPointDiscardMinRadius = Clamp(radius, 0, 0.71f);
}
float OvvPointCloudShaderSetting::GetPointDiscardMinRadius() {
    return The().s_dPointDiscardMinRadius;
}
void OvvPointCloudShaderSetting::SetPerformanceLimitRadius(float radius) {
    // The lower bound lies above zero, so this radius is never stored as 0; 0, negative values and
    // NaN all become 0.001.
    The().s_dPerformanceLimitRadius = Clamp(radius, 0.001f, 1000);
}
float OvvPointCloudShaderSetting::GetPerformanceLimitRadius() {
    return The().s_dPerformanceLimitRadius;
}
void OvvPointCloudShaderSetting::SetBaseRadiusRatio(float ratio) {
    The().s_dBaseRadiusRatio = Clamp(ratio, 0.01f, 100);
}
float OvvPointCloudShaderSetting::GetBaseRadiusRatio() {
    return The().s_dBaseRadiusRatio;
}
void OvvPointCloudShaderSetting::SetRoughRadiusRatio(float ratio) {
    The().s_dRoughRadiusRatio = Clamp(ratio, 1, 100);
}
float OvvPointCloudShaderSetting::GetRoughRadiusRatio() {
    return The().s_dRoughRadiusRatio;
}
void OvvPointCloudShaderSetting::SetBoxMinWidth(float pixels) {
    The().s_dBoxMinWidth = Clamp(pixels, 1, 1000);
}
float OvvPointCloudShaderSetting::GetBoxMinWidth() {
    return The().s_dBoxMinWidth;
}
void OvvPointCloudShaderSetting::SetBoxMaxWidth(float pixels) {
    The().s_dBoxMaxWidth = Clamp(pixels, 1, 1000);
}
float OvvPointCloudShaderSetting::GetBoxMaxWidth() {
    return The().s_dBoxMaxWidth;
}

void OvvPointCloudShaderSetting::SetMaxRoughLevel(long level) {
    The().s_iMaxRoughLevel = Clamp(level, 0, 2);
}
long OvvPointCloudShaderSetting::GetMaxRoughLevel() {
    return The().s_iMaxRoughLevel;
}
void OvvPointCloudShaderSetting::SetCleanRoughDraw(long mode) {
    The().s_iCleanRoughDraw = Clamp(mode, 0, 2);
}
long OvvPointCloudShaderSetting::GetCleanRoughDraw() {
    return The().s_iCleanRoughDraw;
}
void OvvPointCloudShaderSetting::SetTimeOut(long milliseconds) {
    The().s_iTimeOut = Clamp(milliseconds, 0, kLongestTimeOutMs);
}
long OvvPointCloudShaderSetting::GetTimeOut() {
    return The().s_iTimeOut;
}
void OvvPointCloudShaderSetting::SetTimeOutViewOperating(long milliseconds) {
    The().s_iTimeOutViewOperating = Clamp(milliseconds, 0, kLongestTimeOutMs);
}
long OvvPointCloudShaderSetting::GetTimeOutViewOperating() {
    return The().s_iTimeOutViewOperating;
}
void OvvPointCloudShaderSetting::SetUsePrevImage(long use) {
    // A positive number is stored as 1 and a negative one as 0, so the getter answers 0 or 1.
    The().s_iUsePrevImage = Clamp(use, 0, 1);
}
long OvvPointCloudShaderSetting::GetUsePrevImage() {
    return The().s_iUsePrevImage;
}
void OvvPointCloudShaderSetting::SetImageModification(long mode) {
    The().s_iImageModification = Clamp(mode, 0, 2);
}
long OvvPointCloudShaderSetting::GetImageModification() {
    return The().s_iImageModification;
}

void OvvPointCloudShaderSetting::SetAlignOnAdaptivePointSize(bool align) {
    The().s_bAlignOnAdaptivePointSize = align;
}
bool OvvPointCloudShaderSetting::IsAlignOnAdaptivePointSize() {
    return The().s_bAlignOnAdaptivePointSize;
}
void OvvPointCloudShaderSetting::SetEnableDoublePrecision(bool enable) {
    // Once row 0 holds sources, a call is dropped without a log entry. The precision therefore has
    // to be chosen before the sources are handed over.
    if (The().s_avvPointShaderSource[0].empty())
        The().s_bEnableDoublePrecision = enable;
}
bool OvvPointCloudShaderSetting::IsEnableDoublePrecision() {
    return The().s_bEnableDoublePrecision;
}

void OvvPointCloudShaderSetting::SetTimeTestFilePath(const std::wstring& path) {
    The().s_csTimeTestFilePath = path;
}
const std::wstring& OvvPointCloudShaderSetting::GetTimeTestFilePath() {
    // This is the stored string itself, so a later SetTimeTestFilePath changes what the caller's
    // reference shows.
    return The().s_csTimeTestFilePath;
}

void OvvPointCloudShaderSetting::SetPointShaderSource(const ShaderSourceRows& sources) {
    // ModifyPointShaderSource hands out this same object, so it can come back here as the
    // argument; there is then nothing to copy.
    if (&sources == &The().s_avvPointShaderSource)
        return;
    The().s_avvPointShaderSource[0] = sources[0];
    The().s_avvPointShaderSource[1] = sources[1];
}

const char* OvvPointCloudShaderSetting::GetPointShaderSource(std::uint64_t kind, long row) {
    if (row != 0 && row != 1)
        return nullptr;
    // A kind past the end of the row and an empty text both mean "no source" and give a null
    // pointer without a log entry.
    const auto& sources = The().s_avvPointShaderSource[row];
    if (kind >= sources.size() || sources[kind].empty())
        return nullptr;
    // The text is read up to its NUL; a host's source without one would be read past its end.
    if (sources[kind].back() != '\0') {
        LogError("a point shader source does not end in a NUL");
        return nullptr;
    }
    // The pointer leads into the stored text, so it holds only until that row is changed.
    return sources[kind].data();
}

OvvPointCloudShaderSetting::ShaderSourceRows& OvvPointCloudShaderSetting::ModifyPointShaderSource() {
    // Edits through this reference pass no check here; the closing NUL is tested when
    // GetPointShaderSource reads the text.
    return The().s_avvPointShaderSource;
}

} // namespace ovbase
