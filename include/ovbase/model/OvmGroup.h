#pragma once

#include "ovbase/model/OvmTreeNode.h"

#include <string>
#include <vector>

namespace ovbase {

/// An assembly in the instance tree. Its members are the instances that name its key as their parent.
class OVBASE_API OvmGroup : public OvmTreeNode {
public:
    /// The host's own classification.
    int GetAssemblyType() const { return m_assemblyType; }
    void SetAssemblyType(int type) { m_assemblyType = type; }

    /// Makes this the child group of `inst`, in place of any other.
    void AddParentInst(OvmInst* inst);
    void RemoveParentInst(OvmInst* inst);

    /// Keys of the groups and bodies directly below. The project refills the list whenever it maps its tree.
    const std::vector<std::wstring>& GetChildInstUUID() const { return m_childKeys; }
    void AddChildInstUUID(const std::wstring& childKey) { m_childKeys.push_back(childKey); }
    void ClearChildInstUUID() { m_childKeys.clear(); }

protected:
    friend class OvmFiles;

    explicit OvmGroup(OvmFiles* owner) : OvmTreeNode(owner) {}

private:
    std::vector<std::wstring> m_childKeys;
    int m_assemblyType = 0;
};

} // namespace ovbase
