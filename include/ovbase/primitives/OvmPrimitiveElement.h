#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/primitives/OvmPrimitiveElementData.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {

class OvmPrimitiveGroup;
class OvmPrimitiveModel;

/// A fitted element's place in the group tree; its geometry is in the data it embeds. Only a model makes and deletes
/// elements. An element finds its model through its group, so one outside the tree notifies nobody.
class OVBASE_API OvmPrimitiveElement : public OvmGetPrimitiveElementConnectionDataInterface {
public:
    using ElementType = OvmPrimitiveElementData::ElementType;
    using enum OvmPrimitiveElementData::ElementType;

    static bool IsPipingType(ElementType type) { return OvmPrimitiveElementData::IsPipingType(type); }
    static bool IsSteelType(ElementType type) { return OvmPrimitiveElementData::IsSteelType(type); }
    static bool IsDuctType(ElementType type) { return OvmPrimitiveElementData::IsDuctType(type); }

    OvmPrimitiveElement(const OvmPrimitiveElement&) = delete;
    OvmPrimitiveElement& operator=(const OvmPrimitiveElement&) = delete;

    virtual const OvmPrimitiveElementData& GetOvmPrimitiveElementData() const = 0;

    int GetNumElementOfBelongingGroup() const override;
    bool IsShowBelongingGroup() const override;
    bool IsSetGroupColor() const override;
    bool GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const override;
    const OvmPrimitiveElementDataMap& GetMapIDToElementData() const override;
    std::uint32_t GetTextureModeDrawingColorInvalidateTime() const override;
    bool IsAssembledPlanes() const override;
    /// Always false.
    bool GetPipingGroupSize(int& count, float& minSize, float& maxSize) const override;
    void OnChangedPrimitiveElementShape() override;
    void OnChangedPrimitiveElementDetailTextureShape() override;
    void OnChangedPrimitiveElementTextureColor() override;

    std::int32_t GetElementID() const { return GetOvmPrimitiveElementData().GetElementID(); }
    ElementType GetElementType() const { return GetOvmPrimitiveElementData().GetType(); }
    void SetShow(bool show) { GetOvmPrimitiveElementData().SetShow(show); }
    bool IsShow() const { return GetOvmPrimitiveElementData().IsShow(); }
    void SetStandardName(const std::wstring& name) { ModifyOvmPrimitiveElementData().SetStandardName(name); }
    std::wstring GetStandardName() const { return GetOvmPrimitiveElementData().GetStandardName(); }
    void SetUserTextProperty(const std::wstring& text) { ModifyOvmPrimitiveElementData().SetUserTextProperty(text); }
    std::wstring GetUserTextProperty() const { return GetOvmPrimitiveElementData().GetUserTextProperty(); }
    void SetTextureImageID(std::int32_t id) { ModifyOvmPrimitiveElementData().SetTextureImageID(id); }
    std::int32_t GetTextureImageID() const { return GetOvmPrimitiveElementData().GetTextureImageID(); }
    bool CalcMMBox(double box[2][3]) const { return GetOvmPrimitiveElementData().GetRoughMMBox(box); }

    void SetName(const std::wstring& name) { m_name = name; }
    const std::wstring& GetName() const { return m_name; }

    bool IsSetElementColor() const { return m_color.has_value(); }
    void SetElementColor(unsigned char red, unsigned char green, unsigned char blue) { m_color = {red, green, blue}; }
    /// False while no colour is set.
    bool GetElementColor(unsigned char& red, unsigned char& green, unsigned char& blue) const;
    bool GetElementColor(float& red, float& green, float& blue) const;

    /// Of several groups that list the element, the one it was added to last.
    OvmPrimitiveGroup* GetParentPrimitiveGroup() const { return m_parents.empty() ? nullptr : m_parents.back(); }

protected:
    OvmPrimitiveElement();
    ~OvmPrimitiveElement() override;

    virtual OvmPrimitiveElementData& ModifyOvmPrimitiveElementData() = 0;
    void SetElementID(std::int32_t id) { ModifyOvmPrimitiveElementData().SetElementID(id); }
    OvmPrimitiveModel* FindModel() const;

private:
    friend class OvmPrimitiveGroup;
    friend class OvmPrimitiveModel;

    /// Leaves every group that lists it.
    void OnDelete();

    std::vector<OvmPrimitiveGroup*> m_parents; ///< One entry for each slot that holds this element.
    std::wstring m_name;
    std::optional<std::array<unsigned char, 3>> m_color;
};

/// An element that embeds geometry data of the class `Data`.
template <class Data, class Base = OvmPrimitiveElement>
class OVBASE_API OvmPrimitiveElementWithData : public Base {
public:
    const Data& GetOvmPrimitiveElementData() const override { return m_data; }
    Data& ModifyOvmPrimitiveElementData() override { return m_data; }

protected:
    OvmPrimitiveElementWithData() = default;
    ~OvmPrimitiveElementWithData() override = default;

    Data m_data{this};
};

} // namespace ovbase
