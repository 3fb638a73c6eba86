/*
 * Reads and writes primitive models as XML, in one kind of list each for piping, steel members,
 * planes and ducts. A list holds entries with the elements of one group, and a "Structure" with
 * the model and its tree of groups; the entries refer to these by model number and group id.
 * Reading builds the structure first and then hangs the elements onto its groups. Writing goes the
 * other way, and collects the groups that the structure needs while it writes the entries. A
 * Family describes what differs between the lists, so ReadList and WriteList serve them all.
 */
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementSteel.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/Text.h"
#include "projectfile/PrimitiveXmlKinds.h"
#include "projectfile/ProjectFileEdit.h"
#include "projectfile/ProjectSections.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <map>
#include <set>

namespace ovbase {
namespace {

using namespace projectxml;
using primitivexml::SetNumberAttribute;
using Model = OvmPrimitiveModel;
using Group = OvmPrimitiveGroup;
using Element = OvmPrimitiveElement;
using Options = OvuProjectFile::WriteXmlOptionInfo;

/// What tells the four lists apart.
struct Family {
    // Tag names from the outside in: the list, the entry for one group, the container inside the
    // entry, and a single element.
    const wchar_t* list;
    const wchar_t* entry;
    const wchar_t* elements;
    const wchar_t* element;
    Model::SystemType system;
    // Pointers to members of the options, so that shared code can test the flag of its own list
    // with `options.*family.write`.
    bool Options::*write;
    bool Options::*color;
    // The range includes both ends. The writer leaves out elements of other types; the reader
    // creates them but skips the data special to their kind.
    Element::ElementType firstType;
    Element::ElementType lastType;
    /// Steel members have a factory and ids of their own.
    bool steel = false;
    /// Whether the group entry carries the group's name.
    bool entryName = true;
    /// Planes ignore an element's colour when they are read.
    bool readColor = true;
};

constexpr Family kPipingFamily = {L"Pipings",
                                  L"Piping",
                                  L"Elements",
                                  L"Element",
                                  Model::SYSTEM_PIPE,
                                  &Options::writePiping,
                                  &Options::writePipingColor,
                                  Element::PRIMITIVE_CYLINDER,
                                  Element::PRIMITIVE_VALVE};
// "Members" names both the list and the container inside an entry, so the level decides which is
// meant. The two flags at the end say that these are steel members and that entries carry no group
// name.
constexpr Family kMemberFamily = {L"Members",
                                  L"MemberGroup",
                                  L"Members",
                                  L"Member",
                                  Model::SYSTEM_STEEL,
                                  &Options::writeMember,
                                  &Options::writeMemberColor,
                                  Element::PRIMITIVE_STEEL_CUSTOM,
                                  static_cast<Element::ElementType>(17),
                                  true,
                                  false};
// There is a single element type, so the range begins and ends with it. The flags at the end say:
// not steel, entries named, element colours not read.
constexpr Family kPlaneFamily = {L"Planes",
                                 L"PlaneGroup",
                                 L"Elements",
                                 L"Element",
                                 Model::SYSTEM_PLANE,
                                 &Options::writePlane,
                                 &Options::writePlaneColor,
                                 Element::PRIMITIVE_PLANE,
                                 Element::PRIMITIVE_PLANE,
                                 false,
                                 true,
                                 false};
constexpr Family kDuctFamily = {L"Ducts",
                                L"Duct",
                                L"Elements",
                                L"Element",
                                Model::SYSTEM_DUCT,
                                &Options::writeDuct,
                                &Options::writeDuctColor,
                                Element::PRIMITIVE_DUCT_STRAIGHT,
                                Element::PRIMITIVE_DUCT_CONNECTION};

/// More groups in one list than this and its elements are not placed.
constexpr std::size_t kMaxListGroups = 10'000'000;

/// Narrow text is UTF-8 here, so a name comes back whole.
std::wstring ThroughNarrowText(const std::wstring& text) {
    return OrvaneBaseEnv::ConvertStringAcpIntoUCS2(OrvaneBaseEnv::ConvertStringUCS2IntoString(text));
}

// ---- reading -------------------------------------------------------------------------------------------------

using ModelTable = std::map<int, Model*>;
using GroupTable = std::map<std::pair<int, int>, Group*>;

/// The groups of one "PrimitiveModel", walked without recursion, so that no nesting can exhaust the stack. A group
/// enters the model's table after its descendants; of equal ids the first to enter wins.
std::map<int, Group*> ReadPrimitiveGroupTree(const DOMElement& modelElement, Model& model) {
    std::map<int, Group*> byId;
    // An item is seen twice. The first time its group is created and its children go on top of it;
    // when it is on top again, they are done, and it is entered in the table and popped. `created`
    // tells the two visits apart.
    struct Pending {
        const DOMElement* element;
        Group* parent;
        Group* created = nullptr;
    };
    std::vector<Pending> stack;
    const auto pushChildren = [&stack](const DOMElement& element, Group* parent) {
        const std::vector<DOMElement*> children = Children(&element, L"PrimitiveGroup");
        // Pushed in reverse, so the first child ends up on top and groups are created in document
        // order.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, parent});
    };
    pushChildren(modelElement, nullptr);
    while (!stack.empty()) {
        Pending& top = stack.back();
        if (top.created) {
            // If a parent and its child both have id 5, the child is entered first and keeps the
            // id. A missing id becomes -1, which ReadList does not look up.
            byId.emplace(AttributeInt(top.element, L"group_id", -1), top.created);
            stack.pop_back();
            continue;
        }
        const DOMElement& element = *top.element;
        // The create call returns an index into the model's own array, which is where the group is
        // fetched from.
        Group& group = *model.GetPrimitiveGroupArray()[static_cast<std::size_t>(model.CreatePrimitiveGroup())];
        group.SetGroupID(AttributeInt(&element, L"group_id", -1));
        bool visible = true;
        ReadAttributeBool(&element, L"visible", visible);
        group.SetVisible(visible);
        group.SetName(Attribute(&element, L"name").value_or(L""));
        // A colour counts only when its three parts are present, so that a group without one is
        // not given black. Parts are cut to their low byte: 300 becomes 44.
        if (Attribute(&element, L"ColorR") && Attribute(&element, L"ColorG") && Attribute(&element, L"ColorB")) {
            group.SetGroupColor(static_cast<unsigned char>(AttributeInt(&element, L"ColorR", 0) & 0xFF),
                                static_cast<unsigned char>(AttributeInt(&element, L"ColorG", 0) & 0xFF),
                                static_cast<unsigned char>(AttributeInt(&element, L"ColorB", 0) & 0xFF));
        }
        bool assembled = false;
        bool extracted = false;
        ReadAttributeBool(&element, L"IsAssembledPlanes", assembled);
        ReadAttributeBool(&element, L"IsAutoExtracted", extracted);
        group.SetAssembledPlanes(assembled);
        group.SetAutoExtracted(extracted);
        // These stay at -1 when the attributes are absent.
        float minArea = -1.0f;
        float maxArea = -1.0f;
        ReadAttributeFloat(&element, L"PlaneAreaRangeMin", minArea);
        ReadAttributeFloat(&element, L"PlaneAreaRangeMax", maxArea);
        group.SetPlaneAreaRangeMin(minArea);
        group.SetPlaneAreaRangeMax(maxArea);
        if (top.parent)
            top.parent->AddChildPrimitiveGroup(&group);
        // This must come before the children are pushed: growing the stack can move its items, and
        // `top` would then refer to freed memory.
        top.created = &group;
        pushChildren(element, &group);
    }
    return byId;
}

void ReadPrimitiveStructure(const DOMElement& list, OvmFiles& files, ModelTable& models, GroupTable& groups,
                            int targetCad) {
    for (const DOMElement* structure : Children(&list, L"Structure")) {
        for (const DOMElement* element : Children(structure, L"PrimitiveModel")) {
            // The number is valid within this list alone: it ties the entries to the models and is
            // not stored in the model.
            const int modelId = AttributeInt(element, L"model_id", -1);
            Model& model = *files.GetPrimitiveModelArray()[static_cast<std::size_t>(files.CreatePrimitiveModel())];
            model.SetTargetCadID(static_cast<Model::TargetCAD>(targetCad));
            model.SetName(Attribute(element, L"name").value_or(L""));
            model.SetSystemType(static_cast<Model::SystemType>(AttributeInt(element, L"system_type", -1)));
            std::wstring key;
            ReadChildText(element, L"uuid", key);
            model.SetBodyUniqKey(key);
            OvbMatrix4 transform;
            // A model without a readable matrix keeps the one it was created with.
            if (ReadChildMatrix(element, L"transform_matrix", transform))
                model.SetTransformMatrix(transform);
            // If a number appears twice, both models are created, but entries with that number go
            // to the first.
            models.emplace(modelId, &model);
            // Parents are linked by now, so a group without one is at the top and goes directly
            // under the model. The map hands the groups over in ascending order of id.
            for (const auto& [groupId, group] : ReadPrimitiveGroupTree(*element, model)) {
                if (!group->IsSetParentPrimitiveGroup())
                    model.AddChildPrimitiveGroup(group);
                groups.emplace(std::make_pair(modelId, groupId), group);
            }
        }
    }
}

/// One "Element" or "Member": its envelope, then its kind's children. -1 when the factory makes no such element.
int ReadElement(const DOMElement& element, Model& model, const Family& family) {
    // The type has to be known before anything else, because it decides what the factory creates.
    // Without an "ElementType" the factory is asked for type 0.
    int type = 0;
    ReadChildInt(&element, L"ElementType", type);
    const auto elementType = static_cast<Element::ElementType>(type);
    const int index =
        family.steel ? model.CreatePrimitiveElementSteel(elementType) : model.CreatePrimitiveElement(elementType);
    if (index < 0)
        return -1;
    // Steel members live in an array of their own, so the index means nothing without knowing
    // which array it belongs to. The cast gives both branches the same type.
    Element& created =
        family.steel ? static_cast<Element&>(*model.GetPrimitiveElementSteelArray()[static_cast<std::size_t>(index)])
                     : *model.GetPrimitiveElementArray()[static_cast<std::size_t>(index)];
    created.SetName(Attribute(&element, L"name").value_or(L""));
    created.SetStandardName(Attribute(&element, L"standardname").value_or(L""));
    created.SetUserTextProperty(Attribute(&element, L"UserTextProperty").value_or(L""));
    int texture = -1;
    ReadAttributeStreamInt(&element, L"texture", texture);
    created.SetTextureImageID(texture);
    // An element whose type belongs to another list still gets its name, id and colour, but its
    // remaining children are ignored.
    const bool ownFamily = type >= family.firstType && type <= family.lastType;
    for (const DOMElement* child : Children(&element)) {
        if (IsNamed(child, L"ElementID")) {
            int id = -1;
            if (ReadOwnInt(child, id)) {
                if (family.steel)
                    model.SetSteelElementID(index, id);
                else
                    model.SetElementID(index, id);
            }
        } else if (IsNamed(child, L"DisplayColor")) {
            // The test is inside the branch, so a colour that is not wanted is passed over here
            // and does not reach ReadKindData.
            if (family.readColor) {
                const auto byte = [child](const wchar_t* name) {
                    return static_cast<unsigned char>(AttributeInt(child, name, 0) & 0xFF);
                };
                created.SetElementColor(byte(L"R"), byte(L"G"), byte(L"B"));
            }
        } else if (ownFamily) {
            primitivexml::ReadKindData(created, *child);
        }
    }
    // A plane also reads from the whole element, once its children have been walked one at a time.
    if (auto* plane = dynamic_cast<OvmPrimitiveElementPlane*>(&created); plane && ownFamily)
        primitivexml::ReadPlaneElementChildren(*plane, element);
    return index;
}

/// The elements of one group entry; the indices of those made go into the set.
bool ReadElements(const DOMElement& elements, Model& model, const Family& family, std::set<int>& indices) {
    for (const DOMElement* element : Children(&elements, family.element)) {
        // Elements that the factory refuses are passed over, and the rest of the entry is still
        // read.
        if (const int index = ReadElement(*element, model, family); index >= 0)
            indices.insert(index);
    }
    return true;
}

// This function and the three after it each fix the family, so that they fit the ElementsReader
// pointer which ReadList takes.
bool ReadPipingElements(const DOMElement& elements, Model& model, std::set<int>& indices) {
    return ReadElements(elements, model, kPipingFamily, indices);
}

bool ReadMembers(const DOMElement& members, Model& model, std::set<int>& indices) {
    return ReadElements(members, model, kMemberFamily, indices);
}

bool ReadPlaneElements(const DOMElement& elements, Model& model, std::set<int>& indices) {
    return ReadElements(elements, model, kPlaneFamily, indices);
}

bool ReadDuctElements(const DOMElement& elements, Model& model, std::set<int>& indices) {
    return ReadElements(elements, model, kDuctFamily, indices);
}

using ElementsReader = bool (*)(const DOMElement& elements, Model& model, std::set<int>& indices);

void ReadList(const DOMElement& list, OvmFiles& files, int targetCad, const Family& family,
              ElementsReader readElements) {
    ModelTable models;
    GroupTable groups;
    // This has to come first, wherever the "Structure" stands in the list: the entries below are
    // resolved through the two tables it fills.
    ReadPrimitiveStructure(list, files, models, groups, targetCad);
    OvbMatrix4 listMatrix;
    // Only a plane list can have a matrix of its own. It then replaces the matrix from the
    // structure in each model that an entry names.
    const bool hasListMatrix = family.system == Model::SYSTEM_PLANE && ReadChildMatrix(&list, L"Matrix", listMatrix);
    // The models and groups made so far stay; only the entries are left unread.
    if (groups.size() > kMaxListGroups)
        return;
    for (const DOMElement* entry : Children(&list, family.entry)) {
        int modelId = -1;
        if (!ReadChildInt(entry, L"PrimitiveModelID", modelId))
            continue;
        const auto found = models.find(modelId);
        if (found == models.end())
            continue;
        Model& model = *found->second;
        if (hasListMatrix)
            model.SetTransformMatrix(listMatrix);
        int groupId = -1;
        // The group is looked up under this number, which starts as the model found above. In a
        // member list, the "PrimitiveModelID" children set it as they are walked, so the last one
        // read counts. The elements are still created in the model found above.
        int lookupModelId = modelId;
        std::set<int> indices;
        for (const DOMElement* child : Children(entry)) {
            if (IsNamed(child, L"PrimitiveGroupID")) {
                ReadOwnInt(child, groupId);
            } else if (family.steel && IsNamed(child, L"PrimitiveModelID")) {
                ReadOwnInt(child, lookupModelId);
            } else if (IsNamed(child, family.elements)) {
                // The elements are created at once, before it is known whether the group exists.
                // If the entry is given up below, they remain in the model without a group.
                readElements(*child, model, indices);
            }
        }
        if (lookupModelId < 0 || groupId < 0 || indices.empty())
            continue;
        const auto group = groups.find({lookupModelId, groupId});
        if (group == groups.end())
            continue;
        // The set gives ascending indices, so the elements join the group in the order of the
        // model's array.
        for (const int index : indices) {
            Element* element = family.steel ? model.GetPrimitiveElementSteelArray()[static_cast<std::size_t>(index)]
                                            : model.GetPrimitiveElementArray()[static_cast<std::size_t>(index)];
            group->second->AddChildPrimitiveElement(element);
        }
    }
}

// This reader and its three siblings fix the family and give the signature that ListKind expects.
// They return true even when entries were skipped.
bool ReadPipingList(const DOMElement& list, OvmFiles& files, int targetCad) {
    ReadList(list, files, targetCad, kPipingFamily, ReadPipingElements);
    return true;
}

bool ReadMemberList(const DOMElement& list, OvmFiles& files, int targetCad) {
    ReadList(list, files, targetCad, kMemberFamily, ReadMembers);
    return true;
}

bool ReadPlaneList(const DOMElement& list, OvmFiles& files, int targetCad) {
    ReadList(list, files, targetCad, kPlaneFamily, ReadPlaneElements);
    return true;
}

bool ReadDuctList(const DOMElement& list, OvmFiles& files, int targetCad) {
    ReadList(list, files, targetCad, kDuctFamily, ReadDuctElements);
    return true;
}

// ---- writing -------------------------------------------------------------------------------------------------

/// Groups by identity, in the order of their ids; equal ids keep the order in which they were met.
struct GroupOrder {
    bool operator()(const std::pair<int, const Group*>& a, const std::pair<int, const Group*>& b) const {
        return a.first < b.first;
    }
};
using GroupSet = std::multiset<std::pair<int, const Group*>, GroupOrder>;

struct GroupTree {
    GroupSet top;
    std::map<const Group*, GroupSet> children;
    /// A group has one parent, so it belongs to one set: once placed, it and its ancestors are in the tree.
    std::set<const Group*> placed;

