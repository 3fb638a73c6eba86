#pragma once

#include "hbx/HbxDataSpace.h"
#include "hbx/HbxOpenGLDraw.h"
#include "ovbase/draw/OvvDrawMethodManager.h"

#include <map>
#include <optional>

namespace ovbase {

class OvmRefModel;
class st_HbxView;

/// Draws a view's reference models in the colours and with the sections that the drawing core asks for.
class OVBASE_API st_HbxOpenGLDraw : public hbx::HbxOpenGLDraw {
public:
    /// Keeps the library's back-face tint off while highlighted models are drawn.
    class DrawColorChangerForHighlighted {
    public:
        explicit DrawColorChangerForHighlighted(st_HbxOpenGLDraw& draw) : m_draw(draw) { ++m_draw.m_highlightDepth; }
        DrawColorChangerForHighlighted(const DrawColorChangerForHighlighted&) = delete;
        DrawColorChangerForHighlighted& operator=(const DrawColorChangerForHighlighted&) = delete;
        ~DrawColorChangerForHighlighted() { --m_draw.m_highlightDepth; }

    private:
        st_HbxOpenGLDraw& m_draw;
    };

    explicit st_HbxOpenGLDraw(const st_HbxView& view);

    bool m_normalize = false; ///< Renormalise normals, which a draw scale other than 1 stretches.
    double m_scale = 1;
    bool m_transparent = false;
    int m_alpha = 255;
    bool m_drawTriangles = false;
    bool m_drawLines = false;

protected:
    bool SetupColor(hbx::HbxColor color) override;
    void DrawFace(const hbx::HbxFace& face, bool vertexColors) override;
    bool IsDrawTriangle() const override { return m_drawTriangles; }
    bool IsDrawLine() const override { return m_drawLines; }

private:
    int m_highlightDepth = 0;
};

/// One view as the CAD library sees it: the camera of the view's record, with the prepared model's matrix and the
/// draw scale in front.
class OVBASE_API st_HbxView : public OvvDrawMethodManager::HbxViewBase,
                              public hbx::HbxViewInterface,
                              public hbx::HbxDataSpaceEventListener {
public:
    st_HbxView(OvvDrawMethodManager* manager, int viewId, const std::vector<OvmFiles*>& projects);
    ~st_HbxView() override;

    /// Makes the model the one to draw, placed by `totalMatrix`. False without a model that the library has open.
    bool PrepareModel(const OvbMatrix4& totalMatrix, const OvmRefModel* model);
    /// Draws the prepared model, in `rgb` when given, translucent with `alpha` when asked.
    void DrawModel(const std::optional<std::array<unsigned char, 3>>& rgb, bool transparent, int alpha);
    void ReleaseModel();

    st_HbxOpenGLDraw& GetDraw() { return m_draw; }

    hbx::GMatrix4 GetModelViewMatrix() const override;
    hbx::GMatrix4 GetProjectionMatrix() const override;
    hbx::GMatrix4 GetModelViewProjectionMatrix() const override;
    hbx::GMatrix4 GetModelViewMatrixInv() const;
    hbx::GMatrix4 GetModelViewProjectionMatrixInv() const;
    bool HbxIsDrawTriangle() const override;
    bool HbxIsDrawLine() const override;
    const hbx::HbxModelSet& GetModelsToDraw() const override;

    bool OnModelClosing(hbx::HbxModelStatus& model) override;

private:
    RefModelViewMode ViewMode() const;
    const OvvDrawMethodManagerViewInfo& Camera() const;

    OvvDrawMethodManager* m_manager;
    int m_viewId;
    bool m_polygonModel = false;
    st_HbxOpenGLDraw m_draw;
    hbx::HbxOpenGLDrawAssemblyTree* m_tree = nullptr;
    hbx::HbxModelSet m_current;
    std::map<const hbx::HbxModelStatus*, hbx::HbxOpenGLDrawAssemblyTree*> m_trees;
};

} // namespace ovbase
