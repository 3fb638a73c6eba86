#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace ovbase {
namespace {

struct LengthUnit {
    double perMillimeter;
    const wchar_t* text;
};

/// Indexed by DisplayUnit.
constexpr LengthUnit kUnits[] = {{1, L""}, {1, L"mm"}, {1 / 25.4, L"inch"}, {0.001, L"m"}, {1 / 304.8, L"feet"}};

std::atomic<OrvaneBaseEnv::DisplayUnit> g_displayUnit = OrvaneBaseEnv::DisplayUnit_None;

} // namespace

void OrvaneBaseEnv::SetDisplayUnit(DisplayUnit unit) {
    if (unit < 0 || unit >= std::ssize(kUnits)) {
        LogError("unknown display unit");
        unit = DisplayUnit_None;
    }
    g_displayUnit = unit;
}

OrvaneBaseEnv::DisplayUnit OrvaneBaseEnv::GetDisplayUnit() {
    return g_displayUnit;
}

bool OrvaneBaseEnv::IsUseDisplayUnit() {
    return GetDisplayUnit() != DisplayUnit_None;
}

double OrvaneBaseEnv::ConvDisplayUnit(double millimeters) {
    return millimeters * kUnits[GetDisplayUnit()].perMillimeter;
}

double OrvaneBaseEnv::ConvInternalLengthUnit(double displayLength) {
    return displayLength / kUnits[GetDisplayUnit()].perMillimeter;
}

const wchar_t* OrvaneBaseEnv::GetDisplayUnitString() {
    return kUnits[GetDisplayUnit()].text;
}

int OrvaneBaseEnv::BfVecPrd(const double a[3], const double b[3], double out[3]) {
    if (!a || !b || !out) {
        LogError("the cross product needs two vectors and a place for the answer");
        return -1;
    }
    const double product[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::ranges::copy(product, out);
    return 0;
}

double OrvaneBaseEnv::BfVecDst(const double a[3], const double b[3]) {
    return a && b ? std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) : 0;
}

} // namespace ovbase
