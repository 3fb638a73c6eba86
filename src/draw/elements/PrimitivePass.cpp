/*
 * Walks the primitive models once a frame and draws each in up to two passes: ids into a pick
 * image, then the visible scene. The pick pass borrows the frame buffer, so the scene's colours
 * and depths are read out before it and put back after it. Each pass walks the model's octree with
 * culling planes in model space and a minimum area. Opaque elements are drawn at once, while
 * translucent ones are put into the view's state, keyed by depth, and are drawn later through
 * LC_PrimitiveDrawInfoForTransparent::Draw.
 */
#include "draw/DrawFrame.h"
#include "draw/TransparentElements.h"
#include "draw/ViewImages.h"
#include "foundation/ScopeExit.h"
#include "ovbase/draw/OvuKeepGLEnv.h"
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorRAII.h"
#include "ovbase/spatial/OvuOctreeUtil.h"
#include "ovbase/spatial/OvuPrimitiveModelOctreeCreator.h"
#include "platform/Clock.h"

#include <limits>
#include <optional>

// The frame's pass over the primitive models: their pick images, the textures a print needs, and their elements.
namespace ovbase {
namespace {

using System = OvmPrimitiveModel::SystemType;
using Octree = OvuPrimitiveModelOctreeCreator::Octree;

/// A texture colour older than this is made again (ms); the tick count may also have wrapped.
constexpr std::uint32_t kTextureColourLifeMs = 86'400'000;

/// How the elements of one family of models are drawn in this frame.
struct FamilyDraw {
    bool shown = true;
    bool lighting = true;
    bool transparent = false;
    bool textured = false;
};

/// By the model's system; empty for a system that has none.
std::optional<FamilyDraw> FamilyOf(const OvvDrawMethodManager& manager, const OvvPrimitiveModelDrawMethod& method,
                                   System system) {
    // Lighting and transparency follow from the display mode; a texture is opted into afterwards
    // by the pipe and plane cases, so steel and ducts stay untextured.
    const auto byMode = [](PrimitiveDisplayMode mode, bool shown) {
        return FamilyDraw{shown, OvvDrawMethodManager::IsEnableLightingPrimitiveElement(mode),
                          OvvDrawMethodManager::IsDrawTransparentPrimitiveElement(mode), false};
    };
    switch (system) {
    case OvmPrimitiveModel::SYSTEM_PIPE: {
        FamilyDraw family = byMode(manager.GetPrimitivePipeDisplayMode(), manager.IsShowPrimitivePipe());
        // The axis display overrides what the mode asked for: its lines are drawn unlit and
        // opaque.
        if (method.GetPrimitivePipeDisplayType() == PipeDisplayType::Axis)
            family.lighting = family.transparent = false;
        family.textured = method.GetPrimitivePipeDisplayType() == PipeDisplayType::Texture;
        return family;
    }
    case OvmPrimitiveModel::SYSTEM_PLANE: {
        FamilyDraw family = byMode(manager.GetPrimitivePlaneDisplayMode(), manager.IsShowPrimitivePlane());
        family.textured = method.GetPrimitivePlaneDisplayType() == PlaneDisplayType::Texture;
        return family;
    }
    case OvmPrimitiveModel::SYSTEM_STEEL:
        return byMode(manager.GetPrimitiveSteelDisplayMode(), manager.IsShowPrimitiveSteel());
    case OvmPrimitiveModel::SYSTEM_DUCT: {
        FamilyDraw family = byMode(manager.GetPrimitiveDuctDisplayMode(), manager.IsShowPrimitiveDuct());
        if (method.GetPrimitiveDuctDisplayType() == DuctDisplayType::Axis)
            family.lighting = family.transparent = false;
        return family;
    }
    }
    // The caller logs this case and skips the model's passes.
    return std::nullopt;
}

/// How one model is drawn in this frame.
struct ModelDraw {
    OvbMatrix4 modelView;     ///< The model's, with the draw scale.
    OvbMatrix4 viewModelView; ///< The view's, with the draw scale.
    OvbMatrix4 modelToScreen;
    OvbVector3 viewDirection;
    std::vector<OvbPlane> planes;
    OvbCoord3 eye;
    OvvTextureList* textureList = nullptr;
};

/// The clear colour for a scope; the pick pass clears to white.
class ClearColourScope {
public:
    ClearColourScope() { glGetFloatv(GL_COLOR_CLEAR_VALUE, m_colour); }
    ClearColourScope(const ClearColourScope&) = delete;
    ClearColourScope& operator=(const ClearColourScope&) = delete;
    ~ClearColourScope() { glClearColor(m_colour[0], m_colour[1], m_colour[2], m_colour[3]); }

private:
    GLfloat m_colour[4] = {};
};

/// Whether to make the model's pick images in this frame: only when they are out of date, and never while the view
/// is moved (the images are then dropped, unless the host picks primitive models now) or printed.
bool NeedsPickImage(OvmPrimitiveModelEnumeratorRAII& models, const FrameView& view, bool printing) {
    // The tests go from the strongest reason to the weakest: no pick buffer for this view, a view
    // being moved, then printing, and last whether the kept image is still current.
    if (!models.IsEnablePickBuffer(view.viewId))
        return false;
    if (view.IsOperated() && !view.manager.IsPrimitiveModelPickMode()) {
        models.InvalidateGLDepthAndColorBufferForPick(view.viewId);
        return false;
    }
    // A changed camera makes the image stale even while it is still marked valid.
    return !printing && (view.cameraChanged || !models.IsValidGLDepthAndColorBufferForPick(view.viewId));
}

/// A print asks for the textures that it will need before it draws, in the quality that it will draw them in.
void RequestPrintedTextures(OvmPrimitiveModelEnumeratorRAII& models, const OvvPrimitiveModelDrawMethod& method,
                            const ModelDraw& draw, double minElementArea, double quarter) {
    // A project without a texture list has nothing to load.
    if (!draw.textureList)
        return;
    const OvmPrimitiveModel::SystemType system = models.GetSystemType();
    // For the other systems the largest double is a threshold that no area exceeds, so their
    // textures are requested in simple quality.
    const double threshold = system == OvmPrimitiveModel::SYSTEM_PIPE ? method.GetBoundaryAreaForDetailTextureForPipe()
                             : system == OvmPrimitiveModel::SYSTEM_PLANE
                                 ? method.GetBoundaryAreaForDetailTextureForPlane()
                                 : std::numeric_limits<double>::max();
    const bool tiled = system == OvmPrimitiveModel::SYSTEM_PLANE;
    auto wanted = models.GetOctreeEnumerator(draw.modelToScreen, draw.planes, draw.eye, false, tiled);
    wanted.EnableVisibleCheck();
    wanted.EnableCullingCheckForData();
    // The enumerator's areas become pixel areas when multiplied by `quarter`, so a pixel limit is
    // divided by it: a limit of 100 with a quarter of 250000 becomes 0.0004.
    wanted.SetMinArea((tiled ? threshold : minElementArea) / quarter);
    const Octree::NodeData* datum = nullptr;
    double area = 0;
    while (wanted.GetNext(datum, area)) {
        // A negative id means that there is no image to request.
        const std::int32_t image = datum->element->GetTextureImageID();
        if (image >= 0)
            draw.textureList->RequestPreLoadImage(static_cast<std::uint64_t>(image),
                                                  area * quarter > threshold ? OvvTextureList::TEXTURE_QUALITY_DETAIL
                                                                             : OvvTextureList::TEXTURE_QUALITY_SIMPLE);
    }
}

} // namespace

/// A translucent element, put off until the transparent pass.
LC_PrimitiveDrawInfoForTransparent::LC_PrimitiveDrawInfoForTransparent(
    const OvmPrimitiveElementData* data, std::pair<int, int> tileKey, OvvTextureList* textureList, bool relative,
    const OvbMatrix4& modelView, const OvbMatrix4& viewModelView, const OvbVector3& viewDirection, double screenArea,
    bool lighting, bool detail, bool detailPass)
    : m_data(data),
      m_tileKey(tileKey),
      m_textureList(textureList),
      m_relative(relative),
      m_modelView(modelView),
      m_viewModelView(viewModelView),
      m_viewDirection(viewDirection),
      m_screenArea(screenArea),
      m_lighting(lighting),
      m_detail(detail),
      m_detailPass(detailPass) {}

void LC_PrimitiveDrawInfoForTransparent::Draw(OvvDrawMethodManager& manager, int) {
    OvvPrimitiveModelDrawMethod* method = manager.GetPrimitiveModelDrawMethod();
    // The element is held by pointer, so it must still exist when the transparent pass gets here.
    if (!method || !m_data) {
        LogError("a translucent element cannot be drawn");
        return;
    }
    // Queued elements can come from models with different settings, so each one sets the lighting
    // itself rather than relying on the one drawn before it.
    if (m_lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
    const ModelviewScope placed(m_modelView);
    // Maps the opacity to the range of an OpenGL alpha: 255 becomes 1 and 51 becomes 0.2.
    const float alpha = method->GetPrimitiveModelOpacity() * (1.0f / 255.0f);
    const auto* hook = manager.GetPrimitiveElementCustomColorSetter();
    // Repeats the choice made when the element was queued: a plane from the detail pass is drawn
    // by its tile, anything else as a whole element. Pick and selection are off, because the pick
    // pass does not queue elements.
    if (m_detailPass && m_data->GetType() == OvmPrimitiveElementData::PRIMITIVE_PLANE)
        method->DrawPrimitiveElementPlane(static_cast<const OvmPrimitiveElementPlaneData&>(*m_data), m_tileKey, false,
                                          false, m_modelView, m_viewDirection, m_relative, m_viewModelView,
                                          m_textureList, m_detail, m_screenArea, hook, alpha, true);
    else
        method->DrawPrimitiveElement(*m_data, false, false, m_modelView, m_viewDirection, m_relative, m_viewModelView,
                                     m_textureList, m_detail, m_screenArea, hook, alpha, true);
}

bool DrawFrame::DrawPrimitiveModels() {
    // A custom enumerator replaces the files manager's models altogether; the two are not merged.
    OvmPrimitiveModelEnumeratorBase* source = m_manager.GetCustomPrimitiveModelEnumerator();
    OvmPrimitiveModelEnumeratorRAII models(source ? source
                                                  : &OvmFilesManager::GetInstance().GetPrimitiveModelEnumerator());
    OvvPrimitiveModelDrawMethod* method = m_manager.GetPrimitiveModelDrawMethod();
    if (!models.IsValid() || !method)
        return Fail("the primitive models cannot be walked or drawn");
    method->PrepareDrawing();
    const PrimitiveDisplayMode steel = m_manager.GetPrimitiveSteelDisplayMode();
    // These settings are stored in the draw method before the first element. The opacity has to be
    // there for the deferred draws too, as they read it back from the method.
    method->SetDrawPrimitiveSteelFace(OvvDrawMethodManager::IsShowPrimitiveElementFace(steel));
    method->SetDrawPrimitiveSteelAxis(OvvDrawMethodManager::IsShowPrimitiveElementAxis(steel));
    method->SetPrimitiveModelOpacity(m_manager.GetPrimitiveModelOpacity());
    const bool relative = m_manager.IsHugeCoordinate();
    const OvuKeepGLEnv saved(true);
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE); // The back materials need it.
    const ScopeExit oneSided([&] { glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, twoSided); });
    // The model matrix can scale, which would change the length of the normals and with it the
    // brightness of lit faces.
    glEnable(GL_NORMALIZE);

