#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/primitives/OvmPrimitiveElement.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmPrimitiveElementSteel;

/// The planes, pipes, ducts and steel members fitted to a project's point clouds. It owns the groups and elements
/// that it creates. Made by OvmFiles::CreatePrimitiveModel. Call with the project-data lock held.
class OVBASE_API OvmPrimitiveModel {
public:
    enum TargetCAD : std::int32_t {
        TARGET_CAD_STANDARD = 0,
        TARGET_CAD_REVIT = 1,
        TARGET_CAD_ARCHICAD = 2,
        TARGET_CAD_TFAS = 3,
        TARGET_CAD_REBRO = 4,
    };
    enum SystemType : std::int32_t { SYSTEM_PIPE = 0, SYSTEM_PLANE = 1, SYSTEM_STEEL = 2, SYSTEM_DUCT = 3 };

    using ElementType = OvmPrimitiveElement::ElementType;
    using GroupArray = OvmPrimitiveGroup::GroupArray;
    using ElementArray = OvmPrimitiveGroup::ElementArray;
    using SteelArray = std::vector<OvmPrimitiveElementSteel*>;
    using IndexMap = std::map<std::int32_t, int>;
    using OctreeEnumerator = OvuPrimitiveModelOctreeCreator::Octree::NodeDataEnumerator;

    struct EnumerateInfo {
        std::int32_t hiddenGroupNum = 0;    ///< Skipped by a walk, not counting the groups below them.
        std::int32_t writtenElementNum = 0; ///< Kept by the file writers.
        std::int32_t hostCounters[3] = {};
    };

    /// Walks the groups that hold elements, depth first. The tree must not change meanwhile.
    class OVBASE_API LeafPrimitiveGroupEnumerator {
    public:
        LeafPrimitiveGroupEnumerator(const OvmPrimitiveModel* model, bool onlyVisible);
        bool GetNext(OvmPrimitiveGroup*& group);
        const EnumerateInfo& GetEnumerateInfo() const { return m_info; }
        EnumerateInfo& GetEnumerateInfo() { return m_info; }

    private:
        std::vector<std::span<OvmPrimitiveGroup* const>> m_pending; ///< What is left of each open level.
        bool m_onlyVisible;
        EnumerateInfo m_info;
    };

    /// Walks the elements of the tree. `onlyVisible` looks at groups and elements, not at the model's show flag.
    class OVBASE_API PrimitiveElementEnumerator {
    public:
        PrimitiveElementEnumerator(const OvmPrimitiveModel* model, bool onlyVisible);
        bool GetNext(OvmPrimitiveElement*& element);

    private:
        std::span<OvmPrimitiveElement* const> m_pending;
        LeafPrimitiveGroupEnumerator m_groups;
        bool m_onlyVisible;
    };

    OvmPrimitiveModel(const OvmPrimitiveModel&) = delete;
    OvmPrimitiveModel& operator=(const OvmPrimitiveModel&) = delete;

    /// Gives the index in GetPrimitiveGroupArray of a new group that is attached nowhere.
    int CreatePrimitiveGroup();
    const GroupArray& GetPrimitiveGroupArray() const { return m_groups; }
    GroupArray& ModifyPrimitiveGroupArray() { return m_groups; }

    /// The top-level groups.
    void AddChildPrimitiveGroup(OvmPrimitiveGroup* group);
    void RemoveChildPrimitiveGroup(OvmPrimitiveGroup* group);
    const GroupArray& GetChildPrimitiveGroupArray() const { return m_topGroups; }
    GroupArray::const_iterator GetBeginChildPrimitiveGroup() const { return m_topGroups.begin(); }
    GroupArray::const_iterator GetEndChildPrimitiveGroup() const { return m_topGroups.end(); }
    bool IsEmptyPrimitiveGroup() const { return m_topGroups.empty(); }

    /// Gives the index of a new element without group or id; -1 for steel and for unknown codes.
    int CreatePrimitiveElement(ElementType type);
    /// Steel members have an array and ids of their own. -1 for every other code.
    int CreatePrimitiveElementSteel(ElementType type);
    /// Removed elements leave null slots.
    const ElementArray& GetPrimitiveElementArray() const { return m_elements.slots; }
    ElementArray& ModifyPrimitiveElementArray() { return m_elements.slots; }
    const SteelArray& GetPrimitiveElementSteelArray() const { return m_steel.slots; }
    SteelArray& ModifyPrimitiveElementSteelArray() { return m_steel.slots; }

    /// An id that is in use is refused silently.
    void SetElementID(int index, std::int32_t id);
    void SetSteelElementID(int index, std::int32_t id);
    void SetElementID(int index, std::int32_t id, ElementType type);
    const IndexMap& GetMapIdToElementIndex() const { return m_elements.indexById; }
    const IndexMap& GetMapIdToSteelElementIndex() const { return m_steel.indexById; }
    const OvmPrimitiveElementDataMap& GetMapIdToElementData() const { return m_elements.dataById; }
    const OvmPrimitiveElementDataMap& GetMapIdToSteelElementData() const { return m_steel.dataById; }

