#pragma once

#include "hbx/HbxOutOfCore.h"

#include <vector>

namespace hbx {

/// What a model file holds, with its assemblies flattened.
struct ModelContent {
    struct Placement {
        std::size_t shape;
        GMatrix4 matrix;
    };

    std::vector<HbxFace> shapes;
    /// Only of shapes that have triangles.
    std::vector<Placement> placements;
};

inline GCoord3 VertexOf(const HbxFace& face, std::size_t index) {
    return {face.vertices[3 * index], face.vertices[3 * index + 1], face.vertices[3 * index + 2]};
}

inline std::size_t VertexCount(const HbxFace& face) {
    return face.vertices.size() / 3;
}

inline GBox BoxOf(const HbxFace& face, const GMatrix4& placement = {}) {
    GBox box;
    for (std::size_t i = 0; i < VertexCount(face); ++i)
        box.Add(VertexOf(face, i) *= placement);
    return box;
}

} // namespace hbx
