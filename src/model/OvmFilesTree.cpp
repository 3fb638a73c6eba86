#include "ovbase/model/OvmFiles.h"

#include "model/BoxUnion.h"
#include "model/ObjectBox.h"
#include "model/OvmFilesState.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvuBodyToElementFunctionSwitcher.h"

#include <deque>
#include <type_traits>
#include <unordered_map>

namespace ovbase {
namespace {

/// Hands a body's object, whatever its kind, to `action(body, object)`.
template <class Action>
class ObjectDispatcher : public OvuBodyToElementFunctionSwitcherWithGetElement {
public:
    ObjectDispatcher(const OvmFiles& files, Action action)
        : OvuBodyToElementFunctionSwitcherWithGetElement(&files), m_action(action) {}

private:
    bool FuncForPointcloud(OvmBody* body, OvmPointCloud* object) override { return Act(body, object); }
    bool FuncForPrimitiveModel(OvmBody* body, OvmPrimitiveModel* object) override { return Act(body, object); }
    bool FuncForRefModel(OvmBody* body, OvmRefModel* object) override { return Act(body, object); }
    bool FuncForDwgModel(OvmBody* body, OvmDwgModel* object) override { return Act(body, object); }
    bool FuncForDynamicSensor(OvmBody* body, OvmDynamicSensor* object) override { return Act(body, object); }
    bool FuncForBoxShape(OvmBody* body, OvmBoxShape* object) override { return Act(body, object); }
    bool FuncForLane(OvmBody* body, OvmLane* object) override { return Act(body, object); }
    bool FuncForRefPoint(OvmBody* body, OvmRefPoint* object) override { return Act(body, object); }

    template <class T>
    bool Act(const OvmBody* body, T* object) {
        if (object)
            m_action(*body, *object);
        return object != nullptr;
    }

    Action m_action;
};

enum class WalkOrder { BreadthFirst, DepthFirst };

/// Carries a flag from the roots down: `nodeFlag(inst, parentFlag)` gives each node's, and `action(body, object, flag)`
/// is called for every object reached. A node that is placed twice is taken on the first path only, which also ends
/// any cycle.
template <class NodeFlag, class Action>
void WalkTree(const OvmFiles& files, WalkOrder order, bool rootFlag, NodeFlag nodeFlag, Action action) {
    struct Pending {
        int instIndex;
        bool parentFlag;
    };

    const OvmFiles::InstTreeInfoAccessor tree(&files);
    std::deque<Pending> pending;
    const auto enqueue = [&](const std::vector<std::wstring>& keys, bool flag) {
        for (const std::wstring& key : keys)
            pending.push_back({tree.FindInstArrayIndexFromUuid(key), flag});
    };
    const auto takeNext = [&] {
        const Pending next = order == WalkOrder::BreadthFirst ? pending.front() : pending.back();
        order == WalkOrder::BreadthFirst ? pending.pop_front() : pending.pop_back();
        return next;
    };

    std::vector<bool> visited(files.GetInstArray().size());
    enqueue(tree.GetTopChildInstUuid(), rootFlag);
    while (!pending.empty()) {
        const auto [index, parentFlag] = takeNext();
        const OvmInst* inst = ObjectAt(files.GetInstArray(), index);
        if (!inst || !IsIndexOf(visited, index) || visited[index]) {
            LogError("a node of the instance tree has no instance or is placed twice");
            continue;
        }
        visited[index] = true;

        const bool flag = nodeFlag(*inst, parentFlag);
        if (const OvmGroup* group = inst->GetChildGroup())
            enqueue(group->GetChildInstUUID(), flag);
        if (OvmBody* body = inst->GetChildBody()) {
            ObjectDispatcher dispatcher(files, [&](const OvmBody& node, auto& object) { action(node, object, flag); });
            body->SwitchFuncForEachRelatedElement(dispatcher);
        }
    }
}

bool IsVisibleNode(const OvmInst& inst, bool parentVisible) {
    const auto isHidden = [](const OvmTreeNode* child) { return child && !child->IsVisible(); };
    return parentVisible && inst.IsVisible() && !isHidden(inst.GetChildGroup()) && !isHidden(inst.GetChildBody());
}

auto AtOrBelow(const std::set<std::wstring>& keys) {
    return
        [&keys](const OvmInst& inst, bool parentChosen) { return parentChosen || keys.contains(inst.GetChildUUID()); };
}

/// Tells each object whether it is highlighted, and collects the boxes of those that are.
struct Highlighter {
    template <class T>
    void operator()(const OvmBody& body, T& object, bool highlighted) const {
        if constexpr (requires { object.SetInHighlightInstancePath(highlighted); })
            object.SetInHighlightInstancePath(highlighted);
        if (double box[2][3] = {}; highlighted && CalcOwnBox(object, box))
            boxes.emplace_back(object.IsShow(), body.GetUniqKey(), TypeOf(body, object), object.GetTotalMatrix(),
                               ToBox(box));
    }

    void operator()(const OvmBody&, OvmLane&, bool) const {}

    static bool CalcOwnBox(const OvmPointCloud& cloud, double box[2][3]) {
        return cloud.IsLoadTypeNormal() && cloud.CalcMMBox(box, false);
    }
    static bool CalcOwnBox(const OvmPrimitiveModel& model, double box[2][3]) { return model.CalcMMBox(box, false); }
    static bool CalcOwnBox(const auto& object, double box[2][3]) { return object.CalcMMBox(box); }

