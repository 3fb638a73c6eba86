/*
 * Holds the data and the element classes for rolled steel sections. One data class keeps four
 * dimensions and a type code, and a single outline routine picks the shape from the code, so the
 * classes derived from it mostly give those dimensions their own letters. A call on an element
 * goes to its data object, whose setters write the shared dimensions; the outline is computed from
 * them on request. Width and height changes pass through ChangeShape, thickness changes do not.
 */
#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSteel.h"

namespace ovbase {

/// What gives a rolled section its shape.
struct OvmSteelDimensions {
    // The order of the four members matters, because the GetStaticUVLoop functions fill them by
    // position from a brace list. Swapping height and width here would still compile, but a
    // section 200 high and 100 wide would come out 100 high and 200 wide.
    float height = 0;
    float width = 0;
    float web = 0;    ///< Thickness of the parts that run along v: T1.
    float flange = 0; ///< Thickness of the parts that run along u: T2.
};

/// Data of the seven rolled sections, which start with the dimensions of a common catalogue size.
/// Thicknesses do not change the rough box, so their setters notify nobody.
class OVBASE_API OvmPrimitiveElementSteelRolledData : public OvmPrimitiveElementSteelData {
public:
    // The type is stored rather than overridden in each class, since it also selects the outline
    // and the half turn.
    ElementType GetType() const override { return m_type; }
    void SetSectionWidth(float width) override { ChangeShape(m_size.width, width); }
    void SetSectionHeight(float height) override { ChangeShape(m_size.height, height); }
    float GetSectionWidth() const override { return m_size.width; }
    float GetSectionHeight() const override { return m_size.height; }
    double GetSectionArea() const override;
    // Replaces whatever the caller's loops held. The outline is worked out from the current
    // dimensions at each call, so a thickness set a moment ago is already in it.
    void GetUVLoop(UVLoops& loops) const override { loops = CalcOutline(m_type, m_size); }
    void GetUVTriangleFan(UVLoops& fans) const override;
    // The web thickness bounds the width and the flange thickness the height, because the web is
    // measured along u and the flanges along v.
    float GetSectionMinWidth() const override { return CalcMinExtent(m_size.web); }
    float GetSectionMinHeight() const override { return CalcMinExtent(m_size.flange); }
    // True for the T alone: its flange lies on the -v side, which is the upside-down case the base
    // class describes.
    bool IsHalfTurnShape() const override { return m_type == PRIMITIVE_STEEL_T; }

protected:
    // Protected, so a plain rolled section cannot be made without a derived class that names its
    // type.
    OvmPrimitiveElementSteelRolledData(Owner* owner, ElementType type);
    // Static, so that an outline can be had from bare dimensions without a data object. GetUVLoop
    // uses it too, and the same type and dimensions therefore give the same outline either way.
    static UVLoops CalcOutline(ElementType type, const OvmSteelDimensions& size);

    // Protected because the derived classes read it under their own names and write the
    // thicknesses straight into it.
    OvmSteelDimensions m_size;

private:
    float CalcMinExtent(float thickness) const;

    // Has no setter: an object keeps the section type it was constructed with.
    ElementType m_type;
};

/// A section of width B with a web T1 and flanges T2 thick.
template <OvmPrimitiveElementData::ElementType Type>
class OVBASE_API OvmPrimitiveElementSteelFlangedData : public OvmPrimitiveElementSteelRolledData {
public:
    // The template argument supplies the type, so callers pass an owner or nothing. The sections
    // below inherit this constructor with their using declarations.
    explicit OvmPrimitiveElementSteelFlangedData(Owner* owner = nullptr)
        : OvmPrimitiveElementSteelRolledData(owner, Type) {}

    // Takes height before width, as the dimensions are stored: 200, 100, 5.5, 8 means 200 along v,
    // 100 along u, a web of 5.5 and flanges of 8.
    static void GetStaticUVLoop(float height, float width, float t1, float t2, UVLoops& loops) {
        loops = CalcOutline(Type, {height, width, t1, t2});
    }

    float GetB() const { return m_size.width; }
    // Goes through SetSectionWidth instead of writing the member, so that ChangeShape sees the new
    // width.
    void SetB(float value) { SetSectionWidth(value); }
    float GetT1() const { return m_size.web; }
    void SetT1(float value) { m_size.web = value; }
    float GetT2() const { return m_size.flange; }
    void SetT2(float value) { m_size.flange = value; }
};

/// A flanged section whose height is called H.
template <OvmPrimitiveElementData::ElementType Type>
class OVBASE_API OvmPrimitiveElementSteelBeamData : public OvmPrimitiveElementSteelFlangedData<Type> {
public:
    using OvmPrimitiveElementSteelFlangedData<Type>::OvmPrimitiveElementSteelFlangedData;

