/*
 * Draws reference models through the hbx library. A caller prepares a model, draws it and releases
 * it, in that order: PrepareModel stores the placement and the assembly tree, DrawModel sets
 * colour, view mode and sections and starts the library's drawing, and the view's getters supply
 * matrices and models to match. The placement is shared by all views, so one model must be
 * finished before the next is prepared.
 */
#include "draw/HbxViews.h"

#include "draw/GlScopes.h"
#include "draw/ManagerState.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmRefModel.h"

#include <cmath>
#include <mutex>

namespace ovbase {
namespace {

constexpr double kMinNormalLength = 1e-12;
constexpr float kBackFace[4] = {0.5f, 0.5f, 0.375f, 1.0f};

/// The prepared model's placement, shared by all views: one model is drawn at a time.
struct ModelPlacement {
    OvbMatrix4 matrix;
    OvbMatrix4 inverse;
};
ModelPlacement& Placement() {
    static ModelPlacement placement;
    return placement;
}

hbx::GMatrix4 ToLibrary(const OvbMatrix4& matrix) {
    return hbx::GMatrix4(matrix.Data());
}

OvbMatrix4 Scaled(const OvbMatrix4& matrix, double scale) {
    return matrix * OvbMatrix4().Scale(scale);
}

// Red goes into the highest byte and alpha into the lowest: {255, 128, 0} with alpha 127 gives
// 0xFF80007F. Alpha keeps just its low 8 bits, so 256 would become 0.
std::uint32_t PackColor(const std::array<unsigned char, 3>& rgb, int alpha) {
    return std::uint32_t{rgb[0]} << 24 | std::uint32_t{rgb[1]} << 16 | std::uint32_t{rgb[2]} << 8 |
           static_cast<std::uint32_t>(alpha & 0xFF);
}

} // namespace

st_HbxOpenGLDraw::st_HbxOpenGLDraw(const st_HbxView& view) : hbx::HbxOpenGLDraw(view) {}

bool st_HbxOpenGLDraw::SetupColor(hbx::HbxColor color) {
    const bool wasTransparency = IsTransparency();
    if (m_transparent) {
        SetTransparency(true);
        // An opaque colour takes the model's alpha, and a colour with an alpha of its own keeps
        // it. With m_alpha at 128, 255 becomes 128 and 60 stays 60; with m_alpha at 255 the result
        // is 254, so that the colour still counts as transparent.
        if (color.alpha == 255)
            color.alpha = static_cast<std::uint8_t>(m_alpha < 255 ? m_alpha : 254);
    }
    const bool result = hbx::HbxOpenGLDraw::SetupColor(color);
    // The flag is read before it is put back below, so it speaks for this colour. Back faces get
    // their own colour only on opaque surfaces that are not highlighted.
    if (!IsTransparency() && m_highlightDepth == 0)
        glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, kBackFace);
    SetTransparency(wasTransparency);
    return result;
}