    static OvmBody::BODY_TYPE TypeOf(const OvmBody& body, const auto&) { return body.GetBodyType(); }
    static OvmBody::BODY_TYPE TypeOf(const OvmBody&, const OvmRefModel& model) {
        if (model.IsGroundPolygon())
            return OvmBody::kGroundPolygon;
        return model.IsPolygonTypeRefModel() ? OvmBody::kPolygon : OvmBody::kRefModel;
    }

    std::vector<OvmHighlightBox>& boxes;
};

OvmRefPoint* FindRefPoint(const OvmFiles& files, const OvmFiles::InstTreeInfoAccessor& tree, const std::wstring& key) {
    const OvmInst* inst = key.empty() ? nullptr : ObjectAt(files.GetInstArray(), tree.FindInstArrayIndexFromUuid(key));
    const OvmBody* body = inst ? inst->GetChildBody() : nullptr;
    if (!body || body->GetBodyType() != OvmBody::kRefPoint)
        return nullptr;
    return ObjectAt(files.GetRefPointArray(), body->GetChildElementIndex());
}

} // namespace

OvmFiles::InstTreeInfoAccessor::InstTreeInfoAccessor(const OvmFiles* files) : m_files(files) {
    if (m_files)
        m_files->m_state->mapping.BeginReading(*m_files);
}

OvmFiles::InstTreeInfoAccessor::InstTreeInfoAccessor(const InstTreeInfoAccessor& other)
    : InstTreeInfoAccessor(other.m_files) {}

OvmFiles::InstTreeInfoAccessor& OvmFiles::InstTreeInfoAccessor::operator=(const InstTreeInfoAccessor& other) {
    if (&other == this || other.m_files == m_files)
        return *this;
    if (other.m_files)
        other.m_files->m_state->mapping.BeginReading(*other.m_files);
    if (m_files)
        m_files->m_state->mapping.EndReading();
    m_files = other.m_files;
    return *this;
}

OvmFiles::InstTreeInfoAccessor::~InstTreeInfoAccessor() {
    if (m_files)
        m_files->m_state->mapping.EndReading();
}

const std::vector<std::wstring>& OvmFiles::InstTreeInfoAccessor::GetTopChildInstUuid() const {
    static const std::vector<std::wstring> none;
    return m_files ? m_files->m_state->mapping.GetTopKeys() : none;
}

int OvmFiles::InstTreeInfoAccessor::FindInstArrayIndexFromUuid(const std::wstring& childKey) const {
    return m_files ? m_files->m_state->mapping.FindInst(childKey) : -1;
}

void OvmFiles::UpdateVisibleByInstTreeVisible() {
    if (!m_state->visibilityDirty.exchange(false))
        return;

    std::unordered_map<std::wstring, std::size_t> highlightByKey;
    for (std::size_t index = 0; index < m_state->highlightBoxes.size(); ++index)
        highlightByKey.try_emplace(m_state->highlightBoxes[index].GetCorrespondedElementBodyUniqKey(), index);

    WalkTree(*this, WalkOrder::BreadthFirst, true, IsVisibleNode, [&](const OvmBody&, auto& object, bool visible) {
        if (const auto found = highlightByKey.find(object.GetBodyUniqKey());
            found != highlightByKey.end() && found->second < m_state->highlightBoxes.size())
            m_state->highlightBoxes[found->second].SetShowCorrespondedElement(visible);
        if (object.IsShow() != visible)
            object.SetShow(visible);
    });

    // A caller's accessor has kept the mapping from being rebuilt, so this walk has seen an outdated tree.
    if (m_state->mapping.IsDirty())
        SetDirtyInstVisible();
}

void OvmFiles::SetHighlightByInstUUIDList(const std::set<std::wstring>& keys) {
    m_state->highlightBoxes.clear();
    WalkTree(*this, WalkOrder::BreadthFirst, false, AtOrBelow(keys), Highlighter{m_state->highlightBoxes});
}

const std::vector<OvmHighlightBox>& OvmFiles::GetHighlightBox() const {
    return m_state->highlightBoxes;
}

bool OvmFiles::CalcInstanceMMBox(const std::set<std::wstring>& keys, double box[2][3], bool visibleOnly,
                                 bool trimmed) const {
    if (!box)
        return false;
    BoxUnion all;
    WalkTree(*this, WalkOrder::DepthFirst, false, AtOrBelow(keys),
             [&]<class T>(const OvmBody&, const T& object, bool chosen) {
                 if constexpr (!std::is_same_v<T, OvmLane>) {
                     if (chosen)
                         AddObjectBox(all, object, {.visibleOnly = visibleOnly, .trimmed = trimmed});
                 }
             });
    return all.CopyTo(box);
}

void OvmFiles::UpdateNoteRefpointRelation() {
    const InstTreeInfoAccessor tree(this);
    for (OvmNote* note : NonNull(m_state->notes))
        note->SetParentRefPointPtr(FindRefPoint(*this, tree, note->GetParentBodyUUID()));
}

void OvmFiles::SetDirtyInstTreeMapping() {
    m_state->mapping.SetDirty();
}

void OvmFiles::SetDirtyInstVisible() {
    m_state->visibilityDirty = true;
}

} // namespace ovbase
