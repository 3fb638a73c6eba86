#include "draw/DrawFrame.h"
#include "draw/TransparentElements.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/draw/elements/OvvRefPointDrawMethod.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/spatial/OvuOctreeUtil.h"
#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"

// The passes of the frame that draw primitive models and reference points.
namespace ovbase {
namespace {

using Type = OvmPrimitiveElementData::ElementType;

/// Square pixels that an element must cover to be drawn.
constexpr double kMinElementPixels = 1.0;

PrimitiveDisplayMode FamilyMode(const OvvDrawMethodManager& manager, Type type) {
    if (type == OvmPrimitiveElementData::PRIMITIVE_PLANE)
        return manager.GetPrimitivePlaneDisplayMode();
    if (OvmPrimitiveElementData::IsPipingType(type))
        return manager.GetPrimitivePipeDisplayMode();
    if (OvmPrimitiveElementData::IsSteelType(type))
        return manager.GetPrimitiveSteelDisplayMode();
    return manager.GetPrimitiveDuctDisplayMode();
}

/// How one model is drawn in this frame.
struct ModelDraw {
    OvbMatrix4 modelView;
    OvbMatrix4 viewModelView;
    OvbMatrix4 toModel;
    OvbVector3 viewDirection;
    OvvTextureList* textureList;
};

} // namespace

/// A translucent element, put off until the transparent pass.
LC_PrimitiveDrawInfoForTransparent::LC_PrimitiveDrawInfoForTransparent(const OvmPrimitiveElementData* data,
                                                                       const OvbMatrix4& modelView,
                                                                       const OvbMatrix4& viewModelView,
                                                                       const OvbVector3& viewDirection,
                                                                       OvvTextureList* textureList, bool relative)
    : m_data(data),
      m_modelView(modelView),
      m_viewModelView(viewModelView),
      m_viewDirection(viewDirection),
      m_textureList(textureList),
      m_relative(relative) {}

void LC_PrimitiveDrawInfoForTransparent::Draw(OvvDrawMethodManager& manager, int) {
    OvvPrimitiveModelDrawMethod& method = *manager.GetPrimitiveModelDrawMethod();
    const ModelviewScope placed(m_modelView);
    method.DrawPrimitiveElement(*m_data, false, false, m_modelView, m_viewDirection, m_relative, m_viewModelView,
                                m_textureList, false, 0, manager.GetPrimitiveElementCustomColorSetter(),
                                method.GetPrimitiveModelOpacity() / 255.0f, true);
}

void DrawFrame::DrawPrimitiveModels() {
    if (!m_manager.IsShowPrimitiveModel())
        return;
    OvvPrimitiveModelDrawMethod& method = *m_manager.GetPrimitiveModelDrawMethod();
    method.SetPrimitiveModelOpacity(m_manager.GetPrimitiveModelOpacity());
    const PrimitiveDisplayMode steel = m_manager.GetPrimitiveSteelDisplayMode();
    method.SetDrawPrimitiveSteelFace(OvvDrawMethodManager::IsShowPrimitiveElementFace(steel));
    method.SetDrawPrimitiveSteelAxis(steel & kPrimitiveAxis);
    const bool relative = m_manager.IsHugeCoordinate();
    const OvuKeepGLEnv saved(true);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE); // The back materials need it.
    glEnable(GL_NORMALIZE);
    const OvvDrawMethodManagerViewInfo& camera = m_view.camera;
    const auto* hook = m_manager.GetPrimitiveElementCustomColorSetter();

    for (OvmFiles* project : m_view.projects) {
        OvvTextureList* textures = m_manager.GetTextureManager().GetTextureList(project->GetTextureListID());
        for (const OvmPrimitiveModel* model : project->GetPrimitiveModelArray()) {
            if (!model || !model->IsShow())
                continue;
            ModelDraw draw{
                model->GetTotalMatrix() * m_view.modelToEye, m_view.modelToEye, model->GetTotalMatrix(), {}, textures};
            OvbMatrix4 eyeToModel = draw.modelView;
            if (!eyeToModel.Inverse())
                continue;
            draw.viewDirection = OvbVector3(0, 0, 1) * eyeToModel - OvbVector3() * eyeToModel;
            std::vector<OvbPlane> planes;
            OvbCoord3 eye;
            OvuOctreeUtil::CalcCullingPlaneFromViewVolume(eyeToModel, camera.GetFrustumLeft(), camera.GetFrustumRight(),
                                                          camera.GetFrustumBottom(), camera.GetFrustumTop(),
                                                          camera.GetFrustumNear(), camera.GetFrustumFar(),
                                                          camera.IsParallel(), planes, eye);
            const OvbMatrix4 modelToScreen = draw.toModel * m_view.modelToScreen;
            const ModelviewScope placed(draw.modelView);

            // Detail tiles first, so that the simple textures leave them out.
            if (method.GetPrimitivePlaneDisplayType() == PlaneDisplayType::Texture && textures) {
                auto tiles = model->GetOctreeEnumerator(modelToScreen, planes, eye, false, true);
                tiles.EnableVisibleCheck();
                tiles.SetMinArea(method.GetBoundaryAreaForDetailTextureForPlane() / m_view.quarterArea);
                const OvuPrimitiveModelOctreeCreator::Octree::NodeData* datum = nullptr;
                double area = 0;
                while (tiles.GetNext(datum, area)) {
                    if (datum->element->GetType() != OvmPrimitiveElementData::PRIMITIVE_PLANE)
                        continue;
                    method.DrawPrimitiveElementPlane(static_cast<const OvmPrimitiveElementPlaneData&>(*datum->element),
                                                     datum->GetTileKey(), false, false, draw.modelView,
                                                     draw.viewDirection, relative, draw.viewModelView, textures, true,
                                                     area * m_view.quarterArea, hook, 1, false);
                }
            }

            auto elements = model->GetOctreeEnumerator(modelToScreen, planes, eye, true, false);
            elements.EnableVisibleCheck();
            elements.SetMinArea(kMinElementPixels / m_view.quarterArea);
            const OvuPrimitiveModelOctreeCreator::Octree::NodeData* datum = nullptr;
            double area = 0;
            while (elements.GetNext(datum, area)) {
                if (m_view.IsAborted())
                    return;
                const OvmPrimitiveElementData* data = datum->element;
                const PrimitiveDisplayMode mode = FamilyMode(m_manager, data->GetType());
                float depth = 0;
                if (!OvvDrawMethodManager::IsShowPrimitiveElement(mode) ||
                    !OvvPrimitiveModelDrawMethod::IsElementInViewBox(*data, camera, draw.modelView, depth))
                    continue;
                if ((OvvDrawMethodManager::IsDrawTransparentPrimitiveElement(mode) || data->IsTmpTransparent()) &&
                    !IsFarEnoughToBeOpaque(depth)) {
                    m_view.state.transparent.emplace(
                        depth, std::make_unique<LC_PrimitiveDrawInfoForTransparent>(
                                   data, draw.modelView, draw.viewModelView, draw.viewDirection, textures, relative));
                    continue;
                }
                method.DrawPrimitiveElement(*data, false, false, draw.modelView, draw.viewDirection, relative,
                                            draw.viewModelView, textures, true, area * m_view.quarterArea, hook, 1,
                                            false);
            }
        }
    }
}

} // namespace ovbase
