#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <string>

namespace ovbase {

class OvmBody;
class OvmFiles;
class OvmGroup;
class OvmTreeNode;

/// Places one group or body at a root of the instance tree or under a parent group. The child is chosen with its
/// AddParentInst.
class OVBASE_API OvmInst {
public:
    explicit OvmInst(OvmFiles* owner) : m_owner(owner) {}
    OvmInst(const OvmInst&) = delete;
    OvmInst& operator=(const OvmInst&) = delete;
    virtual ~OvmInst();

    bool IsTop() const { return m_top; }
    void SetTop(bool top);
    bool IsVisible() const { return m_visible; }
    void SetVisible(bool visible);
    const std::wstring& GetParentGroupUniqKey() const { return m_parentGroupKey; }
    void SetParentGroupUniqKey(const std::wstring& key);
    /// The child's placement in the parent's frame.
    const OvbMatrix4& GetRelativeMatrix() const { return m_relativeMatrix; }
    void SetRelativeMatrix(const OvbMatrix4& matrix) { m_relativeMatrix = matrix; }

    OvmGroup* GetChildGroup() const { return m_childGroup; }
    OvmBody* GetChildBody() const { return m_childBody; }
    /// The key of the child group, else of the child body, else empty.
    const std::wstring& GetChildUUID() const;
    /// True for a general body without a name, which a tree view has nothing to show for.
    bool IsHiddenRecommendedInstInTree() const;

private:
    friend class OvmBody;
    friend class OvmFiles;
    friend class OvmGroup;
    friend class OvmTreeNode;

    /// Outdates both the mapping and the visibility of `files`, which may be null.
    static void MarkTreeChanged(OvmFiles* files);

    /// These keep the parent lists of the old and the new child in step.
    void SetChildGroup(OvmGroup* group);
    void SetChildBody(OvmBody* body);
    void Relink(OvmTreeNode* oldChild, OvmTreeNode* newChild);
    void ForgetChild(const OvmTreeNode* child);
    void OnDelete();

    OvmFiles* m_owner;
    OvmGroup* m_childGroup = nullptr;
    OvmBody* m_childBody = nullptr;
    bool m_top = false;
    bool m_visible = true;
    std::wstring m_parentGroupKey;
    OvbMatrix4 m_relativeMatrix;
};

} // namespace ovbase
