/*
 * Converts the kind-specific part of a primitive element to and from XML children, driven by
 * constant tables that pair each child's tag with a write and a read function. WriteKindData and
 * ReadKindData look up the element's row in kKinds, which also checks its real class, and then run
 * that row's fields. Steel members add a common field table in front and a section outline behind.
 * Planes have no row: WritePlaneData and ReadPlaneElementChildren handle their loops, edge
 * neighbours and texture layout directly. Writing emits children in table order, while reading
 * matches them by name, so their order in the document matters only where children repeat.
 */
#include "projectfile/PrimitiveXmlKinds.h"

#include "ovbase/foundation/OvuLog.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"
#include "platform/Number.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <functional>
#include <span>

namespace ovbase::primitivexml {
namespace {

using namespace projectxml;
using Element = OvmPrimitiveElement;

/// One child of a kind: how it is written from the element and applied to it.
struct Field {
    // Serves both directions: the name given to the written child and the name ReadField compares
    // an incoming child with.
    const wchar_t* tag;
    // May be null for a child that is only read; WriteFields skips such an entry. The read pointer
    // has no such check, so an entry must supply it.
    void (*write)(const Element& element, DOMElement& target, const wchar_t* tag);
    /// False when the child leaves the element as it was.
    bool (*read)(Element& element, const DOMElement& child);
};

// Puts the three components into attributes of one new child, the layout that ReadPointAttributes
// and ReadDirectionAttributes take apart again.
void WriteVector(DOMElement& target, const wchar_t* tag, double x, double y, double z) {
    DOMElement& vector = *AppendElement(target, tag);
    SetNumberAttribute(vector, L"x", x);
    SetNumberAttribute(vector, L"y", y);
    SetNumberAttribute(vector, L"z", z);
}

// Works for points and directions alike, since it needs nothing but x(), y() and z() on the value.
template <class Triple>
void WriteTriple(DOMElement& target, const wchar_t* tag, const Triple& value) {
    WriteVector(target, tag, value.x(), value.y(), value.z());
}

OvbCoord3 ReadPointAttributes(const DOMElement& child) {
    // Starts at zero, so a component that the attribute reader does not fill in counts as 0 rather
    // than as an indeterminate value.
    double xyz[3] = {};
    ReadAttributeDouble(&child, L"x", xyz[0]);
    ReadAttributeDouble(&child, L"y", xyz[1]);
    ReadAttributeDouble(&child, L"z", xyz[2]);
    return OvbCoord3(xyz[0], xyz[1], xyz[2]);
}

/// Directions travel in single precision.
OvbVector3 ReadDirectionAttributes(const DOMElement& child) {
    float xyz[3] = {};
    ReadAttributeFloat(&child, L"x", xyz[0]);
    ReadAttributeFloat(&child, L"y", xyz[1]);
    ReadAttributeFloat(&child, L"z", xyz[2]);
    return OvbVector3(xyz[0], xyz[1], xyz[2]);
}

// The accessors are template arguments, not parameters, so the lambdas capture nothing and convert
// to the plain function pointers a Field holds. The casts to E are unchecked: they are valid only
// because FindKind has confirmed the class with a dynamic_cast before a field runs.
template <class E, auto Get, auto Set>
constexpr Field Point(const wchar_t* tag) {
    return {tag,
            [](const Element& e, DOMElement& target, const wchar_t* t) {
                WriteTriple(target, t, std::invoke(Get, static_cast<const E&>(e)));
            },
            [](Element& e, const DOMElement& child) {
                // The setter runs even for a child with no attributes, which then gives the
                // origin; unlike the text-based fields, a point always reports that it was
                // applied.
                std::invoke(Set, static_cast<E&>(e), ReadPointAttributes(child));
                return true;
            }};
}

// Differs from Point in the reader alone: the components pass through float, so digits beyond
// single precision in the file are dropped.
template <class E, auto Get, auto Set>
constexpr Field Direction(const wchar_t* tag) {
    return {tag,
            [](const Element& e, DOMElement& target, const wchar_t* t) {
                WriteTriple(target, t, std::invoke(Get, static_cast<const E&>(e)));
            },
            [](Element& e, const DOMElement& child) {
                std::invoke(Set, static_cast<E&>(e), ReadDirectionAttributes(child));
                return true;
            }};
}

// The number is the child's own text, not an attribute. A child without text is refused before the
// setter is called, so the element keeps its value.
template <class E, auto Get, auto Set>
constexpr Field Float(const wchar_t* tag) {
    return {tag,
            [](const Element& e, DOMElement& target, const wchar_t* t) {
                AppendDouble(target, t, std::invoke(Get, static_cast<const E&>(e)));
            },
            [](Element& e, const DOMElement& child) {
                // This is what the setter receives when the text is there but the parse leaves the
                // variable alone.
                float value = 0.0f;
                if (!OwnText(&child))
                    return false;
                ReadOwnFloat(&child, value);
                std::invoke(Set, static_cast<E&>(e), value);
                return true;
            }};
}

/// Element ids of neighbours and shape codes. An element without a text keeps its value; one without a number
/// gives `fallback`.
template <class E, auto Get, auto Set, int fallback = -1>
constexpr Field Integer(const wchar_t* tag) {
    return {tag,
            [](const Element& e, DOMElement& target, const wchar_t* t) {
                // The explicit cast lets one template serve plain ids and enumerated shape codes,
                // because a scoped enum would not convert to an integer by itself.
                AppendInt(target, t, static_cast<long long>(std::invoke(Get, static_cast<const E&>(e))));
            },
            [](Element& e, const DOMElement& child) {
                int value = fallback;
                if (!OwnText(&child))
                    return false;
                ReadOwnInt(&child, value);
                using Value = std::decay_t<decltype(std::invoke(Get, std::declval<const E&>()))>;
                // Value is the type the getter returns, without reference or const, so an integer
                // from the file is cast back to the enum or integer type of the property. The cast
                // does no range check of its own.
                std::invoke(Set, static_cast<E&>(e), static_cast<Value>(value));
                return true;
            }};
}

/// A flag of a fitting: only "yes" and "true" mean true. `otherText` is what any other word means.
template <class E, auto Get, auto Set, bool otherText = false>
constexpr Field Flag(const wchar_t* tag) {
    return {tag,
            [](const Element& e, DOMElement& target, const wchar_t* t) {
                AddTextChildElement(target, t, std::invoke(Get, static_cast<const E&>(e)) ? L"true" : L"false");
            },
            [](Element& e, const DOMElement& child) {
                const std::optional<std::wstring> text = OwnText(&child);
                if (!text)
                    return false;
                // The fallback matters only for a word that BooleanWord does not recognise; a
                // recognised word wins whatever otherText is.
                std::invoke(Set, static_cast<E&>(e), BooleanWord(*text).value_or(otherText));
                return true;
            }};
}

/// Every "Connection" child with text gives one id, in document order; an empty list leaves the element's.
template <class E>
bool ReadConnectionList(const DOMElement& list, E& element) {
    // Ids are gathered first and handed over in one call, so the element's old list is replaced as
    // a whole and not appended to.
    std::vector<std::int32_t> ids;
    for (const DOMElement* connection : Children(&list, L"Connection")) {
        int id = -1;
        // The comma expression discards the result of the parse on purpose: having text is enough
        // to count. A connection whose text is no number therefore still takes its place in the
        // list, as the initial -1 if the parse leaves id alone, and later neighbours keep their
        // positions.
        if (OwnText(connection) && (ReadOwnInt(connection, id), true))
            ids.push_back(id);
    }
    if (ids.empty())
        return false;
    element.SetConnectionArray(ids);
    return true;
}

bool ReadBoxConnections(const DOMElement& list, OvmPrimitiveElementBox& box) {
    return ReadConnectionList(list, box);
}

bool ReadDuctConnections(const DOMElement& list, OvmPrimitiveElementDuctConnection& duct) {
    return ReadConnectionList(list, duct);
}

/// A list element of one "Connection" integer per neighbour.
template <class E, bool (*Read)(const DOMElement&, E&)>
constexpr Field Connections() {
    return {L"Connections",
            [](const Element& e, DOMElement& target, const wchar_t* t) {
                // The list element is created before the loop, so an element without neighbours
                // still writes an empty list. Reading that back changes nothing, because
                // ReadConnectionList refuses a list without ids.
                DOMElement& list = *AppendElement(target, t);
                for (const std::int32_t id : static_cast<const E&>(e).GetConnectionArray())
                    AppendInt(list, L"Connection", id);
            },
            [](Element& e, const DOMElement& child) { return Read(child, static_cast<E&>(e)); }};
}

/// The standard name of a valve, which replaces the envelope's; read, never written.
constexpr Field ValveStandard() {
    // The null write pointer is what makes this entry read-only. The setter is called on the base
    // element, so no cast to Valve is needed.
    return {L"Standard", nullptr, [](Element& e, const DOMElement& child) {
                const std::optional<std::wstring> text = OwnText(&child);
                if (!text)
                    return false;
                e.SetStandardName(*text);
                return true;
            }};
}

using Cylinder = OvmPrimitiveElementCylinder;
using Flange = OvmPrimitiveElementFlange;
using Elbow = OvmPrimitiveElementElbow;
using Tee = OvmPrimitiveElementTee;
using Box = OvmPrimitiveElementBox;
using Reducer = OvmPrimitiveElementReducer;
using Valve = OvmPrimitiveElementValve;
using DuctStraight = OvmPrimitiveElementDuctStraight;
using DuctElbow = OvmPrimitiveElementDuctElbow;
using DuctHopper = OvmPrimitiveElementDuctHopper;
using DuctScurve = OvmPrimitiveElementDuctScurve;
using DuctConnection = OvmPrimitiveElementDuctConnection;

// The name supplies the accessors and the tag together: OV_POINT(Tee, RefPoint) becomes Point<Tee,
// &Tee::GetRefPoint, &Tee::SetRefPoint>(L"RefPoint"). Renaming an accessor and its table entry
// therefore also changes the tag in the file, and existing files would no longer match.
#define OV_POINT(E, name) Point<E, &E::Get##name, &E::Set##name>(L## #name)
#define OV_DIRECTION(E, name) Direction<E, &E::Get##name, &E::Set##name>(L## #name)
#define OV_FLOAT(E, name) Float<E, &E::Get##name, &E::Set##name>(L## #name)
// Uses Integer's default fallback, so text that is no number gives -1.
#define OV_CONNECTION(E, name) Integer<E, &E::Get##name, &E::Set##name>(L## #name)
// Same reader as a connection but with 0 as the fallback, because a shape is a code and not a
// neighbour's id.
#define OV_SHAPE(E, name) Integer<E, &E::Get##name, &E::Set##name, 0>(L## #name)
// The getter is Is##name here instead of Get##name; an unrecognised word reads as false.
#define OV_FLAG(E, name) Flag<E, &E::Is##name, &E::Set##name>(L## #name)
// For ducts an unrecognised word reads as true, the opposite of OV_FLAG. Swapping the two macros
// would compile but change how such files load.
#define OV_DUCT_FLAG(E, name) Flag<E, &E::Is##name, &E::Set##name, true>(L## #name)

// Entries are written in the order listed. The texture direction is spelled out without a macro
// because its tag differs from the accessor's name.
const Field kCylinder[] = {
    OV_POINT(Cylinder, RefPoint),
    OV_DIRECTION(Cylinder, Axis),
    OV_FLOAT(Cylinder, Radius),
    OV_FLOAT(Cylinder, RadiusRef),
    OV_CONNECTION(Cylinder, Connection1),
    OV_CONNECTION(Cylinder, Connection2),
    Direction<Cylinder, &Cylinder::GetTextureUVectorAtTextureOrigin, &Cylinder::SetTextureUVectorAtTextureOrigin>(
        L"TextureUAtTextureOrigin"),
    OV_FLAG(Cylinder, Complement),
};
const Field kFlange[] = {
    OV_FLOAT(Flange, Width),
    OV_FLOAT(Flange, Radius),
    OV_FLOAT(Flange, RadiusRef),
    OV_POINT(Flange, RefPoint),
    OV_DIRECTION(Flange, Axis),
    OV_CONNECTION(Flange, Connection1),
    OV_CONNECTION(Flange, Connection2),
};
const Field kElbow[] = {
    OV_POINT(Elbow, RefPoint), OV_DIRECTION(Elbow, Axis1),        OV_DIRECTION(Elbow, Axis2),
    OV_FLOAT(Elbow, Radius),   OV_CONNECTION(Elbow, Connection1), OV_CONNECTION(Elbow, Connection2),
};
const Field kTee[] = {
    OV_POINT(Tee, RefPoint),         OV_DIRECTION(Tee, Axis1),        OV_DIRECTION(Tee, Axis3),
    OV_FLOAT(Tee, Radius1),          OV_FLOAT(Tee, Radius3),          OV_FLOAT(Tee, AxisRatio),
    OV_CONNECTION(Tee, Connection1), OV_CONNECTION(Tee, Connection2), OV_CONNECTION(Tee, Connection3),
};
const Field kBox[] = {
    OV_POINT(Box, RefPoint),
    OV_DIRECTION(Box, Axis1),
    OV_DIRECTION(Box, Axis2),
    OV_DIRECTION(Box, Axis3),
    Connections<Box, ReadBoxConnections>(),
    OV_FLAG(Box, OnlyJoint),
};
const Field kReducer[] = {
    OV_POINT(Reducer, RefPoint),         OV_DIRECTION(Reducer, Axis),         OV_DIRECTION(Reducer, Deviation),
    OV_FLOAT(Reducer, Radius1),          OV_FLOAT(Reducer, Radius2),          OV_FLAG(Reducer, Concentric),
    OV_CONNECTION(Reducer, Connection1), OV_CONNECTION(Reducer, Connection2),
};
// Standard is the one entry that produces no output, so a written valve has one child fewer than
// this table has rows.
const Field kValve[] = {
    OV_POINT(Valve, RefPoint),
    OV_DIRECTION(Valve, Axis1),
    OV_DIRECTION(Valve, Axis2),
    OV_DIRECTION(Valve, AxisHandle),
    OV_FLOAT(Valve, Radius),
    OV_FLOAT(Valve, RadiusHandle),
    OV_FLAG(Valve, Angle),
    OV_CONNECTION(Valve, Connection1),
    OV_CONNECTION(Valve, Connection2),
    ValveStandard(),
};
const Field kDuctStraight[] = {
    OV_POINT(DuctStraight, RefPoint),         OV_DIRECTION(DuctStraight, Axis),
    OV_DIRECTION(DuctStraight, VecW),         OV_DIRECTION(DuctStraight, VecH),
    OV_FLOAT(DuctStraight, Thickness),        OV_DUCT_FLAG(DuctStraight, Rectangular),
    OV_CONNECTION(DuctStraight, Connection1), OV_CONNECTION(DuctStraight, Connection2),
};
const Field kDuctElbow[] = {
    OV_POINT(DuctElbow, RefPoint),         OV_DIRECTION(DuctElbow, Axis1),        OV_DIRECTION(DuctElbow, Axis2),
    OV_DIRECTION(DuctElbow, VecW),         OV_DIRECTION(DuctElbow, VecH),         OV_FLOAT(DuctElbow, Thickness),
    OV_DUCT_FLAG(DuctElbow, Rectangular),  OV_SHAPE(DuctElbow, InnerShape),       OV_SHAPE(DuctElbow, OuterShape),
    OV_CONNECTION(DuctElbow, Connection1), OV_CONNECTION(DuctElbow, Connection2),
};
const Field kDuctHopper[] = {
    OV_POINT(DuctHopper, RefPoint),         OV_DIRECTION(DuctHopper, Axis),
    OV_DIRECTION(DuctHopper, VecW1),        OV_DIRECTION(DuctHopper, VecH1),
    OV_DIRECTION(DuctHopper, VecW2),        OV_DIRECTION(DuctHopper, VecH2),
    OV_DIRECTION(DuctHopper, VecDeviation), OV_FLOAT(DuctHopper, Thickness),
    OV_DUCT_FLAG(DuctHopper, Rectangular),  OV_CONNECTION(DuctHopper, Connection1),
    OV_CONNECTION(DuctHopper, Connection2),
};
const Field kDuctScurve[] = {
    OV_POINT(DuctScurve, RefPoint),         OV_DIRECTION(DuctScurve, Axis1),        OV_DIRECTION(DuctScurve, Axis2),
    OV_DIRECTION(DuctScurve, Axis3),        OV_DIRECTION(DuctScurve, VecW),         OV_DIRECTION(DuctScurve, VecH),
    OV_FLOAT(DuctScurve, Thickness),        OV_DUCT_FLAG(DuctScurve, Rectangular),  OV_SHAPE(DuctScurve, Shape),
    OV_CONNECTION(DuctScurve, Connection1), OV_CONNECTION(DuctScurve, Connection2),
};
const Field kDuctConnection[] = {
    OV_POINT(DuctConnection, RefPoint),
    OV_DIRECTION(DuctConnection, Axis1),
    OV_DIRECTION(DuctConnection, Axis2),
    OV_DIRECTION(DuctConnection, Axis3),
    OV_FLOAT(DuctConnection, Thickness),
    OV_DUCT_FLAG(DuctConnection, Rectangular),
    Connections<DuctConnection, ReadDuctConnections>(),
};

using Steel = OvmPrimitiveElementSteel;
using Angle = OvmPrimitiveElementSteelAngle;
using Flat = OvmPrimitiveElementSteelFlat;
using SquarePipe = OvmPrimitiveElementSteelSquarePipe;
using HSection = OvmPrimitiveElementSteelHSection;
using ISection = OvmPrimitiveElementSteelISection;
using TSection = OvmPrimitiveElementSteelTSection;
using Channel = OvmPrimitiveElementSteelChannel;

/// What every steel member has, before its section parameters.
const Field kSteelCommon[] = {
    OV_POINT(Steel, RefPoint),
    OV_DIRECTION(Steel, DirU),
    OV_DIRECTION(Steel, DirV),
    OV_FLOAT(Steel, Length),
    Integer<Steel, &Steel::GetCardinalPointType, &Steel::SetCardinalPointType, 0>(L"CardinalPointType"),
};

// Four section classes share these parameter names, but each needs its own instance so that the
// accessors belong to the right class. The arrays have static storage, so the spans in kKinds that
// view them stay valid.
template <class E>
constexpr std::array<Field, 4> kBeam = {OV_FLOAT(E, H), OV_FLOAT(E, B), OV_FLOAT(E, T1), OV_FLOAT(E, T2)};
const Field kAngle[] = {OV_FLOAT(Angle, A), OV_FLOAT(Angle, B), OV_FLOAT(Angle, T1), OV_FLOAT(Angle, T2)};
const Field kFlat[] = {OV_FLOAT(Flat, T), OV_FLOAT(Flat, W)};
const Field kSquarePipe[] = {OV_FLOAT(SquarePipe, A), OV_FLOAT(SquarePipe, B), OV_FLOAT(SquarePipe, T)};

#undef OV_POINT
#undef OV_DIRECTION
#undef OV_FLOAT
#undef OV_CONNECTION
#undef OV_SHAPE
#undef OV_FLAG
#undef OV_DUCT_FLAG

// Ties an element type to its class check and its field table. Both are needed, because the type
// code alone would not justify the unchecked casts inside the fields.
struct Kind {
    OvmPrimitiveElement::ElementType type;
    /// Whether the element really is of the kind's class.
    bool (*is)(const Element& element);
    // A view and not a copy, so the table behind it must live as long as kKinds. It is empty for
    // the custom steel section, whose shape is given by its outline instead of parameters.
    std::span<const Field> fields;
    // Turns on the common steel fields and the outline, and with them a static_cast to Steel. Set
    // it only on rows whose class derives from Steel.
    bool steel = false;
};

// The pointer form of dynamic_cast gives null on a mismatch instead of throwing. Classes derived
// from E pass too.
template <class E>
bool Is(const Element& element) {
    return dynamic_cast<const E*>(&element) != nullptr;
}

// A new kind needs a field table and a row here; an element type without a row is neither written
// nor read by the kind functions. The type codes should stay unique, since the lookup stops at the
// first match.
const Kind kKinds[] = {
    {Element::PRIMITIVE_CYLINDER, Is<Cylinder>, kCylinder},
    {Element::PRIMITIVE_FLANGE, Is<Flange>, kFlange},
    {Element::PRIMITIVE_ELBOW, Is<Elbow>, kElbow},
    {Element::PRIMITIVE_TEE, Is<Tee>, kTee},
    {Element::PRIMITIVE_BOX, Is<Box>, kBox},
    {Element::PRIMITIVE_REDUCER, Is<Reducer>, kReducer},
    {Element::PRIMITIVE_VALVE, Is<Valve>, kValve},
    {Element::PRIMITIVE_STEEL_CUSTOM, Is<OvmPrimitiveElementSteelCustom>, {}, true},
    {Element::PRIMITIVE_STEEL_H, Is<HSection>, kBeam<HSection>, true},
    {Element::PRIMITIVE_STEEL_I, Is<ISection>, kBeam<ISection>, true},
    {Element::PRIMITIVE_STEEL_T, Is<TSection>, kBeam<TSection>, true},
    {Element::PRIMITIVE_STEEL_ANGLE, Is<Angle>, kAngle, true},
    {Element::PRIMITIVE_STEEL_CHANNEL, Is<Channel>, kBeam<Channel>, true},
    {Element::PRIMITIVE_STEEL_FLAT, Is<Flat>, kFlat, true},
    {Element::PRIMITIVE_STEEL_SQUARE_PIPE, Is<SquarePipe>, kSquarePipe, true},
    {Element::PRIMITIVE_DUCT_STRAIGHT, Is<DuctStraight>, kDuctStraight},
    {Element::PRIMITIVE_DUCT_ELBOW, Is<DuctElbow>, kDuctElbow},
    {Element::PRIMITIVE_DUCT_HOPPER, Is<DuctHopper>, kDuctHopper},
    {Element::PRIMITIVE_DUCT_SCURVE, Is<DuctScurve>, kDuctScurve},
    {Element::PRIMITIVE_DUCT_CONNECTION, Is<DuctConnection>, kDuctConnection},
};

// The first row with the element's type settles the result: if the object is not of that row's
// class, the answer is null and no later row is tried. Callers treat null as having no
// kind-specific data.
const Kind* FindKind(const Element& element) {
    for (const Kind& kind : kKinds) {
        if (kind.type == element.GetElementType())
            return kind.is(element) ? &kind : nullptr;
    }
    return nullptr;
}

void WriteFields(std::span<const Field> fields, const Element& element, DOMElement& target) {
    for (const Field& field : fields) {
        if (field.write)
            field.write(element, target, field.tag);
    }
}

// The first field with a matching tag decides. False covers both an unknown tag and a known child
// that changed nothing, so the caller cannot tell these apart.
bool ReadField(std::span<const Field> fields, Element& element, const DOMElement& child) {
    for (const Field& field : fields) {
        if (IsNamed(&child, field.tag))
            return field.read(element, child);
    }
    return false;
}

// Runs for every steel kind, including those whose shape follows from parameters. Only a custom
// section takes the outline back when reading.
void WriteSectionLoops(const Steel& steel, DOMElement& target) {
    DOMElement& loops = *AppendElement(target, L"UVLoops");
    Steel::UVLoops outline;
    steel.GetUVLoop(outline);
    for (std::size_t i = 0; i < outline.size(); ++i) {
        DOMElement& loop = *AppendElement(loops, L"UVLoop");
        SetAttribute(loop, L"type", i == 0 ? L"outer" : L"inner");
        for (const auto& [u, v] : outline[i]) {
            DOMElement& point = *AppendElement(loop, L"UV");
            SetNumberAttribute(point, L"u", u);
            SetNumberAttribute(point, L"v", v);
        }
    }
}

// Builds the complete outline before touching the section, so leaving early on too many points
// keeps the previous outline whole.
bool ReadCustomSectionLoops(OvmPrimitiveElementSteelCustom& custom, const DOMElement& child) {
    constexpr std::size_t kMaxPointNum = OvmPrimitiveElementSteelCustomData::kMaxPointNum;
    Steel::UVLoops outline;
    std::size_t pointNum = 0;
    for (const DOMElement* loop : Children(&child, L"UVLoop")) {
        OvmPrimitiveElementSteelData::UVLoop points;
        for (const DOMElement* point : Children(loop, L"UV")) {
            // The count runs over all loops together, not per loop: two loops of 60 points count
            // as 120. It is raised before the comparison, so exactly kMaxPointNum points are still
            // accepted.
            if (++pointNum > kMaxPointNum)
                return Fail(
                    fmt::format("a custom section holds more than {} points; its outline is not read", kMaxPointNum));
            float u = 0.0f;
            float v = 0.0f;
            ReadAttributeFloat(point, L"u", u);
            ReadAttributeFloat(point, L"v", v);
            points.emplace_back(u, v);
        }
        // Loops without points are dropped. The type attribute is not read; a loop's position
        // among those kept makes it the outline or a hole.
        if (!points.empty())
            outline.push_back(std::move(points));
    }
    if (outline.empty())
        return false;
    custom.SetUVLoop(outline);
    return true;
}

using Plane = OvmPrimitiveElementPlane;

/// Tiles of one plane's detail texture; a layout of more is taken for a broken file.
constexpr long long kMaxDetailTiles = 1 << 20;
using PlaneData = OvmPrimitiveElementPlaneData;

const wchar_t* LoopType(std::size_t loop) {
    return loop == 0 ? L"outer" : L"inner";
}

PlaneData::Loop ReadPlaneLoopVertices(const DOMElement& loop) {
    PlaneData::Loop points;
    for (const DOMElement* vertex : Children(&loop, L"Vertex"))
        points.push_back(ReadPointAttributes(*vertex));
    return points;
}

PlaneData::ConnectionEdgeList ReadPlaneConnectionEdges(const DOMElement& loop) {
    PlaneData::ConnectionEdgeList edges;
    for (const DOMElement* edge : Children(&loop, L"ConnectionEdge")) {
        // A record holds plane id, loop index and edge index, in that order, with -1 standing for
        // no value.
        PlaneData::ConnectionEdge record(3, -1);
        int value = -1;
        for (std::size_t i = 0; const wchar_t* name : {L"PlaneID", L"LoopIndex", L"EdgeIndex"}) {
            // Reset for each attribute; otherwise a missing LoopIndex could inherit the PlaneID
            // read just before it.
            value = -1;
            ReadAttributeStreamInt(edge, name, value);
            record[i++] = value;
        }
        edges.push_back(std::move(record));
    }
    return edges;
}

/// Whitespace-separated decimal integers, up to the first piece that is none.
std::vector<std::int32_t> ReadTileIds(std::wstring_view text) {
    std::vector<std::int32_t> ids;
    const std::string narrow = platform::ToUtf8(text);
    std::string_view rest = narrow;
    while (true) {
        const std::size_t start = rest.find_first_not_of(" \t\r\n");
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        // The last piece has no whitespace after it, so the search gives npos and min cuts it to
        // the remaining length. For "4 7 x 9" the pieces 4 and 7 are stored, x ends the loop and 9
        // is never reached.
        const std::size_t end = std::min(rest.find_first_of(" \t\r\n"), rest.size());
        const std::optional<std::int32_t> id = platform::ParseNumber<std::int32_t>(rest.substr(0, end));
        if (!id)
            break;
        ids.push_back(*id);
        rest.remove_prefix(end);
    }
    return ids;
}

/// The outline first, then the holes, one "Vertex" per point.
void WritePlaneLoops(const Plane& plane, DOMElement& target) {
    const PlaneData::LoopArray& loops = plane.GetAllPointArray();
    for (std::size_t i = 0; i < loops.size(); ++i) {
        DOMElement& loop = *AppendElement(target, L"AllPointArray");
        SetAttribute(loop, L"type", LoopType(i));
        for (const OvbCoord3& point : loops[i])
            WriteTriple(loop, L"Vertex", point);
    }
}

/// The neighbour of each edge, loop by loop as the outline.
void WritePlaneConnectionEdges(const Plane& plane, DOMElement& target) {
    const PlaneData::ConnectionEdgeArray& edgeLoops = plane.GetAllConnectionEdgeArray();
    for (std::size_t i = 0; i < edgeLoops.size(); ++i) {
        DOMElement& loop = *AppendElement(target, L"AllConnectionEdgeArray");
        SetAttribute(loop, L"type", LoopType(i));
        for (const PlaneData::ConnectionEdge& record : edgeLoops[i]) {
            DOMElement& edge = *AppendElement(loop, L"ConnectionEdge");
            // A record shorter than three entries is padded with -1, the same value the reader
            // starts from, so all three attributes are always present.
            const auto value = [&record](std::size_t index) { return index < record.size() ? record[index] : -1; };
            SetNumberAttribute(edge, L"PlaneID", value(0));
            SetNumberAttribute(edge, L"LoopIndex", value(1));
            SetNumberAttribute(edge, L"EdgeIndex", value(2));
        }
    }
}

/// One child of a steel member: its placement, its section's outline or one of its section's parameters.
bool ReadMemberData(Steel& member, std::span<const Field> sectionFields, const DOMElement& child) {
    // A common child that matches but changes nothing also falls through to the tests below. That
    // is harmless as long as no section parameter shares a tag with kSteelCommon, because the
    // search then ends in false.
    if (ReadField(kSteelCommon, member, child))
        return true;
    if (IsNamed(&child, L"UVLoops")) {
        // Other sections report their outline child as not applied, since their shape comes from
        // the parameters.
        auto* custom = dynamic_cast<OvmPrimitiveElementSteelCustom*>(&member);
        return custom && ReadCustomSectionLoops(*custom, child);
    }
    return ReadField(sectionFields, member, child);
}

} // namespace

// Writes the children that ReadPlaneElementChildren understands. The texture children are written
// even when the plane has no valid layout, with a default direction, empty text and counts of 0.
void WritePlaneData(const OvmPrimitiveElementPlane& plane, DOMElement& target) {
    WriteTriple(target, L"Normal", plane.GetNormal());
    WritePlaneLoops(plane, target);
    WritePlaneConnectionEdges(plane, target);
    OvbVector3 textureU;
    int tilesU = 0;
    int tilesV = 0;
    std::vector<std::int32_t> ids;
    // The layout is fetched only when the plane declares it valid, and each later use of the
    // counts and ids tests this flag again.
    const bool valid = plane.GetOvmPrimitiveElementData().IsValidTextureManageInfo();
    if (valid)
        plane.GetTextureManageInfo(textureU, tilesU, tilesV, ids);
    else
        textureU = OvbVector3();
    WriteTriple(target, L"TextureU", textureU);
    std::wstring text;
    // The separator goes in front of every id but the first, so ids 3 and 5 give "3 5" with no
    // stray blanks, the form ReadTileIds splits.
    for (const std::int32_t id : valid ? ids : std::vector<std::int32_t>())
        text += (text.empty() ? L"" : L" ") + std::to_wstring(id);
    DOMElement& tiles = *AddTextChildElement(target, L"DetailTileTexture", text);
    SetAttribute(tiles, L"UNum", std::to_wstring(valid ? tilesU : 0));
    SetAttribute(tiles, L"VNum", std::to_wstring(valid ? tilesV : 0));
}

// The normal is applied as soon as it is met, while loops, edges and texture data are collected
// over all children and set once at the end. This is needed because a plane has one AllPointArray
// child per loop, and because the texture direction and tile layout come from separate children.
void ReadPlaneElementChildren(OvmPrimitiveElementPlane& plane, const DOMElement& element) {
    PlaneData::LoopArray loops;
    PlaneData::ConnectionEdgeArray edgeLoops;
    OvbVector3 textureU;
    int tilesU = 0;
    int tilesV = 0;
    std::vector<std::int32_t> ids;
    for (const DOMElement* child : Children(&element)) {
        if (IsNamed(child, L"Normal")) {
            plane.SetNormal(ReadDirectionAttributes(*child));
        } else if (IsNamed(child, L"TextureU")) {
            textureU = ReadDirectionAttributes(*child);
        } else if (IsNamed(child, L"AllPointArray")) {
            // Empty loops are skipped, and the document order of the rest becomes the loop index;
            // the type attribute plays no part.
            if (PlaneData::Loop loop = ReadPlaneLoopVertices(*child); !loop.empty())
                loops.push_back(std::move(loop));
        } else if (IsNamed(child, L"AllConnectionEdgeArray")) {
            if (PlaneData::ConnectionEdgeList edges = ReadPlaneConnectionEdges(*child); !edges.empty())
                edgeLoops.push_back(std::move(edges));
        } else if (IsNamed(child, L"DetailTileTexture")) {
            ReadAttributeStreamInt(child, L"UNum", tilesU);
            ReadAttributeStreamInt(child, L"VNum", tilesV);
            // Negative counts become 0 before the product is tested; otherwise two of them, such
            // as -5 and -5, would multiply to a plausible 25.
            tilesU = std::max(tilesU, 0);
            tilesV = std::max(tilesV, 0);
            // The plane makes room for every tile, so a layout beyond any real plane is refused.
            if (static_cast<long long>(tilesU) * tilesV > kMaxDetailTiles) {
                // The product is formed in long long because 65536 by 65536 would overflow an int.
                // With a limit of 1048576, a layout of 1024 by 1024 is accepted and one of 1025 by
                // 1024, which is 1049600, is refused.
                LogWarning("a plane's texture layout has too many tiles");
                tilesU = tilesV = 0;
            }
            if (const std::optional<std::wstring> text = OwnText(child)) {
                const std::vector<std::int32_t> more = ReadTileIds(*text);
                // Ids from repeated children are joined in document order, whereas the counts are
                // overwritten by a later child that supplies them.
                ids.insert(ids.end(), more.begin(), more.end());
            }
        }
    }
    // Without any usable loop the plane keeps the outline it had; the edge neighbours follow the
    // same rule independently.
    if (!loops.empty())
        plane.SetAllPointArray(loops);
    if (!edgeLoops.empty())
        plane.SetAllConnectionEdgeArray(edgeLoops);
    // Unlike the loops, this is set unconditionally: an element without texture children replaces
    // the plane's layout with a default direction, zero counts and no ids.
    plane.SetTextureManageInfo(textureU, tilesU, tilesV, ids);
}

// Integers such as plane ids and edge indices also come through here as double, which represents
// every 32-bit integer exactly.
void SetNumberAttribute(DOMElement& element, std::wstring_view name, double value) {
    SetAttribute(element, name, FormatPrecise(value));
}

// Writes nothing for an element without a matching row, and leaves target as it was.
void WriteKindData(const OvmPrimitiveElement& element, DOMElement& target) {
    const Kind* kind = FindKind(element);
    if (!kind)
        return;
    if (kind->steel) {
        WriteFields(kSteelCommon, element, target);
        WriteFields(kind->fields, element, target);
        // The downcast relies on the row's steel flag together with the class check already made
        // in FindKind.
        WriteSectionLoops(static_cast<const Steel&>(element), target);
        return;
    }
    WriteFields(kind->fields, element, target);
}

// Handles a single child; the caller passes the children one at a time. True means that the child
// changed the element, so false leaves the caller free to treat it otherwise.
bool ReadKindData(OvmPrimitiveElement& element, const DOMElement& child) {
    const Kind* kind = FindKind(element);
    if (!kind)
        return false;
    if (!kind->steel)
        return ReadField(kind->fields, element, child);
    return ReadMemberData(static_cast<Steel&>(element), kind->fields, child);
}

} // namespace ovbase::primitivexml
