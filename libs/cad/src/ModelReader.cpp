/*
 * Reads a model file through Assimp and flattens its node tree into shapes and placements. The
 * file is at first only validated, and IsSound then decides whether the remaining steps may run.
 * Each mesh becomes one shape, and AddPlacements walks the nodes to place the shapes by mesh
 * index. The result is empty if the import, a check or a placement fails.
 */
#include "ModelReader.h"

#include "ModelFolder.h"

#include <assimp/BaseImporter.h>
#include <assimp/Importer.hpp>
#include <assimp/importerdesc.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

namespace hbx {
namespace {

constexpr HbxColor kDefaultColor{180, 180, 180, 255};

/// Every further parser would be one more that has to stand hostile files.
void KeepSupportedFormatsOnly(Assimp::Importer& importer) {
    // Counts down because unregistering moves the later importers forward.
    for (std::size_t i = importer.GetImporterCount(); i-- > 0;) {
        const aiImporterDesc& format = *importer.GetImporterInfo(i);
        const std::string_view extensions = format.mFileExtensions;
        if (extensions == "stl" || extensions == "obj" || extensions == "ply" ||
            std::string_view(format.mName).starts_with("glTF2"))
            continue;
        // Unregistering does not delete the importer, so the pointer takes it over.
        const std::unique_ptr<Assimp::BaseImporter> unwanted(importer.GetImporter(i));
        importer.UnregisterLoader(unwanted.get());
    }
}

std::uint8_t ToByte(float fraction) {
    // NaN fails the comparison and gives 0; 0.5 gives 127.5, rounded to 128, and 2 gives 255.
    return static_cast<std::uint8_t>(std::lround(255 * (fraction > 0 ? std::min(fraction, 1.0f) : 0)));
}

HbxColor ColorOf(const aiMaterial& material) {
    aiColor4D diffuse;
    // The material Assimp makes up for meshes without one counts as having no colour.
    if (material.Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) != aiReturn_SUCCESS ||
        material.GetName() == aiString(AI_DEFAULT_MATERIAL_NAME))
        return kDefaultColor;
    // Stays 1 when the material states no opacity.
    float opacity = 1;
    material.Get(AI_MATKEY_OPACITY, opacity);
    return {ToByte(diffuse.r), ToByte(diffuse.g), ToByte(diffuse.b), ToByte(opacity)};
}

void Append(std::vector<float>& array, const aiVector3D& vector) {
    array.insert(array.end(), {vector.x, vector.y, vector.z});
}

HbxFace ToFace(const aiMesh& mesh, const aiMaterial& material) {
    HbxFace face;
    // Meshes of points or lines give an empty face, which AddPlacements passes over.
    if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || !mesh.HasNormals())
        return face;
    face.color = ColorOf(material);
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        Append(face.vertices, mesh.mVertices[i]);
        Append(face.normals, mesh.mNormals[i]);
        if (const aiColor4D* colors = mesh.mColors[0])
            face.vertexColors.push_back({ToByte(colors[i].r), ToByte(colors[i].g), ToByte(colors[i].b)});
    }
    for (const aiFace& polygon : std::span(mesh.mFaces, mesh.mNumFaces)) {
        if (polygon.mNumIndices == 3)
            face.indices.insert(face.indices.end(), polygon.mIndices, polygon.mIndices + 3);
    }
    return face;
}

/// What Assimp's own validation lets through. A face without corners would abort its triangulation.
bool IsSound(const aiMesh* mesh) {
    if (std::ranges::count(std::span(mesh->mFaces, mesh->mNumFaces), 0u, &aiFace::mNumIndices) != 0)
        return false;
    return std::ranges::all_of(std::span(mesh->mVertices, mesh->mNumVertices), [](const aiVector3D& vertex) {
        return std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z);
    });
}

/// Assimp transforms column vectors.
GMatrix4 ToMatrix(const aiMatrix4x4& source) {
    // The transpose moves Assimp's translation from column 3 to row 3, where GCoord3 expects it.
    // Column 3 keeps its initial values.
    GMatrix4 matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            matrix(row, column) = source[column][row];
    }
    return matrix;
}

/// Within the range of a float, so that no placed vertex overflows.
bool IsSane(const GMatrix4& matrix) {
    // NaN fails this comparison too and is refused.
    return std::ranges::all_of(std::span(matrix.Data(), 16),
                               [](double value) { return std::abs(value) <= std::numeric_limits<float>::max(); });
}

bool AddPlacements(const aiNode& root, ModelContent& content) {
    // An explicit stack, so that deep nesting cannot exhaust the call stack.
    for (std::vector pending{std::pair(&root, GMatrix4())}; !pending.empty();) {
        const aiNode& node = *pending.back().first;
        // The node's own matrix applies first, then those of its ancestors.
        const GMatrix4 matrix = ToMatrix(node.mTransformation) * pending.back().second;
        pending.pop_back();
        if (!IsSane(matrix))
            return false;
        for (unsigned shape : std::span(node.mMeshes, node.mNumMeshes)) {
            if (!content.shapes[shape].indices.empty())
                content.placements.push_back({shape, matrix});
        }
        // Pushed in reverse so that the first child is popped first. BuildModel numbers the
        // instances in this order.
        for (unsigned i = node.mNumChildren; i-- > 0;)
            pending.emplace_back(node.mChildren[i], matrix);
    }
    return true;
}

} // namespace

std::optional<ModelContent> ReadModel(const platform::SystemPath& path) {
    const platform::SystemPath file = platform::AbsolutePath(path);
    Assimp::Importer importer;
    KeepSupportedFormatsOnly(importer);
    // The importer takes ownership of the handler.
    importer.SetIOHandler(new ModelFolder(file));

    const aiScene* scene = importer.ReadFile(file.string(), aiProcess_ValidateDataStructure);
    if (!scene || !std::ranges::all_of(std::span(scene->mMeshes, scene->mNumMeshes), IsSound))
        return std::nullopt;
    // Many STL files have zero normals; those count as invalid data and are generated anew.
    scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_FindInvalidData |
                                         aiProcess_GenNormals | aiProcess_JoinIdenticalVertices);
    if (!scene)
        return std::nullopt;

    ModelContent content;
    // Empty faces are kept as well, so that the mesh indices in the nodes fit `shapes`. The scene
    // dies with the importer, hence the copies.
    for (const aiMesh* mesh : std::span(scene->mMeshes, scene->mNumMeshes))
        content.shapes.push_back(ToFace(*mesh, *scene->mMaterials[mesh->mMaterialIndex]));
    if (!AddPlacements(*scene->mRootNode, content))
        return std::nullopt;
    return content;
}

} // namespace hbx