    void CollectGroupAncestors(const Group& group) {
        // Climbs from the group to its topmost ancestor, entering each step below its parent. For
        // A over B over C, C goes under B, B under A, and A to the top. If D, also under B, comes
        // next, D is added and the climb stops at B, which is already placed.
        const Group* below = &group;
        for (const Group* parent = group.GetParentPrimitiveGroup(); parent;
             parent = parent->GetParentPrimitiveGroup()) {
            if (!placed.insert(below).second)
                return;
            children[parent].emplace(below->GetGroupID(), below);
            below = parent;
        }
        // The climb ended at a group without a parent. It may have been placed by an earlier
        // climb, and must not be entered at the top twice.
        if (placed.insert(below).second)
            top.emplace(below->GetGroupID(), below);
    }
};

void WritePrimitiveGroupTree(const GroupTree& tree, const GroupSet& groups, DOMElement& parent,
                             Model::SystemType system, bool withColor) {
    for (const auto& [id, group] : groups) {
        DOMElement& element = *AppendElement(parent, L"PrimitiveGroup");
        SetAttribute(element, L"group_id", std::to_wstring(id));
        SetAttribute(element, L"visible", group->IsVisible() ? L"yes" : L"no");
        if (!group->GetName().empty())
            SetAttribute(element, L"name", group->GetName());
        // A group without elements of its own, such as one that just holds other groups, is
        // written with its id, visibility and name alone.
        if (!group->IsEmptyChildPrimitiveElement()) {
            // A group without a colour of its own shows one derived from its id, which must not become its own.
            unsigned char rgb[3];
            // The order matters: the colour is fetched last, and `rgb` is used only when that call
            // has filled it.
            if (withColor && group->IsSetGroupColor() && group->GetGroupColor(rgb[0], rgb[1], rgb[2])) {
                SetAttribute(element, L"ColorR", std::to_wstring(rgb[0]));
                SetAttribute(element, L"ColorG", std::to_wstring(rgb[1]));
                SetAttribute(element, L"ColorB", std::to_wstring(rgb[2]));
            }
            // The reader looks for these attributes in every kind of list and falls back to its
            // defaults where they are missing.
            if (system == Model::SYSTEM_PLANE) {
                SetAttribute(element, L"IsAssembledPlanes", group->IsAssembledPlanes() ? L"yes" : L"no");
                SetAttribute(element, L"IsAutoExtracted", group->IsAutoExtracted() ? L"yes" : L"no");
                SetAttribute(element, L"PlaneAreaRangeMin", FormatShort(group->GetPlaneAreaRangeMin()));
                SetAttribute(element, L"PlaneAreaRangeMax", FormatShort(group->GetPlaneAreaRangeMax()));
            }
        }
        // A lookup without insertion, as the tree is constant here. The nesting of the XML follows
        // that of the groups, one level of recursion for each.
        if (const auto found = tree.children.find(group); found != tree.children.end())
            WritePrimitiveGroupTree(tree, found->second, element, system, withColor);
    }
}

void WriteTransformMatrix(DOMElement& parent, const OvbMatrix4& matrix) {
    std::string text;
    // Sixteen numbers with single spaces between them. Twenty digits are more than the 17 that a
    // double needs to come back unchanged; 0.1 is written as 0.10000000000000000555.
    for (int i = 0; i < 16; ++i)
        text += (i ? " " : "") + fmt::sprintf("%.20g", matrix.Data()[i]);
    AddTextChildElement(parent, L"transform_matrix", platform::ToWide(text));
}

void WriteElement(const Element& element, DOMElement& list, const Family& family, bool withColor) {
    DOMElement& target = *AppendElement(list, family.element);
    // The names here must match those in ReadElement, which is the other half of this format.
    SetAttribute(target, L"name", element.GetName());
    SetAttribute(target, L"standardname", element.GetStandardName());
    SetAttribute(target, L"UserTextProperty", element.GetUserTextProperty());
    SetAttribute(target, L"texture", std::to_wstring(element.GetTextureImageID()));
    AppendInt(target, L"ElementType", element.GetElementType());
    AppendInt(target, L"ElementID", element.GetElementID());
    unsigned char rgb[3];
    // An element that reports no colour gets no "DisplayColor", so reading it back does not give
    // it one.
    if (withColor && element.GetElementColor(rgb[0], rgb[1], rgb[2])) {
        DOMElement& color = *AppendElement(target, L"DisplayColor");
        SetNumberAttribute(color, L"R", rgb[0]);
        SetNumberAttribute(color, L"G", rgb[1]);
        SetNumberAttribute(color, L"B", rgb[2]);
    }
    // Planes have a writer of their own, just as ReadElement gives them a second reader.
    if (const auto* plane = dynamic_cast<const OvmPrimitiveElementPlane*>(&element))
        primitivexml::WritePlaneData(*plane, target);
    else
        primitivexml::WriteKindData(element, target);
}

bool AcceptsGroup(const Group& group, const Family& family, const Options& options) {
    // Piping and ducts have separate switches but share the one target id. Steel groups pass
    // without a test, and a plane group is held back only if it was extracted automatically and
    // the options do not ask for such groups.
    if (family.system == Model::SYSTEM_PIPE && options.pipingTargetGroupOnly)
        return group.GetGroupID() == options.targetGroupID;
    if (family.system == Model::SYSTEM_DUCT && options.ductTargetGroupOnly)
        return group.GetGroupID() == options.targetGroupID;
    if (family.system == Model::SYSTEM_PLANE && group.IsAutoExtracted())
        return options.writeAutoExtractedPlaneGroup;
    return true;
}

/// One warning for elements that a file loses: how many, of which model, left out of what, and why.
void WarnOfLeftOut(const Model& model, int leftOut, const std::string& where, const std::string& why) {
    LogWarning(fmt::format("{} element{} of the model \"{}\" {} left out of {}: {}", leftOut, leftOut == 1 ? "" : "s",
                           platform::ToUtf8(model.GetName()), leftOut == 1 ? "is" : "are", where, why));
}

/// The list holds only elements that a group of the model holds, and only of its own kinds. What else the model
/// has is lost to whoever reads the list back, so it is told, unless the options left its groups out.
void WarnOfElementsLeftOut(const Model& model, const Family& family, const std::set<const Element*>& accounted,
                           int otherKinds) {
    int outsideGroups = 0;
    // The arrays have different element types, hence the generic parameter. An empty slot is no
    // loss and is not counted.
    const auto count = [&](const auto& elements) {
        for (const Element* element : elements)
            outsideGroups += element && !accounted.contains(element);
    };
    // Both arrays are searched whatever the list, so a steel member in a piping model that no
    // group holds is reported as well.
    count(model.GetPrimitiveElementArray());
    count(model.GetPrimitiveElementSteelArray());
    if (outsideGroups == 0 && otherKinds == 0)
        return;
    // With 3 and 2 elements this reads "3 in no group that the model holds, 2 of a kind that the
    // list does not hold", and the warning gives 5 as the total.
    std::string why;
    if (outsideGroups > 0)
        why = fmt::format("{} in no group that the model holds", outsideGroups);
    if (otherKinds > 0)
        why += fmt::format("{}{} of a kind that the list does not hold", why.empty() ? "" : ", ", otherKinds);
    WarnOfLeftOut(model, outsideGroups + otherKinds, fmt::format("its \"{}\" list", platform::ToUtf8(family.list)),
                  why);
}

void WriteList(const Model& model, DOMElement& list, int modelNumber, const Family& family, const Options& options,
               Model::EnumerateInfo& info) {
    const bool withColor = options.*family.color;
    GroupTree tree;
    // The elements written, or left out with their groups because the options asked for that.
    std::set<const Element*> accounted;
    int otherKinds = 0;
    Model::LeafPrimitiveGroupEnumerator groups(&model, false);
    for (Group* group = nullptr; groups.GetNext(group);) {
        // The elements of a refused group are noted as accounted for, since leaving them out was
        // asked for and needs no warning. The group itself is missing from the structure too,
        // unless a group below it is written.
        if (!AcceptsGroup(*group, family, options)) {
            const Group::ElementArray& held = group->GetChildPrimitiveElementArray();
            accounted.insert(held.begin(), held.end());
            continue;
        }
        DOMElement& entry = *AppendElement(list, family.entry);
        const std::wstring name = ThroughNarrowText(group->GetName());
        if (family.entryName && !name.empty())
            SetAttribute(entry, L"name", name);
        // Done for each group that gets an entry, even an empty one, so that the id written below
        // can be found in the structure.
        tree.CollectGroupAncestors(*group);
        AppendInt(entry, L"PrimitiveModelID", modelNumber);
        AppendInt(entry, L"PrimitiveGroupID", group->GetGroupID());
        DOMElement& elements = *AppendElement(entry, family.elements);
        for (const Element* element : group->GetChildPrimitiveElementArray()) {
            const int type = element ? element->GetElementType() : 0;
            // Noted before the type is checked, so an element of another kind is counted once, in
            // `otherKinds`, and not again as being outside the groups.
            accounted.insert(element);
            if (type < family.firstType || type > family.lastType) {
                otherKinds += element != nullptr;
                continue;
            }
            WriteElement(*element, elements, family, withColor);
            // The caller's count is added to and not reset, so one `info` can run over several
            // models.
            ++info.writtenElementNum;
        }
    }
    // This has to wait for the end of the loop, when each group has noted its elements.
    WarnOfElementsLeftOut(model, family, accounted, otherKinds);
    // The structure comes after the entries because the tree of groups is complete only now.
    // ReadList searches for it by name, so its place does not matter to the reader.
    DOMElement& modelElement = *AppendElement(*AppendElement(list, L"Structure"), L"PrimitiveModel");
    // This is the same number that the entries carry as "PrimitiveModelID"; the two must agree for
    // the list to be read back.
    SetAttribute(modelElement, L"model_id", std::to_wstring(modelNumber));
    if (const std::wstring name = ThroughNarrowText(model.GetName()); !name.empty())
        SetAttribute(modelElement, L"name", name);
    SetAttribute(modelElement, L"system_type", std::to_wstring(model.GetSystemType()));
    AddTextChildElement(modelElement, L"uuid", model.GetBodyUniqKey());
    WriteTransformMatrix(modelElement, model.GetTransformMatrix());
    WritePrimitiveGroupTree(tree, tree.top, modelElement, model.GetSystemType(), withColor);
}

bool WritePipingList(const Model& model, DOMElement& list, int& modelNumber, const Options& options,
                     Model::EnumerateInfo& info) {
    // The number is used and then advanced. It runs on across the kinds of list, and a model that
    // is not written uses none up: the first two models written are 0 and 1.
    WriteList(model, list, modelNumber++, kPipingFamily, options, info);
    return true;
}

bool WriteMemberGroupList(const Model& model, DOMElement& list, int& modelNumber, const Options& options,
                          Model::EnumerateInfo& info) {
    WriteList(model, list, modelNumber++, kMemberFamily, options, info);
    return true;
}

bool WritePlaneList(const Model& model, DOMElement& list, int& modelNumber, const Options& options,
                    Model::EnumerateInfo& info) {
    WriteList(model, list, modelNumber++, kPlaneFamily, options, info);
    return true;
}

bool WriteDuctList(const Model& model, DOMElement& list, int& modelNumber, const Options& options,
                   Model::EnumerateInfo& info) {
    WriteList(model, list, modelNumber++, kDuctFamily, options, info);
    return true;
}

/// The four lists, each with its reader and writer.
struct ListKind {
    // A reference to one of the constants above, so the table holds no second copy that could
    // differ.
    const Family& family;
    bool (*read)(const DOMElement& list, OvmFiles& files, int targetCad);
    bool (*write)(const Model& model, DOMElement& list, int& modelNumber, const Options& options,
                  Model::EnumerateInfo& info);
};

const ListKind kListKinds[] = {
    {kPipingFamily, ReadPipingList, WritePipingList},
    {kMemberFamily, ReadMemberList, WriteMemberGroupList},
    {kPlaneFamily, ReadPlaneList, WritePlaneList},
    {kDuctFamily, ReadDuctList, WriteDuctList},
};

bool HasSteel(const Model& model) {
    // Slots can be empty, so the size of the array does not answer the question.
    for (const OvmPrimitiveElementSteel* steel : model.GetPrimitiveElementSteelArray()) {
        if (steel)
            return true;
    }
    return false;
}

int ElementCount(const Model& model) {
    const auto count = [](const auto& elements) {
        return static_cast<int>(
            std::ranges::count_if(elements, [](const auto* element) { return element != nullptr; }));
    };
    // The two arrays are separate, and a model can have elements in both.
    return count(model.GetPrimitiveElementArray()) + count(model.GetPrimitiveElementSteelArray());
}

/// A model that no list holds is lost to whoever reads the file back, so it is told.
void WarnOfModelLeftOut(const Model& model, const std::string& why) {
    // A model without elements loses nothing and is passed over silently.
    if (const int leftOut = ElementCount(model); leftOut > 0)
        WarnOfLeftOut(model, leftOut, "the file", why);
}

void WritePrimitiveModelLists(const OvmFiles& files, DOMElement& parent, const Options& options,
                              Model::EnumerateInfo& info) {
    int modelNumber = 0;
    for (const Model* model : files.GetPrimitiveModelArray()) {
        if (!model)
            continue;
        // Each system has one list.
        const auto kind =
            std::ranges::find(kListKinds, model->GetSystemType(), [](const ListKind& k) { return k.family.system; });
        if (kind == std::end(kListKinds)) {
            WarnOfModelLeftOut(*model, fmt::format("no list holds a model of system type {}",
                                                   static_cast<int>(model->GetSystemType())));
            continue;
        }
        const Family& family = kind->family;
        // No warning here: the options asked for this kind to be left out.
        if (!(options.*family.write))
            continue;
        if (family.steel && !HasSteel(*model)) {
            WarnOfModelLeftOut(*model, "a \"Members\" list holds only a model with steel members");
            continue;
        }
        // Each model gets a list element of its own, so two piping models give two "Pipings"
        // elements and not one with both.
        kind->write(*model, *AppendElement(parent, family.list), modelNumber, options, info);
    }
}

} // namespace

namespace projectfile {

bool ReadPrimitiveModelLists(const DOMElement& parent, OvmFiles& files, int targetCad) {
    try {
        // The lists are read in the order in which they stand. Elements with other names are
        // ignored, so the lists may share their parent with other content, such as the "TargetCAD"
        // element.
        for (const DOMElement* list : Children(&parent)) {
            for (const ListKind& kind : kListKinds) {
                if (IsNamed(list, kind.family.list))
                    kind.read(*list, files, targetCad);
            }
        }
    } catch (const std::exception& exception) {
        return Fail(exception.what());
    } catch (const xercesc::DOMException&) {
        return Fail("the primitive models cannot be read");
    }
    return true;
}

int TargetCadCode(const DOMElement& section) {
    // This remains the answer when the section has no "TargetCAD".
    Model::TargetCAD code = Model::TARGET_CAD_STANDARD;
    if (const std::optional<std::wstring> text = ChildText(&section, L"TargetCAD"))
        Model::GetTargteCadStringToID(*text, code);
    return code;
}

} // namespace projectfile

bool OvuProjectFile::ReadPrimitiveXmlFile(const std::wstring& path, OvmFiles& files) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    // A missing file and an empty one are both turned away here, before the parser is started.
    if (GetFileSize(path.c_str()) <= 0)
        return Fail(projectfile::NoFileToReadAt(path, "primitive-model file"));
    // Must outlive the document below, and does so by being declared first.
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return false;
    const xml::Document document = projectfile::ParseProjectFile(path);
    if (!document)
        return Fail();
    // The body returns in its first pass, so this looks at the first element alone. The loop ends
    // normally only when there is none.
    for (const DOMElement* root : Children(document.get())) {
        if (!IsNamed(root, L"Models"))
            return false;
        // No text is given, because ReadPrimitiveModelLists has already reported what went wrong.
        if (!projectfile::ReadPrimitiveModelLists(*root, files, projectfile::TargetCadCode(*root)))
            return Fail();
        return true;
    }
    return Fail("the file holds no element");
}

