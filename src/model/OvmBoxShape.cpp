/*
 * Holds a box with its own matrix and colour, caches the boxes around it, and reads, writes,
 * compares and copies all three values. Changes go through the setters, which drop a value equal
 * to the stored one and otherwise announce the change. Loading a record and copying a parameter
 * use the same setters, so they follow the same rule. Two cached boxes depend on the box and its
 * matrix, and the inverse matrix is worked out on demand. The serializer version decides which
 * record keys are used and whether colour is stored.
 */
#include "ovbase/model/OvmBoxShape.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvuCalcMMBox.h"
#include "shared/RecordNumbers.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ovbase {
namespace {

constexpr int kNewestSchemaVersion = 3;
constexpr float kOpaqueAlpha = 0.95F;
constexpr float kChannelMax = 255;

constexpr const wchar_t* kMinKey = L"boxMin";
constexpr const wchar_t* kMaxKey = L"boxMax";
constexpr const wchar_t* kCenterKey = L"boxCenter";
constexpr const wchar_t* kSizeKeys[3] = {L"boxWidth", L"boxHeight", L"boxDepth"};
constexpr const wchar_t* kColorKey = L"boxColor";

// Writing and reading both ask this, so a colour key in a record is ignored while the serializer
// version is 1.
bool RecordsHaveColors() {
    return OvmSharedElement::SERIALIZER_VERSION != 1;
}

// Rounds down rather than to the nearest: 0.5 gives 127.5 and so 127. A channel that has no
// integer value becomes 0.
unsigned char ToByte(float channel) {
    return static_cast<unsigned char>(TruncateToInt(channel * kChannelMax).value_or(0));
}

std::array<unsigned char, 4> ToBytes(const float color[4]) {
    return {ToByte(color[0]), ToByte(color[1]), ToByte(color[2]), ToByte(color[3])};
}

// The result array first carries the untransformed corners and is then passed as both input and
// output of the transformation.
bool CalcBoxAround(const OvbBox& box, const OvbMatrix4& matrix, double result[2][3]) {
    box.GetMin().GetComponents(result[0]);
    box.GetMax().GetComponents(result[1]);
    return OvuCalcMMBox::CalcMMBoxTransformedWithMatrix(result, matrix, result);
}

} // namespace

const OvmShape::MatrixKeys OvmBoxShape::kBoxMatrixKeys{L"boxMatrix", L"boxMatrix3", L"boxMatrixTr"};

OvmBoxShape::~OvmBoxShape() {
    // A shape that belongs to no project, or has no index in one, has nothing to unregister.
    if (!GetFiles() || GetIndex() < 0)
        return;
    bool wasManaged = false;
    // The call reports through its second argument whether the project still managed the shape,
    // which decides on the warning.
    GetFiles()->UnregisterBoxShape(this, wasManaged);
    if (wasManaged)
        LogWarning("Please destruct by using OvmFiles::RemoveBoxShape() or OvmFiles::RemoveAllBoxShape().");
}

bool OvmBoxShape::IsTransparent() const {
    return m_color[3] < kOpaqueAlpha;
}

void OvmBoxShape::SetBox(const OvbBox& box) {
    // A box within the tolerance is dropped entirely: the stored box, the caches and the modified
    // state stay as they are.
    if (CompareBox(box))
        return;
    m_box = box;
    AnnounceNewExtent();
}

// Works on a copy, so the margin never reaches the stored box or its caches.
OvbBox OvmBoxShape::GetBoxForSearch(double margin) const {
    OvbBox grown = m_box;
    grown.Expand(margin);
    return grown;
}

void OvmBoxShape::SetBoxMatrix(const OvbMatrix4& matrix) {
    if (CompareBoxMatrix(matrix))
        return;
    m_boxMatrix = matrix;
    // The inverse is only marked here and computed by the next GetBoxMatrixInv, so several changes
    // in a row cost one inversion.
    m_boxMatrixInvStale = true;
    AnnounceNewExtent();
}

const OvbMatrix4& OvmBoxShape::GetBoxMatrixInv() const {
    if (m_boxMatrixInvStale) {
        m_boxMatrixInv = m_boxMatrix;
        // The flag clears only when the inversion succeeds; after a failure the next call starts
        // again from the box matrix.
        m_boxMatrixInvStale = !m_boxMatrixInv.Inverse();
    }
    return m_boxMatrixInv;
}

void OvmBoxShape::SetColor(const float color[4]) {
    // Colours are compared as bytes, so 0.5 and 0.501 both count as 127 and the second does not
    // replace the first.
    if (!color || CompareColor(color))
        return;
    std::copy_n(color, m_color.size(), m_color.begin());
    OnModifiedElement();
}