void st_HbxOpenGLDraw::DrawFace(const hbx::HbxFace& face, bool vertexColors) {
    if (m_normalize)
        glEnable(GL_NORMALIZE);
    if (!m_transparent) {
        hbx::HbxOpenGLDraw::DrawFace(face, vertexColors);
        return;
    }
    const GlSwitchScope blending(GL_BLEND, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    hbx::HbxOpenGLDraw::DrawFace(face, vertexColors);
}

st_HbxView::st_HbxView(OvvDrawMethodManager* manager, int viewId, const std::vector<OvmFiles*>& projects)
    : m_manager(manager), m_viewId(viewId), m_draw(*this) {
    hbx::HbxModelSet models;
    for (const OvmFiles* project : projects) {
        for (const OvmRefModel* model : project ? project->GetRefModelArray() : std::vector<OvmRefModel*>{}) {
            if (hbx::HbxModelStatus* status = model ? model->GetHbxModel(false) : nullptr)
                models.insert(status);
        }
    }
    hbx::HbxDataSpace& dataSpace = hbx::HbxDataSpace::GetInstance();
    // The view is opened before trees are added, and it starts listening last. The destructor goes
    // the other way round, so events can reach the view only while its containers are in use.
    dataSpace.OpenView(this, models);
    for (const hbx::HbxModelStatus* model : models)
        GetAssemblyTree().AddTreeOfModel(model);
    dataSpace.AddEventListener(this);
}

st_HbxView::~st_HbxView() {
    hbx::HbxDataSpace& dataSpace = hbx::HbxDataSpace::GetInstance();
    dataSpace.RemoveEventListener(this);
    m_current.clear();
    m_trees.clear();
    dataSpace.CloseView(this);
}

const OvvDrawMethodManagerViewInfo& st_HbxView::Camera() const {
    return m_manager->GetViewInfo(m_viewId);
}

bool st_HbxView::PrepareModel(const OvbMatrix4& totalMatrix, const OvmRefModel* model) {
    hbx::HbxModelStatus* status = model ? model->GetHbxModel(true) : nullptr;
    if (!status)
        return false;
    m_current = {status};
    m_polygonModel = model->IsPolygonTypeRefModel();
    auto found = m_trees.find(status);
    if (found == m_trees.end()) {
        hbx::HbxOpenGLDrawAssemblyTree* tree = GetAssemblyTree().GetTreeOfModel(status);
        if (!tree)
            tree = GetAssemblyTree().AddTreeOfModel(status);
        found = m_trees.emplace(status, tree).first;
    }
    m_tree = found->second;
    ModelPlacement& placement = Placement();
    placement.matrix = totalMatrix;
    placement.inverse = totalMatrix;
    // Inverse() works in place and reports failure; a placement that cannot be inverted then
    // counts as the identity wherever the inverse is used.
    if (!placement.inverse.Inverse())
        placement.inverse = OvbMatrix4();
    return true;
}

void st_HbxView::DrawModel(const std::optional<std::array<unsigned char, 3>>& rgb, bool transparent, int alpha) {
    const double scale = m_manager->GetDrawScale();
    m_draw.m_scale = scale;
    m_draw.m_normalize = scale < 0.99999999 || scale > 1.00000001;

    std::optional<hbx::HbxAssemblyColor> previous;
    // An override colour is set on the root of the tree and carries its own alpha, so the
    // drawing's transparency is switched off. Without one, or without a tree, SetupColor applies
    // the alpha colour by colour.
    if (rgb && m_tree) {
        m_draw.m_transparent = false;
        m_draw.m_alpha = 255;
        const unsigned mode = hbx::HbxAssemblyColor::kFaces | hbx::HbxAssemblyColor::kEdges |
                              (transparent ? hbx::HbxAssemblyColor::kAlpha : 0u);
        previous = m_tree->SetAssemblyTreeColor(hbx::kRootInstanceId, {mode, PackColor(*rgb, alpha)});
    } else {
        m_draw.m_transparent = transparent;
        m_draw.m_alpha = transparent ? alpha : 255;
    }
    const auto restoreColor = [&] {
        if (previous)
            m_tree->SetAssemblyTreeColor(hbx::kRootInstanceId, *previous);
    };

    const RefModelViewMode mode = ViewMode();
    m_draw.m_drawTriangles = mode == RefModelViewMode::FacesAndEdges || mode == RefModelViewMode::Faces ||
                             mode == RefModelViewMode::SemiTransparent;
    m_draw.m_drawLines = mode == RefModelViewMode::Edges || mode == RefModelViewMode::FacesAndEdges;

    // The sections in the model's own coordinates; the library's normal points to the side cut away.
    const OvvClipPlanes& planes = m_manager->GetClipPlanes(m_viewId);
    const OvbMatrix4& inverse = Placement().inverse;
    for (int i = 0; i < hbx::HbxOpenGLStatus::kClipPlaneCount; ++i) {
        hbx::st_SectionInfo section;
        section.enabled = planes.IsEnabledPlane(i);
        if (section.enabled) {
            double equation[4] = {};
            planes.GetPlane(i, equation);
            const OvbVector3 n(equation[0], equation[1], equation[2]);
            // So short a normal gives no usable plane, and its squared length is a divisor below,
            // so the model is not drawn at all.
            if (n.Length() < kMinNormalLength) {
                restoreColor();
                return;
            }
            // The point of the plane nearest the origin: for the equation (0, 0, 2, -10) it is n *
            // (10 / 4) = (0, 0, 5). The inverse placement then takes it into the model's
            // coordinates.
            const OvbCoord3 point = (OvbCoord3() + n * (-equation[3] / n.LengthSQ())) * inverse;
            const OvbVector3 normal = -(n * inverse);
            section.point = {point.x(), point.y(), point.z()};
            section.normal = {normal.x(), normal.y(), normal.z()};
        }
        // Disabled sections are passed on too, so that one enabled for an earlier model does not
        // stay in m_draw.
        m_draw.SetClipPlane(i, section);
    }
    m_draw.Draw();
    restoreColor();
}

void st_HbxView::ReleaseModel() {
    m_current.clear();
}

RefModelViewMode st_HbxView::ViewMode() const {
    return m_polygonModel ? m_manager->GetPolygonViewMode() : m_manager->GetRefModelViewMode();
}

hbx::GMatrix4 st_HbxView::GetModelViewMatrix() const {
    return ToLibrary(Scaled(Placement().matrix, m_manager->GetDrawScale()) * Camera().GetModelviewMatrix());
}

hbx::GMatrix4 st_HbxView::GetModelViewMatrixInv() const {
    // The steps are undone in the opposite order: camera, draw scale, placement. With a draw scale
    // of 0.001, the forward matrix turns a length of 2000 into 2, and the factor here is 1000.
    return ToLibrary(Scaled(Camera().GetModelviewMatrixInv(), 1 / m_manager->GetDrawScale()) * Placement().inverse);
}

hbx::GMatrix4 st_HbxView::GetProjectionMatrix() const {
    return ToLibrary(Camera().GetProjectionMatrix());
}

hbx::GMatrix4 st_HbxView::GetModelViewProjectionMatrix() const {
    return ToLibrary(Scaled(Placement().matrix, m_manager->GetDrawScale()) * Camera().GetModelviewProjectionMatrix());
}

hbx::GMatrix4 st_HbxView::GetModelViewProjectionMatrixInv() const {
    return ToLibrary(Scaled(Camera().GetModelviewProjectionMatrixInv(), 1 / m_manager->GetDrawScale()) *
                     Placement().inverse);
}

bool st_HbxView::HbxIsDrawTriangle() const {
    if (!m_manager)
        return hbx::HbxViewInterface::HbxIsDrawTriangle();
    const RefModelViewMode mode = ViewMode();
    return mode == RefModelViewMode::FacesAndEdges || mode == RefModelViewMode::Faces ||
           mode == RefModelViewMode::SemiTransparent;
}

bool st_HbxView::HbxIsDrawLine() const {
    if (!m_manager)
        return hbx::HbxViewInterface::HbxIsDrawLine();
    const RefModelViewMode mode = ViewMode();
    return mode == RefModelViewMode::Edges || mode == RefModelViewMode::FacesAndEdges;
}

const hbx::HbxModelSet& st_HbxView::GetModelsToDraw() const {
    // Between PrepareModel and ReleaseModel this is the prepared model alone; with none prepared
    // it is all the models of the view.
    return m_current.empty() ? GetModels() : m_current;
}

bool st_HbxView::OnModelClosing(hbx::HbxModelStatus& model) {
    // Both containers are keyed by the model's address, which must not outlive the model: another
    // one at the same address would find the old tree.
    m_trees.erase(&model);
    m_current.erase(&model);
    return true;
}

} // namespace ovbase
