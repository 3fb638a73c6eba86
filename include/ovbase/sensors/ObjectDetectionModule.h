#pragma once

#include <string>
#include <vector>

// The entry points of an object-detection module. None ships with the library: a host that wants detection puts a
// shared library "libONNXPredict.so" that exports these three names into the folder "ONNX" beside its executable,
// with its models under "ONNX/PointPillars". Modules are built with the same compiler and standard library.
namespace SECOND {

// With C linkage, so that the library finds them by these plain names.
extern "C" {

/// Called once when the module is loaded. True when Predict can be called.
bool CreateSession(const std::string& pfeModelPath, const std::string& rpnModelPath);

/// `points` holds x, y, z (m, sensor coordinates) and an intensity (0 to 1) per point. `boxes` comes empty and gets
/// eight floats per object: base centre x, y, z, length along the heading, width, height (all m), heading about z
/// (radians) and a value of the module's own. May run on several threads at once.
void Predict(const std::vector<std::vector<float>>& points, std::vector<float>& boxes, float scoreThreshold,
             float overlapThreshold);

/// Called when the last sensor object goes.
void CloseSession();
}

using CreateSessionFunction = decltype(CreateSession);
using PredictFunction = decltype(Predict);
using CloseSessionFunction = decltype(CloseSession);

inline constexpr const char* kCreateSessionSymbol = "CreateSession";
inline constexpr const char* kPredictSymbol = "Predict";
inline constexpr const char* kCloseSessionSymbol = "CloseSession";
inline constexpr const char* kModuleFolder = "ONNX";
inline constexpr const char* kModuleFile = "libONNXPredict.so";

} // namespace SECOND
