#pragma once

#include "ovbase/foundation/Export.h"

#include <string>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmInst;

/// What groups and bodies have in common: they have a key, and instances place them in a project's tree.
class OVBASE_API OvmTreeNode {
public:
    OvmTreeNode(const OvmTreeNode&) = delete;
    OvmTreeNode& operator=(const OvmTreeNode&) = delete;
    virtual ~OvmTreeNode() = default;

    /// The number that the project file gives the node; -1 without one.
    int GetId() const { return m_id; }
    void SetId(int id) { m_id = id; }
    const std::wstring& GetName() const { return m_name; }
    void SetName(const std::wstring& name) { m_name = name; }
    bool IsVisible() const { return m_visible; }
    /// Reaches the objects with the project's next UpdateVisibleByInstTreeVisible.
    void SetVisible(bool visible);
    const std::wstring& GetUniqKey() const { return m_uniqKey; }
    void SetUniqKey(const std::wstring& key);

    /// The instances whose child this node is, each once.
    const std::vector<OvmInst*>& GetParentInstArray() const { return m_parentInsts; }

protected:
    explicit OvmTreeNode(OvmFiles* owner) : m_owner(owner) {}

private:
    friend class OvmFiles;
    friend class OvmInst;

    /// Leaves the project and every instance.
    void OnDelete();

    OvmFiles* m_owner;
    std::vector<OvmInst*> m_parentInsts;
    std::wstring m_name;
    std::wstring m_uniqKey;
    int m_id = -1;
    bool m_visible = true;
};

} // namespace ovbase
