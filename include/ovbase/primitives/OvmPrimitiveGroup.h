#pragma once

#include "ovbase/foundation/Export.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmPrimitiveElement;
class OvmPrimitiveModel;

/// A node of a primitive model's tree. It lists either groups or elements, never both, and owns neither.
/// Made by OvmPrimitiveModel::CreatePrimitiveGroup. Call with the project-data lock held.
class OVBASE_API OvmPrimitiveGroup {
public:
    using GroupArray = std::vector<OvmPrimitiveGroup*>;
    using ElementArray = std::vector<OvmPrimitiveElement*>;

    OvmPrimitiveGroup(const OvmPrimitiveGroup&) = delete;
    OvmPrimitiveGroup& operator=(const OvmPrimitiveGroup&) = delete;

    /// Ignored while this group holds elements, and for a group that would become its own ancestor.
    void AddChildPrimitiveGroup(OvmPrimitiveGroup* group);
    /// Removes the first occurrence.
    void RemoveChildPrimitiveGroup(OvmPrimitiveGroup* group);
    const GroupArray& GetChildPrimitiveGroupArray() const { return m_groups; }
    GroupArray::const_iterator GetBeginChildPrimitiveGroup() const { return m_groups.begin(); }
    GroupArray::const_iterator GetEndChildPrimitiveGroup() const { return m_groups.end(); }
    int GetNumChildPrimitiveGroup() const { return static_cast<int>(m_groups.size()); }
    bool IsEmptyChildPrimitiveGroup() const { return m_groups.empty(); }

    /// Ignored while this group holds groups.
    void AddChildPrimitiveElement(OvmPrimitiveElement* element);
    /// Removes the first occurrence.
    void RemoveChildPrimitiveElement(OvmPrimitiveElement* element);
    const ElementArray& GetChildPrimitiveElementArray() const { return m_elements; }
    ElementArray::const_iterator GetBeginChildPrimitiveElement() const { return m_elements.begin(); }
    ElementArray::const_iterator GetEndChildPrimitiveElement() const { return m_elements.end(); }
    int GetNumChildPrimitiveElement() const { return static_cast<int>(m_elements.size()); }
    bool IsEmptyChildPrimitiveElement() const { return m_elements.empty(); }

    /// Set for a top-level group only.
    OvmPrimitiveModel* GetParentPrimitiveModel() const {
        return m_parentModels.empty() ? nullptr : m_parentModels.back();
    }
    bool IsSetParentPrimitiveModel() const { return !m_parentModels.empty(); }
    /// Of several groups that list this one, the one it was added to last.
    OvmPrimitiveGroup* GetParentPrimitiveGroup() const { return m_parents.empty() ? nullptr : m_parents.back(); }
    bool IsSetParentPrimitiveGroup() const { return !m_parents.empty(); }
    /// The model at the top of the parent chain, or null.
    OvmPrimitiveModel* GetBelongingPrimitiveModel() const;

    void SetVisible(bool visible);
    bool IsVisible() const { return m_visible; }
    /// Neither this group, nor one above it, nor their model is hidden.
    bool IsVisibleBelongingGroup() const;

    bool IsSetGroupColor() const { return m_color.has_value(); }
    void SetGroupColor(unsigned char red, unsigned char green, unsigned char blue) { m_color = {red, green, blue}; }
    /// Always true: a group without a colour derives one from its id.
    bool GetGroupColor(unsigned char& red, unsigned char& green, unsigned char& blue) const;
    bool GetGroupColor(float& red, float& green, float& blue) const;

    void SetGroupID(std::int32_t id) { m_id = id; }
    std::int32_t GetGroupID() const { return m_id; }
    void SetName(const std::wstring& name) { m_name = name; }
    const std::wstring& GetName() const { return m_name; }
    void SetAssembledPlanes(bool assembled) { m_assembledPlanes = assembled; }
    bool IsAssembledPlanes() const { return m_assembledPlanes; }
    void SetAutoExtracted(bool extracted) { m_autoExtracted = extracted; }
    bool IsAutoExtracted() const { return m_autoExtracted; }
    void SetPlaneAreaRangeMin(float area) { m_planeAreaRangeMin = area; }
    float GetPlaneAreaRangeMin() const { return m_planeAreaRangeMin; }
    void SetPlaneAreaRangeMax(float area) { m_planeAreaRangeMax = area; }
    float GetPlaneAreaRangeMax() const { return m_planeAreaRangeMax; }

    /// Union of the rough boxes of the elements below, in model coordinates. False when there is none.
    virtual bool CalcMMBox(double box[2][3], bool onlyVisible) const;

protected:
    explicit OvmPrimitiveGroup(OvmFiles* owner);
    virtual ~OvmPrimitiveGroup();

private:
    friend class OvmPrimitiveElement;
    friend class OvmPrimitiveModel;

    /// Leaves every list that holds it and lets go of its children.
    void OnDelete();
    void OnChangedChildren() const;
    bool IsAtOrBelow(const OvmPrimitiveGroup* ancestor) const;

    OvmFiles* m_owner;
    std::vector<OvmPrimitiveModel*> m_parentModels; ///< One entry for each top-level slot that holds this group.
    GroupArray m_parents;                           ///< One entry for each child slot that holds this group.
    GroupArray m_groups;
    ElementArray m_elements;
    std::int32_t m_id = -1;
    bool m_visible = true;
    bool m_assembledPlanes = false;
    bool m_autoExtracted = true;
    float m_planeAreaRangeMin = -1.0F;
    float m_planeAreaRangeMax = -1.0F;
    std::wstring m_name;
    std::optional<std::array<unsigned char, 3>> m_color;
};

} // namespace ovbase