// The cached boxes are dropped before the two notices go out, so code that asks for a box during a
// notice gets one made from the new values.
void OvmBoxShape::AnnounceNewExtent() {
    m_roughBox.SetDirty();
    m_transformedRoughBox.SetDirty();
    SetDirtyExtent();
    OnModifiedElement();
}

bool OvmBoxShape::OnGetRoughMMBox(double box[2][3]) const {
    // Applies the box matrix alone; the variant below adds the total matrix.
    return m_roughBox.Get(box, [this](double result[2][3]) { return CalcBoxAround(m_box, m_boxMatrix, result); });
}

bool OvmBoxShape::OnGetRoughMMBoxTransformedWithMatrix(double box[2][3]) const {
    // The left factor acts first: the box matrix, then the total matrix.
    return m_transformedRoughBox.Get(
        box, [this](double result[2][3]) { return CalcBoxAround(m_box, m_boxMatrix * GetTotalMatrix(), result); });
}

int OvmBoxShape::OnGetRecordSchemaVersion() const {
    // The schema number stops at the newest one known here: serializer version 2 gives 2, and 5
    // gives 3.
    return std::min(SERIALIZER_VERSION, kNewestSchemaVersion);
}

int OvmBoxShape::OnGetRecordRequireVersion() const {
    // Schema 2 still asks for version 1 only; from 3 on, a reader needs 3.
    return SERIALIZER_VERSION < kNewestSchemaVersion ? 1 : kNewestSchemaVersion;
}

void OvmBoxShape::CreateTemporarySharedElement(OvmSharedElement** element) const {
    // The caller owns the new shape and hands it back to DisposeTemporarySharedElement.
    if (element)
        *element = new OvmBoxShape;
}

void OvmBoxShape::DisposeTemporarySharedElement(OvmSharedElement** element) const {
    // The caller's pointer is nulled as the shape is deleted, so a second call deletes nothing.
    if (element)
        delete std::exchange(*element, nullptr);
}

bool OvmBoxShape::IsAcceptableElementType(const std::wstring& elementType) const {
    return elementType == GetElementTypeNameStatic();
}

bool OvmBoxShape::SerializeRecordData(JsonObject& contents) const {
    // The returned result is the base class's alone; box, matrix and colour are written even when
    // it is false.
    const bool result = OvmShape::SerializeRecordData(contents);
    WriteBox(contents);
    WriteVersionedMatrix(contents, kBoxMatrixKeys, m_boxMatrix);
    if (RecordsHaveColors())
        WriteColor(contents);
    return result;
}

void OvmBoxShape::WriteBox(JsonObject& contents) const {
    // Old records hold the centre and three edge lengths, newer ones the two corners.
    // ReadBoxByCorners and ReadBoxByCenter are the counterparts and must use the same keys.
    if (!WritesOldKeys()) {
        WriteCoord3(contents, kMinKey, m_box.GetMin());
        WriteCoord3(contents, kMaxKey, m_box.GetMax());
        return;
    }
    WriteCoord3(contents, kCenterKey, m_box.GetCenter());
    const OvbVector3 size = m_box.GetMax() - m_box.GetMin();
    for (int axis = 0; axis < 3; ++axis)
        WriteDouble(contents, kSizeKeys[axis], size[axis]);
}

// Finite channels are stored on the scale from 0 to 255, which ReadColor divides out again.
void OvmBoxShape::WriteColor(JsonObject& contents) const {
    std::vector<double> channels;
    channels.reserve(std::size(m_color));
    // A channel that is not finite goes through as it is, so that the record fails instead of turning it black.
    for (const float channel : m_color)
        channels.push_back(std::isfinite(channel) ? ToByte(channel) : channel);
    WriteDoubleArray(contents, kColorKey, channels);
}

bool OvmBoxShape::DeserializeRecordData(const JsonObject& contents, const std::wstring& elementType,
                                        int schemaVersion) {
    const bool result = OvmShape::DeserializeRecordData(contents, elementType, schemaVersion);

    // Corners are tried first unless old keys are in use; the centre form is a fallback for when
    // they are absent or incomplete and old keys may be read.
    std::optional<OvbBox> box = WritesOldKeys() ? std::nullopt : ReadBoxByCorners(contents);
    if (!box && ReadsOldKeys())
        box = ReadBoxByCenter(contents);
    // A record without a readable box leaves the current box in place; the matrix and the colour
    // are treated the same way.
    if (box)
        SetBox(*box);
    if (OvbMatrix4 matrix; ReadVersionedMatrix(contents, kBoxMatrixKeys, matrix))
        SetBoxMatrix(matrix);
    if (RecordsHaveColors())
        ReadColor(contents);
    return result;
}

