#pragma once

#include "hbx/HbxOpenGLDrawAssemblyTree.h"

namespace hbx {

/// What the library needs to know of a view. The matrices start from the coordinates of the models being drawn, and
/// must agree with those of OpenGL; they decide only what is left out and the order of transparent parts.
class HbxViewInterface {
public:
    HbxViewInterface() = default;
    HbxViewInterface(const HbxViewInterface&) = delete;
    HbxViewInterface& operator=(const HbxViewInterface&) = delete;
    virtual ~HbxViewInterface() = default;

    virtual GMatrix4 GetModelViewMatrix() const = 0;
    virtual GMatrix4 GetProjectionMatrix() const = 0;
    virtual GMatrix4 GetModelViewProjectionMatrix() const { return GetModelViewMatrix() * GetProjectionMatrix(); }

    virtual bool HbxIsDrawTriangle() const { return true; }
    virtual bool HbxIsDrawLine() const { return false; }

    /// All the view's models, unless overridden.
    virtual const HbxModelSet& GetModelsToDraw() const { return m_models; }

    /// Around the models to draw. False when there are none.
    virtual bool HbxCalcMMBox(double box[2][3]) const;

    /// The data space keeps these two up to date while the view is open.
    const HbxModelSet& GetModels() const { return m_models; }
    HbxOpenGLDrawAssemblyTree& GetAssemblyTree() { return m_assemblyTree; }
    const HbxOpenGLDrawAssemblyTree& GetAssemblyTree() const { return m_assemblyTree; }

private:
    friend class HbxDataSpace;

    void AddModel(HbxModelStatus* model);
    void RemoveModel(HbxModelStatus* model);

    HbxModelSet m_models;
    HbxOpenGLDrawAssemblyTree m_assemblyTree;
};

} // namespace hbx
