/*
 * Keeps the colours set on instances, with one tree per model held by the view's own tree.
 */
#include "hbx/HbxOpenGLDrawAssemblyTree.h"

#include <utility>

namespace hbx {

HbxOpenGLDrawAssemblyTree* HbxOpenGLDrawAssemblyTree::AddTreeOfModel(const HbxModelStatus* model) {
    // A tree that exists already is kept with its colours.
    auto& tree = m_treesOfModels[model];
    if (!tree)
        tree = std::make_unique<HbxOpenGLDrawAssemblyTree>();
    return tree.get();
}

HbxOpenGLDrawAssemblyTree* HbxOpenGLDrawAssemblyTree::GetTreeOfModel(const HbxModelStatus* model) const {
    const auto entry = m_treesOfModels.find(model);
    return entry == m_treesOfModels.end() ? nullptr : entry->second.get();
}

void HbxOpenGLDrawAssemblyTree::RemoveTreeOfModel(const HbxModelStatus* model) {
    m_treesOfModels.erase(model);
}

HbxAssemblyColor HbxOpenGLDrawAssemblyTree::SetAssemblyTreeColor(int instanceId, HbxAssemblyColor color) {
    return std::exchange(m_colors[instanceId], color);
}

HbxAssemblyColor HbxOpenGLDrawAssemblyTree::GetAssemblyTreeColor(int instanceId) const {
    // The instance's own colour wins, then the root's. An entry with mode 0 counts as unset, so
    // setting mode 0 on instance 5 brings back the root's colour.
    for (int id : {instanceId, kRootInstanceId}) {
        if (const auto entry = m_colors.find(id); entry != m_colors.end() && entry->second.mode != 0)
            return entry->second;
    }
    return {};
}

} // namespace hbx
