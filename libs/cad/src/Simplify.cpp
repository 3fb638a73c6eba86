/*
 * Coarsens a triangle mesh by clustering its vertices. Representatives sorts the vertices into
 * grid cubes and names one for each occupied cube; Simplify then walks the triangles, skips those
 * with two corners in one cube, and copies a vertex only when a kept triangle first uses it, so
 * unused ones disappear.
 */
#include "Simplify.h"

#include "ModelContent.h"

#include <unordered_map>

namespace hbx {
namespace {

/// For each vertex, the first vertex of its cube.
std::vector<std::uint32_t> Representatives(const HbxFace& face, int cells) {
    const GBox box = BoxOf(face);
    const double side = box.Extent(box.LongestAxis());
    // With 100 cells on a side of 50 the scale is 2, so an offset of 10.3 falls into cube 20. A
    // face without extent gets a single cube.
    const double scale = side > 0 ? cells / side : 0;
    std::unordered_map<std::uint64_t, std::uint32_t> firstInCube;
    std::vector<std::uint32_t> representatives(VertexCount(face));
    for (std::uint32_t i = 0; i < representatives.size(); ++i) {
        // Packs 16 bits per axis. The far end of the longest side gets index `cells` itself, which
        // must still fit.
        std::uint64_t cube = 0;
        for (int axis = 0; axis < 3; ++axis)
            cube = cube << 16 | static_cast<std::uint64_t>((VertexOf(face, i)[axis] - box.min[axis]) * scale);
        representatives[i] = firstInCube.try_emplace(cube, i).first->second;
    }
    return representatives;
}

void AppendTriple(std::vector<float>& to, const std::vector<float>& from, std::size_t index) {
    to.insert(to.end(), {from[3 * index], from[3 * index + 1], from[3 * index + 2]});
}

} // namespace

HbxFace Simplify(const HbxFace& face, int cells) {
    constexpr std::uint32_t kUnused = UINT32_MAX;
    const std::vector<std::uint32_t> representatives = Representatives(face, cells);
    std::vector<std::uint32_t> newIndices(representatives.size(), kUnused);
    HbxFace coarse;
    coarse.color = face.color;

    // Vertices merged into one cube share a position but keep separate entries, each with its own
    // normal and colour.
    const auto addCorner = [&](std::uint32_t vertex) {
        if (newIndices[vertex] == kUnused) {
            newIndices[vertex] = static_cast<std::uint32_t>(VertexCount(coarse));
            AppendTriple(coarse.vertices, face.vertices, representatives[vertex]);
            AppendTriple(coarse.normals, face.normals, vertex);
            if (!face.vertexColors.empty())
                coarse.vertexColors.push_back(face.vertexColors[vertex]);
        }
        coarse.indices.push_back(newIndices[vertex]);
    };

    for (std::size_t i = 0; i < face.indices.size(); i += 3) {
        const std::uint32_t a = face.indices[i];
        const std::uint32_t b = face.indices[i + 1];
        const std::uint32_t c = face.indices[i + 2];
        if (representatives[a] == representatives[b] || representatives[b] == representatives[c] ||
            representatives[c] == representatives[a])
            continue;
        for (std::uint32_t vertex : {a, b, c})
            addCorner(vertex);
    }
    return coarse;
}

} // namespace hbx