bool OvuProjectFile::WritePrimitiveXmlFile(OvmFiles& files, OvxDOMDocument* document, OvxDOMElement* parent,
                                           OvmPrimitiveModel::EnumerateInfo& info, WriteXmlOptionInfo options) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    DOMElement* element = xml::Unwrap(parent);
    // Writes below `parent` in a document that belongs to the caller, who also has to save it. The
    // result is true even if elements were left out; those show up in the log.
    if (!xml::Unwrap(document) || !element)
        return Fail("no document to write into");
    WritePrimitiveModelLists(files, *element, options, info);
    return true;
}

bool OvuProjectFile::WritePrimitiveXmlFile(OvmFiles& files, OvxDOMDocument* document, OvxDOMElement* parent,
                                           WriteXmlOptionInfo options) {
    // For callers who do not need the count; it is dropped on return.
    OvmPrimitiveModel::EnumerateInfo info;
    return WritePrimitiveXmlFile(files, document, parent, info, options);
}

bool OvuProjectFile::WritePrimitiveXmlFile(OvmFiles& files, const std::string& path,
                                           OvmPrimitiveModel::EnumerateInfo& info, WriteXmlOptionInfo options) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return false;
    // The root has to be called "Models", as ReadPrimitiveXmlFile turns away any other.
    const xml::Document document = xml::CreateDocument(u"Models");
    if (!document)
        return Fail();
    // The elements are counted while the document is built, so `info` includes them even if saving
    // the file then fails.
    WritePrimitiveModelLists(files, *document->getDocumentElement(), options, info);
    std::string error;
    if (!xml::WriteFile(*document, path, &error))
        return Fail("cannot write " + path + ": " + error);
    return true;
}

bool OvuProjectFile::WritePrimitiveXmlFile(OvmFiles& files, const std::string& path, WriteXmlOptionInfo options) {
    OvmPrimitiveModel::EnumerateInfo info;
    return WritePrimitiveXmlFile(files, path, info, options);
}

} // namespace ovbase
