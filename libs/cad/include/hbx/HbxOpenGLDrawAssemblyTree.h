#pragma once

#include "hbx/HbxModelStatus.h"

#include <cstdint>
#include <map>
#include <memory>

namespace hbx {

/// A colour that replaces a part's own.
struct HbxAssemblyColor {
    enum Mode : unsigned { kFaces = 1, kEdges = 2, kAlpha = 4 };

    /// A sum of Mode values: what is replaced. 0 replaces nothing.
    unsigned mode = 0;
    /// Red in the highest byte, then green, blue and alpha.
    std::uint32_t value = 0;

    bool operator==(const HbxAssemblyColor&) const = default;
};

/// How one view colours its models: the view's tree has one subtree for each model.
class HbxOpenGLDrawAssemblyTree {
public:
    /// Gives the subtree, new or not. It lives until the model leaves the view.
    HbxOpenGLDrawAssemblyTree* AddTreeOfModel(const HbxModelStatus* model);
    /// Null for a model that has none.
    HbxOpenGLDrawAssemblyTree* GetTreeOfModel(const HbxModelStatus* model) const;
    void RemoveTreeOfModel(const HbxModelStatus* model);

    /// On a model's subtree; kRootInstanceId colours every part that has no colour set itself. Gives the previous
    /// colour.
    HbxAssemblyColor SetAssemblyTreeColor(int instanceId, HbxAssemblyColor color);
    /// The colour in force for a part.
    HbxAssemblyColor GetAssemblyTreeColor(int instanceId) const;

private:
    std::map<const HbxModelStatus*, std::unique_ptr<HbxOpenGLDrawAssemblyTree>> m_treesOfModels;
    std::map<int, HbxAssemblyColor> m_colors;
};

} // namespace hbx
