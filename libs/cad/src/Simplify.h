#pragma once

#include "hbx/HbxOutOfCore.h"

namespace hbx {

/// Merges the vertices within each cube of a grid with `cells` cubes (at most 65535) along the face's longest side, and
/// drops the triangles that collapse. No vertex moves further than a cube's diagonal, and creases keep their normals.
HbxFace Simplify(const HbxFace& face, int cells);

} // namespace hbx
