#include "ovbase/shared/OvmSharedElement.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "shared/RecordNumbers.h"

#include <fmt/xchar.h>
#include <picojson.h>

#include <algorithm>
#include <span>
#include <type_traits>

namespace ovbase {
namespace {

using JsonObject = OvmSharedElement::JsonObject;
static_assert(std::is_same_v<JsonObject, picojson::object>);

/// A run of the 16 elements of a matrix.
struct ElementRange {
    std::size_t first;
    std::size_t count;
};
constexpr ElementRange kAllRows{0, 16};
constexpr ElementRange kFirstRows{0, 12};
constexpr ElementRange kTranslationRow{12, 4};

bool Insert(JsonObject& object, const std::wstring& key, picojson::value&& value) {
    return object.try_emplace(OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(key), std::move(value)).second;
}

bool InsertNumbers(JsonObject& object, const std::wstring& key, std::span<const double> numbers) {
    return Insert(object, key, picojson::value(picojson::array(numbers.begin(), numbers.end())));
}

bool InsertElements(JsonObject& object, const std::wstring& key, const OvbMatrix4& matrix, ElementRange range) {
    return InsertNumbers(object, key, {matrix.Data() + range.first, range.count});
}

template <class T>
const T* Find(const JsonObject& object, const std::wstring& key) {
    const auto entry = object.find(OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(key));
    return entry != object.end() && entry->second.is<T>() ? &entry->second.get<T>() : nullptr;
}

template <class T>
bool CopyValue(const JsonObject& object, const std::wstring& key, T& value) {
    const T* found = Find<T>(object, key);
    if (found)
        value = *found;
    return found != nullptr;
}

std::optional<std::vector<double>> FindNumbers(const JsonObject& object, const std::wstring& key, std::size_t atLeast) {
    const auto* array = Find<picojson::array>(object, key);
    if (!array || array->size() < atLeast)
        return std::nullopt;
    std::vector<double> numbers;
    for (const picojson::value& element : *array) {
        if (!element.is<double>())
            return std::nullopt;
        numbers.push_back(element.get<double>());
    }
    return numbers;
}

bool CopyElements(const JsonObject& object, const std::wstring& key, OvbMatrix4& matrix, ElementRange range) {
    const auto numbers = FindNumbers(object, key, range.count);
    if (!numbers)
        return false;
    double elements[16];
    matrix.GetElements(elements);
    std::copy_n(numbers->begin(), range.count, elements + range.first);
    matrix.SetElements(elements);
    return true;
}

template <class Triple>
bool CopyTriple(const JsonObject& object, const std::wstring& key, Triple& triple) {
    const auto numbers = FindNumbers(object, key, 3);
    if (numbers)
        triple.SetComponents(numbers->data());
    return numbers.has_value();
}

std::wstring TripleText(const double xyz[3]) {
    return fmt::format(L"(X: {:g}, Y: {:g}, Z: {:g})", xyz[0], xyz[1], xyz[2]);
}

} // namespace

bool OvmSharedElement::WriteString(JsonObject& object, const std::wstring& key, const std::wstring& value) {
    return WriteStringUtf8(object, key, OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(value));
}

bool OvmSharedElement::WriteStringUtf8(JsonObject& object, const std::wstring& key, const std::string& value) {
    return Insert(object, key, picojson::value(value));
}

bool OvmSharedElement::WriteDouble(JsonObject& object, const std::wstring& key, double value) {
    return Insert(object, key, picojson::value(value));
}

bool OvmSharedElement::WriteBoolean(JsonObject& object, const std::wstring& key, bool value) {
    return Insert(object, key, picojson::value(value));
}

bool OvmSharedElement::WriteDoubleArray(JsonObject& object, const std::wstring& key,
                                        const std::vector<double>& values) {
    return InsertNumbers(object, key, values);
}

bool OvmSharedElement::WriteMatrix(JsonObject& object, const std::wstring& key, const OvbMatrix4& value) {
    return InsertElements(object, key, value, kAllRows);
}

bool OvmSharedElement::WriteCoord3(JsonObject& object, const std::wstring& key, const OvbCoord3& value) {
    return InsertNumbers(object, key, {value.Data(), 3});
}

bool OvmSharedElement::WriteVector3(JsonObject& object, const std::wstring& key, const OvbVector3& value) {
    return InsertNumbers(object, key, {value.Data(), 3});
}

bool OvmSharedElement::ToBeDelete_Test_WriteMatrix(JsonObject& object, const std::wstring& key,
                                                   const OvbMatrix4& value) {
    return InsertElements(object, key, value, kFirstRows);
}

bool OvmSharedElement::ToBeDelete_Test_WriteMatrixTr(JsonObject& object, const std::wstring& key,
                                                     const OvbMatrix4& value) {
    return InsertElements(object, key, value, kTranslationRow);
}

bool OvmSharedElement::ReadString(const JsonObject& object, const std::wstring& key, std::wstring& value) {
    const auto* text = Find<std::string>(object, key);
    if (text)
        value = OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(*text);
    return text != nullptr;
}

bool OvmSharedElement::ReadStringUtf8(const JsonObject& object, const std::wstring& key, std::string& value) {
    return CopyValue(object, key, value);
}

bool OvmSharedElement::ReadDouble(const JsonObject& object, const std::wstring& key, double& value) {
    return CopyValue(object, key, value);
}

bool OvmSharedElement::ReadInteger(const JsonObject& object, const std::wstring& key, int& value) {
    const auto* number = Find<double>(object, key);
    const std::optional<int> whole = number ? TruncateToInt(*number) : std::nullopt;
    value = whole.value_or(value);
    return whole.has_value();
}

bool OvmSharedElement::ReadBoolean(const JsonObject& object, const std::wstring& key, bool& value) {
    return CopyValue(object, key, value);
}

bool OvmSharedElement::ReadDoubleArray(const JsonObject& object, const std::wstring& key, std::vector<double>& values) {
    auto numbers = FindNumbers(object, key, 0);
    if (numbers)
        values = std::move(*numbers);
    return numbers.has_value();
}

bool OvmSharedElement::ReadMatrix(const JsonObject& object, const std::wstring& key, OvbMatrix4& value) {
    return CopyElements(object, key, value, kAllRows);
}

bool OvmSharedElement::ReadCoord3(const JsonObject& object, const std::wstring& key, OvbCoord3& value) {
    return CopyTriple(object, key, value);
}

bool OvmSharedElement::ReadVector3(const JsonObject& object, const std::wstring& key, OvbVector3& value) {
    return CopyTriple(object, key, value);
}

bool OvmSharedElement::ToBeDelete_Test_ReadMatrix(const JsonObject& object, const std::wstring& key,
                                                  OvbMatrix4& value) {
    return CopyElements(object, key, value, kFirstRows);
}

bool OvmSharedElement::ToBeDelete_Test_ReadMatrixTr(const JsonObject& object, const std::wstring& key,
                                                    OvbMatrix4& value) {
    return CopyElements(object, key, value, kTranslationRow);
}

std::wstring OvmSharedElement::ConvertBooleanToString(bool value) {
    return value ? L"True" : L"False";
}

std::wstring OvmSharedElement::ConvertDoubleToString(double value) {
    return fmt::format(L"{:g}", value);
}

std::wstring OvmSharedElement::ConvertCoord3ToString(const OvbCoord3& value) {
    return TripleText(value.Data());
}

std::wstring OvmSharedElement::ConvertVector3ToString(const OvbVector3& value) {
    return TripleText(value.Data());
}

std::wstring OvmSharedElement::ConvertMatrixToString(const OvbMatrix4& value) {
    const auto row = [&](int r) {
        return fmt::format(L"{{{:g}, {:g}, {:g}, {:g}}}", value.Value(r, 0), value.Value(r, 1), value.Value(r, 2),
                           value.Value(r, 3));
    };
    return fmt::format(L"{{{}, {}, {}, {}}}", row(0), row(1), row(2), row(3));
}

std::wstring OvmSharedElement::ConvertBoxToString(const OvbBox& value) {
    return fmt::format(L"W: {:g}, H: {:g}, D: {:g}, Center: {}", value.Width(), value.Height(), value.Depth(),
                       ConvertCoord3ToString(value.GetCenter()));
}

std::wstring OvmSharedElement::ConvertColorRGBAToString(const unsigned char* rgba) {
    if (!rgba)
        return {};
    return fmt::format(L"R: {}, G: {}, B: {}, A: {}", +rgba[0], +rgba[1], +rgba[2], +rgba[3]);
}

} // namespace ovbase