    // The base class depends on the template parameter, so its members are found only through
    // this->.
    float GetH() const { return this->m_size.height; }
    void SetH(float value) { this->SetSectionHeight(value); }
};

/// Parallel flanges.
class OVBASE_API OvmPrimitiveElementSteelHSectionData
    : public OvmPrimitiveElementSteelBeamData<OvmPrimitiveElement::PRIMITIVE_STEEL_H> {
public:
    using OvmPrimitiveElementSteelBeamData::OvmPrimitiveElementSteelBeamData;
};

/// The flanges taper by 8 degrees; T2 is their thickness half way out.
class OVBASE_API OvmPrimitiveElementSteelISectionData
    : public OvmPrimitiveElementSteelBeamData<OvmPrimitiveElement::PRIMITIVE_STEEL_I> {
public:
    using OvmPrimitiveElementSteelBeamData::OvmPrimitiveElementSteelBeamData;
};

/// The flange lies on the -v side.
class OVBASE_API OvmPrimitiveElementSteelTSectionData
    : public OvmPrimitiveElementSteelBeamData<OvmPrimitiveElement::PRIMITIVE_STEEL_T> {
public:
    using OvmPrimitiveElementSteelBeamData::OvmPrimitiveElementSteelBeamData;
};

/// Opens towards +u. The flanges taper by 5 degrees; T2 is their thickness half way out.
class OVBASE_API OvmPrimitiveElementSteelChannelData
    : public OvmPrimitiveElementSteelBeamData<OvmPrimitiveElement::PRIMITIVE_STEEL_CHANNEL> {
public:
    using OvmPrimitiveElementSteelBeamData::OvmPrimitiveElementSteelBeamData;
};

/// Leg A lies on the -u side, leg B on the -v side.
class OVBASE_API OvmPrimitiveElementSteelAngleData
    : public OvmPrimitiveElementSteelFlangedData<OvmPrimitiveElement::PRIMITIVE_STEEL_ANGLE> {
public:
    using OvmPrimitiveElementSteelFlangedData::OvmPrimitiveElementSteelFlangedData;

    // Leg A runs along v, so its length is the stored height, and T1 is its thickness. Leg B runs
    // along u with length B and thickness T2.
    float GetA() const { return m_size.height; }
    void SetA(float value) { SetSectionHeight(value); }
};

/// W wide and T high.
class OVBASE_API OvmPrimitiveElementSteelFlatData : public OvmPrimitiveElementSteelRolledData {
public:
    explicit OvmPrimitiveElementSteelFlatData(Owner* owner = nullptr)
        : OvmPrimitiveElementSteelRolledData(owner, PRIMITIVE_STEEL_FLAT) {}

    // Thickness comes first, since it is the height: 9, 100 gives a section 9 high and 100 wide.
    // Web and flange are left out of the list and stay 0.
    static void GetStaticUVLoop(float t, float w, UVLoops& loops) { loops = CalcOutline(PRIMITIVE_STEEL_FLAT, {t, w}); }

    float GetW() const { return m_size.width; }
    void SetW(float value) { SetSectionWidth(value); }
    float GetT() const { return m_size.height; }
    void SetT(float value) { SetSectionHeight(value); }
};

/// A high and B wide, with walls T thick.
class OVBASE_API OvmPrimitiveElementSteelSquarePipeData : public OvmPrimitiveElementSteelRolledData {
public:
    explicit OvmPrimitiveElementSteelSquarePipeData(Owner* owner = nullptr)
        : OvmPrimitiveElementSteelRolledData(owner, PRIMITIVE_STEEL_SQUARE_PIPE) {}

    // The one wall thickness fills both web and flange: 100, 50, 5 gives height 100, width 50 and
    // 5 for each wall.
    static void GetStaticUVLoop(float a, float b, float t, UVLoops& loops) {
        loops = CalcOutline(PRIMITIVE_STEEL_SQUARE_PIPE, {a, b, t, t});
    }

