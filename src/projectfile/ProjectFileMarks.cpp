/*
 * Fills OvmFiles with the reference points and box shapes of a project file. The two section
 * readers at the end are the entry points: they clear the existing objects of their kind, then
 * pass the elements with a usable id to ReadRefPoint or ReadShape. A section therefore replaces
 * what was loaded before rather than adding to it.
 */
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmRefPoint.h"
#include "projectfile/ProjectSections.h"
#include "wql/WquString.h"

namespace ovbase::projectfile {
namespace {

using namespace projectxml;

/// What a reference point without a type is.
constexpr int kDefaultRefPointType = 2;

/// Reference points and shapes are taken only with an id of 0 or more, and do not keep it.
bool HasUsableId(const DOMElement& element) {
    // The default of -1 fails the comparison, so "0" is accepted while "-3" is refused.
    return Attribute(&element, L"id") && AttributeInt(&element, L"id", -1) >= 0;
}

// Assigns `value` only when ReadChildNumbers succeeds for three numbers, so a caller can tell an
// absent triple from one at the origin.
template <class Triple>
bool ReadTriple(const DOMNode& element, const wchar_t* name, Triple& value) {
    double xyz[3];
    if (!ReadChildNumbers(&element, name, xyz, 3))
        return false;
    value = Triple(xyz[0], xyz[1], xyz[2]);
    return true;
}

// Creates the point first and then fills it. Missing children get the defaults given here, for
// instance enabled, radius 0 and local id -1.
void ReadRefPoint(const DOMElement& element, OvmFiles& files) {
    OvmRefPoint& point = *files.GetRefPointArray()[static_cast<std::size_t>(files.CreateRefPoint())];
    point.SetId(AttributeInt(&element, L"id", -1));
    bool visible = true;
    ReadAttributeBool(&element, L"visible", visible);
    point.SetShow(visible);
    point.SetBodyUniqKey(ChildOr(&element, L"body_uuid", std::wstring()));
    point.SetEnabled(ChildOr(&element, L"enabled", true));
    point.SetType(static_cast<OvmRefPoint::Type>(ChildOr(&element, L"type", kDefaultRefPointType)));
    // Without usable coordinates the setter is not called, and the point keeps those it was
    // created with. The normal below works the same way.
    OvbCoord3 coordinates;
    if (ReadTriple(element, L"coordinates", coordinates))
        point.SetCoordinates(coordinates);
    OvbVector3 normal;
    if (ReadTriple(element, L"normal", normal))
        point.SetNormal(normal);
    point.SetRadius(ChildOr(&element, L"radius", 0.0));
    point.SetLocalID(ChildOr(&element, L"local_id", -1));
    point.SetLocalName(ChildOr(&element, L"local_name", std::wstring()));
    point.SetSubtypeString(ChildOr(&element, L"sub_type", std::wstring()));
}

void ReadShape(const DOMElement& element, OvmFiles& files) {
    std::wstring bodyKey;
    std::wstring uuid;
    std::wstring type;
    std::wstring contents;
    ReadChildText(&element, L"body_uuid", bodyKey);
    ReadChildText(&element, L"shape_uuid", uuid);
    ReadChildText(&element, L"type", type);
    ReadChildText(&element, L"contents", contents);
    // Tested before anything is created, so that an element of another type leaves no empty box in
    // the files.
    if (type != L"BoxShape")
        return;
    // A negative index means that creation failed; it must not reach the array access below.
    const int index = files.CreateBoxShape();
    if (index < 0) {
        LogError("the box shape cannot be created");
        return;
    }
    OvmBoxShape& shape = *files.GetBoxShapeArray()[static_cast<std::size_t>(index)];
    shape.SetBodyUniqKey(bodyKey);
    shape.SetUUID(uuid);
    // What a record that the shape refuses leaves in it is the shape's affair.
    shape.UpdateByRecord(OrvaneBaseEnv::ConvertStringUCS2IntoWquString(contents).GetUTF8String(), -1, true, nullptr);
}

} // namespace

void ReadRefPointsElement(const DOMElement& section, ReadContext& context) {
    context.files.RemoveAllRefPoint();
    for (const DOMElement* element : Children(&section, L"refpoint")) {
        if (HasUsableId(*element))
            ReadRefPoint(*element, context.files);
    }
}

void ReadShapesElement(const DOMElement& section, ReadContext& context) {
    context.files.RemoveAllBoxShape();
    for (const DOMElement* element : Children(&section, L"shape")) {
        if (HasUsableId(*element))
            ReadShape(*element, context.files);
    }
}

} // namespace ovbase::projectfile
