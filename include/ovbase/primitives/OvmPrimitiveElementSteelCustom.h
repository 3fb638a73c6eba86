#pragma once

#include "ovbase/primitives/OvmPrimitiveElementSteel.h"

#include <cstddef>
#include <string>

namespace ovbase {

/// A member with any outline. Until it has loops it is a rectangle 200 wide and 150 high, without end caps.
class OVBASE_API OvmPrimitiveElementSteelCustomData : public OvmPrimitiveElementSteelData {
public:
    /// Points of all loops together. Real sections have tens to a few thousand; dividing the worst outline of this
    /// many takes about a tenth of a second. A file's section of more is not read, and one set with more has no caps.
    static constexpr std::size_t kMaxPointNum = 8192;

    using OvmPrimitiveElementSteelData::OvmPrimitiveElementSteelData;

    /// Does nothing: there is no catalogue of named custom sections.
    static void GetStaticUVLoop(const std::wstring& /*name*/, UVLoops& /*loops*/) {}

    ElementType GetType() const override { return PRIMITIVE_STEEL_CUSTOM; }
    /// Both replace the loops with a rectangle.
    void SetSectionWidth(float width) override;
    void SetSectionHeight(float height) override;
    float GetSectionWidth() const override { return GetB(); }
    float GetSectionHeight() const override { return GetH(); }
    /// A hole subtracts when it winds against the outline.
    double GetSectionArea() const override;
    void GetUVLoop(UVLoops& loops) const override;
    /// None, with a log entry once, when the loops cannot be divided: they cross or touch, have no area or are too
    /// many points.
    void GetUVTriangleFan(UVLoops& fans) const override;
    float GetSectionMinWidth() const override { return 0; }
    float GetSectionMinHeight() const override { return 0; }

    /// Keeps the cached fans; call InvalidateUVTriangleFan after editing.
    void SetUVLoop(const UVLoops& loops);
    /// Empty when none were set.
    const UVLoops& GetOriginalUVLoop() const { return m_loops; }
    void InvalidateUVTriangleFan() const {
        m_fans.clear();
        m_undividable = false;
    }
    /// A positive area stands in for the computed one until the loops change.
    void SetSectionArea(double area) const { m_area = area; }

    /// The extents along v and u.
    float GetH() const;
    float GetB() const;

protected:
    void SetDefaultUVLoop();

private:
    UVLoops MakeRectangle() const;

    UVLoops m_loops;
    mutable UVLoops m_fans;
    /// The loops gave no fans, so asking again would only repeat the work.
    mutable bool m_undividable = false;
    /// These three are derived on demand while they are not positive.
    mutable double m_area = 0;
    mutable float m_height = 0;
    mutable float m_width = 0;
};

class OVBASE_API OvmPrimitiveElementSteelCustom
    : public OvmPrimitiveElementWithData<OvmPrimitiveElementSteelCustomData, OvmPrimitiveElementSteel> {
public:
    float GetH() const { return m_data.GetH(); }
    float GetB() const { return m_data.GetB(); }
    void SetUVLoop(const UVLoops& loops) { m_data.SetUVLoop(loops); }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementSteelCustom() = default;
    ~OvmPrimitiveElementSteelCustom() override = default;
};

} // namespace ovbase
