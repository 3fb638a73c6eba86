/*
 * Gives dimensions their identifiers and turns direction and element type values into string keys.
 * Each key table is indexed by the enumerator's value, with a shared bounds check. The strings for
 * old dimensions depend on nothing but the number.
 */
#include "ovbase/model/OvmDimension.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <span>
#include <utility>

namespace ovbase {
namespace {

// The order must follow the enumerators of DIRECTION, since the value is the index.
constexpr const wchar_t* kDirectionKeys[] = {
    L"DirectionModelShortest",   L"DirectionModelHorizontal",
    L"DirectionModelX",          L"DirectionModelY",
    L"DirectionModelZ",          L"DirectionModelElevationAndHorizontal",
    L"DirectionCalcWayDistance", L"DirectionSectionShortest",
    L"DirectionSectionX",        L"DirectionSectionY",
    L"DirectionSectionZ",        L"DirectionSectionU",
    L"DirectionSectionV",        L"DirectionConcurrentModelXYZ",
};
// Checks the count only: swapped entries pass, and so does an enumerator added after the one named
// here.
static_assert(std::size(kDirectionKeys) == OvmDimension::kConcurrentModelXYZ + 1);

constexpr const wchar_t* kElementKeys[] = {
    L"Curve",
    L"MultiTriangleFace",
    L"MultiTriangleVertex",
    L"PointCloudPoint",
    L"RefModelFace",
    L"RefPoint",
    L"MultiTriangleExtractedCylinder",
    L"MultiTriangleExtractedPlane",
    L"PMI2",
    L"Steel",
    L"Duct",
};
static_assert(std::size(kElementKeys) == OvmDimension::kDuct + 1);

std::wstring KeyOf(std::span<const wchar_t* const> keys, int value) {
    // A negative or too large value gives an empty string. The comparison is sign-aware, so -1 is
    // not taken for a huge index.
    return value >= 0 && std::cmp_less(value, keys.size()) ? keys[static_cast<std::size_t>(value)] : L"";
}

} // namespace

// Each new dimension starts with a freshly created identifier.
OvmDimension::OvmDimension(OvmFiles* owner) : m_owner(owner), m_uuid(OrvaneBaseEnv::CreateNewUUID()) {}

OvmDimension::~OvmDimension() = default;

std::wstring OvmDimension::GetDirectionStringKey(DIRECTION direction) {
    return KeyOf(kDirectionKeys, direction);
}

std::wstring OvmDimension::GetElementNameStringKey(ELEMENT_TYPE elementType) {
    return KeyOf(kElementKeys, elementType);
}

std::wstring OvmDimension::GetUUIDGenerationStringForOldVersionDimension(int id) {
    // The number 7 gives "AnDimension_7", the same string on each call.
    return L"AnDimension_" + std::to_wstring(id);
}

std::wstring OvmDimension::GetUUIDGenerationStringForOldVersionDimension() const {
    return GetUUIDGenerationStringForOldVersionDimension(m_id);
}

} // namespace ovbase