std::optional<OvbBox> OvmBoxShape::ReadBoxByCorners(const JsonObject& contents) {
    OvbCoord3 min;
    OvbCoord3 max;
    // Both corners are needed; one alone counts as no box.
    if (!ReadCoord3(contents, kMinKey, min) || !ReadCoord3(contents, kMaxKey, max))
        return std::nullopt;
    return OvbBox(min, max);
}

std::optional<OvbBox> OvmBoxShape::ReadBoxByCenter(const JsonObject& contents) {
    OvbCoord3 center;
    if (!ReadCoord3(contents, kCenterKey, center))
        return std::nullopt;
    OvbVector3 size;
    for (int axis = 0; axis < 3; ++axis) {
        if (!ReadDouble(contents, kSizeKeys[axis], size[axis]))
            return std::nullopt;
    }
    // Half the size goes to each side: a centre of 5 and a width of 4 give 3 to 7 on that axis.
    return OvbBox(center - size / 2, center + size / 2);
}

void OvmBoxShape::ReadColor(const JsonObject& contents) {
    std::vector<double> channels;
    // Fewer than four channels are refused, while entries after the fourth are ignored.
    if (!ReadDoubleArray(contents, kColorKey, channels) || channels.size() < m_color.size())
        return;
    float color[4];
    for (std::size_t i = 0; i < m_color.size(); ++i) {
        // One channel without an integer value rejects the whole colour. The check does not round:
        // 127.6 is divided by 255 as it stands.
        if (!TruncateToInt(channels[i]))
            return;
        color[i] = static_cast<float>(channels[i]) / kChannelMax;
    }
    // Reached only with all four channels converted, so a colour is never half replaced.
    SetColor(color);
}

bool OvmBoxShape::CompareBox(const OvbBox& box) const {
    return m_box.IsEqualBox(box, kTolerance);
}

bool OvmBoxShape::CompareBoxMatrix(const OvbMatrix4& matrix) const {
    return m_boxMatrix.IsEqualMatrix(matrix, kTolerance);
}

bool OvmBoxShape::CompareColor(const float color[4]) const {
    // Compares at the precision that records keep, not that of the stored floats.
    return ToBytes(GetColor()) == ToBytes(color);
}

void OvmBoxShape::OnCompareSharedElement(const OvmSharedElement* other, ComparisonList& list) const {
    OvmShape::OnCompareSharedElement(other, list);
    // The base class's entries come first; an element of another type adds none of these three.
    // True in an entry means that the values match.
    if (const auto* shape = dynamic_cast<const OvmBoxShape*>(other)) {
        list.emplace_back(kBoxParameter, CompareBox(shape->m_box));
        list.emplace_back(kBoxMatrixParameter, CompareBoxMatrix(shape->m_boxMatrix));
        list.emplace_back(kColorParameter, CompareColor(shape->GetColor()));
    }
}

bool OvmBoxShape::OnConvertCompareParameterIDToStr(int id, std::wstring& name) const {
    switch (id) {
    case kBoxParameter: name = L"[D]Box"; return true;
    case kBoxMatrixParameter: name = L"[D]Box Matrix"; return true;
    case kColorParameter: name = L"[D]Color"; return true;
    // Ids that are not this class's own go to the base class, here and in the two functions below.
    default: return OvmShape::OnConvertCompareParameterIDToStr(id, name);
    }
}

bool OvmBoxShape::OnGetParameterValueStr(int id, std::wstring& text) const {
    switch (id) {
    case kBoxParameter: text = ConvertBoxToString(m_box); return true;
    case kBoxMatrixParameter: text = ConvertMatrixToString(m_boxMatrix); return true;
    // The temporary byte array lives until the end of the full expression, so its pointer is valid
    // during the conversion.
    case kColorParameter: text = ConvertColorRGBAToString(ToBytes(GetColor()).data()); return true;
    default: return OvmShape::OnGetParameterValueStr(id, text);
    }
}

bool OvmBoxShape::OnCopyParameter(const OvmSharedElement* other, int id) {
    if (const auto* shape = dynamic_cast<const OvmBoxShape*>(other)) {
        switch (id) {
        // Returns true even when the setter finds the value equal and changes nothing.
        case kBoxParameter: SetBox(shape->m_box); return true;
        case kBoxMatrixParameter: SetBoxMatrix(shape->m_boxMatrix); return true;
        case kColorParameter: SetColor(shape->GetColor()); return true;
        default: break;
        }
    }
    return OvmShape::OnCopyParameter(other, id);
}

} // namespace ovbase