    /// The other elements keep their indices. The element object stays alive until ClearAll.
    void RemovePrimitiveElement(int index);
    void RemoveAllPrimitiveElement();
    void RemoveAllPrimitiveElementSteel();
    /// The elements stay, without a group.
    void RemoveAllPrimitiveGroup();
    void ClearAll();

    void SetShow(bool show);
    bool IsShow() const { return m_show; }

    void SetTransformMatrix(const OvbMatrix4& matrix);
    OvbMatrix4 GetTransformMatrix() const { return m_transform; }
    bool IsTransformMatrix() const { return m_hasTransform; }
    void SetDirtyTotalMatrix();
    bool IsDirtyTotalMatrix() const { return m_dirtyTotalMatrix; }
    /// The transform followed by the project's matrix.
    const OvbMatrix4& GetTotalMatrix() const;

    /// CalcMMBoxTransformedWithMatrix of all elements; free while nothing has changed.
    virtual bool GetMMBoxTransformedWithMatrix(double box[2][3]) const;
    /// Box of the elements of the tree in model coordinates (mm). False when there is none.
    virtual bool CalcMMBox(double box[2][3], bool onlyVisible) const;
    virtual bool CalcMMBoxTransformedWithMatrix(double box[2][3], bool onlyVisible) const;

    /// Marks or unmarks both octrees.
    void SetDirtyElementOctree(bool dirty);
    void SetDirtyElementOctreeForDetailTexture(bool dirty) { m_tileOctree.dirty = dirty; }
    /// Walks the elements, or the texture tiles of the planes, nearest first. Rebuilds the octree when it is dirty,
    /// which ends the life of earlier enumerators over it.
    OctreeEnumerator GetOctreeEnumerator(const OvbMatrix4& viewMatrix, const std::vector<OvbPlane>& cullingPlanes,
                                         const OvbCoord3& eyePoint, bool approximateArea, bool forDetailTexture) const;

    /// Makes the fittings look up their texture-mode colours again.
    void InvalidateTextureModeDrawingColor() const;
    std::uint32_t GetInvalidateTextureModeDrawingColorTime() const { return m_textureColorTime; }

    void SetName(const std::wstring& name) { m_name = name; }
    std::wstring GetName() const { return m_name; }
    void SetSystemType(SystemType type) { m_systemType = type; }
    SystemType GetSystemType() const { return m_systemType; }
    void SetBodyUniqKey(const std::wstring& key);
    const std::wstring& GetBodyUniqKey() const { return m_bodyUniqKey; }

    void SetTargetCadID(TargetCAD cad) { m_targetCad = cad; }
    TargetCAD GetTargetCadID() const { return m_targetCad; }
    /// The names that project files use; empty for an unknown code.
    static std::wstring GetTargteCadString(TargetCAD cad);
    static bool GetTargteCadStringToID(const std::wstring& name, TargetCAD& cad);

protected:
    explicit OvmPrimitiveModel(OvmFiles* owner);
    virtual ~OvmPrimitiveModel();

private:
    friend class OvmFiles;
    friend class OvmPrimitiveGroup;

    template <class Element>
    struct Store {
        std::vector<Element*> slots;
        IndexMap indexById;
        OvmPrimitiveElementDataMap dataById;
    };
    struct LazyOctree {
        OvuPrimitiveModelOctreeCreator creator;
        bool dirty = true;
    };

    /// The project calls this before it deletes the model.
    void OnDelete();
    void OnChangedElements();
    void RebuildOctree(LazyOctree& octree, bool forDetailTexture) const;

    static OvmPrimitiveElement* NewElement(ElementType type);
    static OvmPrimitiveElementSteel* NewSteelElement(ElementType type);
    template <class Element>
    int Append(Store<Element>& store, Element* element);
    template <class Element>
    static void AssignID(Store<Element>& store, int index, std::int32_t id);
    template <class Element>
    static void DeleteElements(std::vector<Element*>& elements);

    OvmFiles* m_owner;
    GroupArray m_topGroups;
    GroupArray m_groups;
    Store<OvmPrimitiveElement> m_elements;
    Store<OvmPrimitiveElementSteel> m_steel;
    ElementArray m_removedElements;
    mutable LazyOctree m_elementOctree;
    mutable LazyOctree m_tileOctree;
    mutable std::uint32_t m_textureColorTime;
    TargetCAD m_targetCad = TARGET_CAD_STANDARD;
    SystemType m_systemType = SYSTEM_PIPE;
    std::wstring m_name;
    std::wstring m_bodyUniqKey;
    bool m_show = true;
    bool m_hasTransform = false;
    mutable bool m_dirtyTotalMatrix = true;
    mutable bool m_dirtyTransformedBox = true;
    OvbMatrix4 m_transform;
    mutable OvbMatrix4 m_totalMatrix;
    mutable double m_transformedBox[2][3] = {};
};

} // namespace ovbase