    const OvvDrawMethodManagerViewInfo& camera = m_view.camera;
    const int viewId = m_view.viewId;
    const double quarter = m_view.quarterArea;
    const double minElementArea = m_manager.GetMinScreenAreaForDrawPrimtiveElement();
    const bool detailAllowed = m_manager.IsAllowUseDetailTexture();
    const bool printing = m_manager.IsPrinting();
    const auto* hook = m_manager.GetPrimitiveElementCustomColorSetter();

    while (models.FindNextPrimitiveModel()) {
        // An aborted frame stops here, and again inside the element loop, and still returns true.
        if (m_view.IsAborted())
            break;
        ModelDraw draw;
        draw.textureList = m_manager.GetTextureManager().GetTextureList(models.GetTextureListID());
        const System system = models.GetSystemType();

        // Decided once, before either pass, as the passes themselves change whether the kept image
        // is valid.
        const bool pick = NeedsPickImage(models, m_view, printing);

        const std::uint32_t now = platform::Tick();
        const std::uint32_t colourTime = models.GetInvalidateTextureModeDrawingColorTime();
        // With a colour time of 1000, a tick of 86401000 still keeps the colour and 86401001 drops
        // it. The first test is needed because the unsigned difference means nothing after a wrap.
        if (now < colourTime || now - colourTime > kTextureColourLifeMs)
            models.InvalidateTextureModeDrawingColor();

        // By its use below, this matrix takes the model's own coordinates to those that the view's
        // matrices start from, and `fromModel` leads back.
        const OvbMatrix4 toModel = models.GetInstanceMatrix();
        OvbMatrix4 fromModel = toModel;
        // Culling and the view direction need the inverse; without one this model is left out and
        // the others are still drawn.
        if (!fromModel.Inverse()) {
            LogError("a primitive model's matrix has no inverse");
            continue;
        }
        // Points are multiplied from the left, so the leftmost matrix applies first: instance,
        // then view.
        draw.modelView = toModel * m_view.modelToEye;
        draw.viewModelView = m_view.modelToEye;
        draw.modelToScreen = toModel * m_view.modelToScreen;
        const OvbMatrix4 eyeToModel = m_view.eyeToModel * fromModel;
        // Transforming two points and subtracting them cancels any translation and leaves the
        // eye's z axis in model space.
        draw.viewDirection = OvbVector3(0, 0, 1) * eyeToModel - OvbVector3() * eyeToModel;
        // The planes and the eye are brought into model space once, so that the octree can be
        // tested without transforming its contents.
        OvuOctreeUtil::CalcCullingPlaneFromViewVolume(eyeToModel, camera.GetFrustumLeft(), camera.GetFrustumRight(),
                                                      camera.GetFrustumBottom(), camera.GetFrustumTop(),
                                                      camera.GetFrustumNear(), camera.GetFrustumFar(),
                                                      camera.IsParallel(), draw.planes, draw.eye);
        OvuOctreeUtil::CalcCullingPlaneFromClipPlanes(fromModel, m_view.clipPlanes, draw.planes);

        const std::optional<FamilyDraw> family = FamilyOf(m_manager, *method, system);
        // Pick comes first: its clean-up restores the buffer as it was before this model, and the
        // model's scene pass then draws into that.
        for (const int k : {0, 1}) {
            const bool picking = k == 0;
            // The pick pass does not look at the show flags. The scene pass lets a missing family
            // through so that the error below is reached.
            if (picking ? !pick : !(models.IsShow() && (!family || family->shown)))
                continue;
            if (!family) {
                LogError("a primitive model has an unknown system");
                continue;
            }
            // Light or a texture would alter the colours, and in the pick pass the colours are the
            // ids.
            const bool lighting = !picking && family->lighting;
            const bool textured = !picking && family->textured;
            std::vector<unsigned char> sceneColours;
            std::vector<float> sceneDepths;
            std::optional<ClearColourScope> clearColour;
            if (picking) {
                // Must come before the clear, which wipes everything that earlier models have
                // drawn.
                ReadViewport(sceneColours, sceneDepths);
                // Must be created before glClearColor, as it remembers the colour in force at that
                // moment.
                clearColour.emplace();
                glClearColor(1, 1, 1, 0);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            }
            if (lighting)
                glEnable(GL_LIGHTING);
            else
                glDisable(GL_LIGHTING);

            // Only the pick pass is untextured, and it draws ids.
            const bool detailTextures = textured && detailAllowed;
            // This cannot meet the pick pass, where `detailTextures` is false.
            if (printing && detailTextures)
                RequestPrintedTextures(models, *method, draw, minElementArea, quarter);

            // Detail tiles of textured planes first; the simple pass then draws every element over them, the depth
            // test keeping the detail where it lies in front.
            const bool fast = !detailTextures;
            const bool planeModel = system == OvmPrimitiveModel::SYSTEM_PLANE;
            for (const int subPass : {0, 1}) {
                const bool detailPass = subPass == 0;
                // Models other than planes, and planes without detail textures, have just the
                // second sub-pass.
                if (detailPass && !(detailTextures && planeModel))
                    continue;
                // A plane model has detail on in the first sub-pass and off in the second. A pipe
                // model skips the first and follows `detailAllowed` in the second.
                const bool detail = detailPass || (!planeModel && detailAllowed);
                // In the detail pass the limit is the detail boundary, so smaller plane tiles are
                // left to the simple pass.
                const double minArea =
                    (detailPass ? method->GetBoundaryAreaForDetailTextureForPlane() : minElementArea) / quarter;
                const ModelviewScope placed(draw.modelView);
                auto elements = models.GetOctreeEnumerator(draw.modelToScreen, draw.planes, draw.eye, fast, detailPass);
                elements.EnableVisibleCheck();
                elements.EnableCullingCheckForData();
                elements.SetMinArea(minArea);
                const Octree::NodeData* datum = nullptr;
                double area = 0;
                while (elements.GetNext(datum, area)) {
                    // Leaves the element loop alone; the pick clean-up below still has to run to
                    // bring the scene back.
                    if (m_view.IsAborted())
                        break;
                    if (area < minArea)
                        continue;
                    const OvmPrimitiveElementData& data = *datum->element;
                    const double pixels = area * quarter;
                    // Ids must go into the pick image now, so translucency is ignored while
                    // picking.
                    if (!picking && (data.IsTmpTransparent() || family->transparent)) {
                        // Stays 0 for an element type that the view box test does not know, as
                        // that test then returns true without writing a depth.
                        float depth = 0;
                        if (!OvvPrimitiveModelDrawMethod::IsElementInViewBox(data, camera, draw.modelView, depth))
                            continue;
                        // A temporarily transparent element is queued at any depth. One that is
                        // transparent through its family falls through when it is far enough away,
                        // and is drawn opaque below.
                        if (data.IsTmpTransparent() || !IsFarEnoughToBeOpaque(depth)) {
                            m_view.state.transparent.emplace(depth,
                                                             std::make_unique<LC_PrimitiveDrawInfoForTransparent>(
                                                                 &data, datum->GetTileKey(), draw.textureList, relative,
                                                                 draw.modelView, draw.viewModelView, draw.viewDirection,
                                                                 pixels, lighting, detail, detailPass));
                            continue;
                        }
                    }
                    // The tile key matters for detail tiles; in the simple pass a plane is drawn
                    // whole like any other element.
                    if (detailPass && data.GetType() == OvmPrimitiveElementData::PRIMITIVE_PLANE)
                        method->DrawPrimitiveElementPlane(static_cast<const OvmPrimitiveElementPlaneData&>(data),
                                                          datum->GetTileKey(), picking, false, draw.modelView,
                                                          draw.viewDirection, relative, draw.viewModelView,
                                                          draw.textureList, detail, pixels, hook, 1.0f, false);
                    else
                        method->DrawPrimitiveElement(data, picking, false, draw.modelView, draw.viewDirection, relative,
                                                     draw.viewModelView, draw.textureList, detail, pixels, hook, 1.0f,
                                                     false);
                }
            }

            if (picking) {
                // The ids are kept for picking, and the scene is put back as it was. An image that an aborted frame
                // cut short is not kept, or an unchanged view would go on picking from it.
                const ClipPlaneSuspension unclipped;
                if (m_view.IsAborted()) {
                    // Marking the image invalid makes NeedsPickImage ask for it again in a later
                    // frame, even if the camera has not moved.
                    models.InvalidateGLDepthAndColorBufferForPick(viewId);
                } else {
                    ReadViewport(models.ModifyGLColorBufferForPick(viewId), models.ModifyGLDepthBufferForPick(viewId));
                    // Set after both buffers are filled, so that a valid mark stands for a
                    // complete pair.
                    models.SetValidGLDepthAndColorBufferForPick(viewId, true);
                }
                // Brings back the scene's clear colour before the clear, which would otherwise
                // fill with the pick pass's white.
                clearColour.reset();
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                RestoreViewport(sceneColours, sceneDepths);
                glDepthFunc(GL_LESS);
            }
        }
    }
    return true;
}

} // namespace ovbase