    float GetA() const { return m_size.height; }
    void SetA(float value) { SetSectionHeight(value); }
    float GetB() const { return m_size.width; }
    void SetB(float value) { SetSectionWidth(value); }
    // Reading the web is enough while SetT keeps web and flange equal.
    float GetT() const { return m_size.web; }
    // Writes both thicknesses, because the walls along v take theirs from web and those along u
    // from flange.
    void SetT(float value) { m_size.web = m_size.flange = value; }
};

// Passes the flanged dimensions on to the data. Deriving from OvmPrimitiveElementSteel lets code
// that knows only that class set length, directions and cardinal point for these sections too.
template <class Data>
class OVBASE_API OvmPrimitiveElementSteelFlanged : public OvmPrimitiveElementWithData<Data, OvmPrimitiveElementSteel> {
public:
    float GetB() const { return this->m_data.GetB(); }
    void SetB(float value) { this->m_data.SetB(value); }
    float GetT1() const { return this->m_data.GetT1(); }
    void SetT1(float value) { this->m_data.SetT1(value); }
    float GetT2() const { return this->m_data.GetT2(); }
    void SetT2(float value) { this->m_data.SetT2(value); }
};

// Adds H for the sections that have it; the angle calls its height A and so derives from the
// flanged template directly.
template <class Data>
class OVBASE_API OvmPrimitiveElementSteelBeam : public OvmPrimitiveElementSteelFlanged<Data> {
public:
    float GetH() const { return this->m_data.GetH(); }
    void SetH(float value) { this->m_data.SetH(value); }
};

class OVBASE_API OvmPrimitiveElementSteelHSection
    : public OvmPrimitiveElementSteelBeam<OvmPrimitiveElementSteelHSectionData> {

protected:
    // The constructor and destructor are protected, so outside code can neither create nor delete
    // this element; the model can, as a friend. The other elements below follow the same rule.
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelHSection() = default;
    ~OvmPrimitiveElementSteelHSection() override = default;
};

class OVBASE_API OvmPrimitiveElementSteelISection
    : public OvmPrimitiveElementSteelBeam<OvmPrimitiveElementSteelISectionData> {

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelISection() = default;
    ~OvmPrimitiveElementSteelISection() override = default;
};

class OVBASE_API OvmPrimitiveElementSteelTSection
    : public OvmPrimitiveElementSteelBeam<OvmPrimitiveElementSteelTSectionData> {

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelTSection() = default;
    ~OvmPrimitiveElementSteelTSection() override = default;
};

class OVBASE_API OvmPrimitiveElementSteelChannel
    : public OvmPrimitiveElementSteelBeam<OvmPrimitiveElementSteelChannelData> {

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelChannel() = default;
    ~OvmPrimitiveElementSteelChannel() override = default;
};

class OVBASE_API OvmPrimitiveElementSteelAngle
    : public OvmPrimitiveElementSteelFlanged<OvmPrimitiveElementSteelAngleData> {
public:
    float GetA() const { return m_data.GetA(); }
    void SetA(float value) { m_data.SetA(value); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelAngle() = default;
    ~OvmPrimitiveElementSteelAngle() override = default;
};

// Derives from the data wrapper directly, as a flat has no T1 or T2 to offer.
class OVBASE_API OvmPrimitiveElementSteelFlat
    : public OvmPrimitiveElementWithData<OvmPrimitiveElementSteelFlatData, OvmPrimitiveElementSteel> {
public:
    float GetW() const { return m_data.GetW(); }
    void SetW(float value) { m_data.SetW(value); }
    float GetT() const { return m_data.GetT(); }
    void SetT(float value) { m_data.SetT(value); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelFlat() = default;
    ~OvmPrimitiveElementSteelFlat() override = default;
};

class OVBASE_API OvmPrimitiveElementSteelSquarePipe
    : public OvmPrimitiveElementWithData<OvmPrimitiveElementSteelSquarePipeData, OvmPrimitiveElementSteel> {
public:
    float GetA() const { return m_data.GetA(); }
    void SetA(float value) { m_data.SetA(value); }
    float GetB() const { return m_data.GetB(); }
    void SetB(float value) { m_data.SetB(value); }
    float GetT() const { return m_data.GetT(); }
    // One call changes all four walls, since the data stores the value as both web and flange.
    void SetT(float value) { m_data.SetT(value); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelSquarePipe() = default;
    ~OvmPrimitiveElementSteelSquarePipe() override = default;
};

} // namespace ovbase
