#pragma once

#include "ovbase/spatial/OvuDetectInclusion.h"

#include "jtns/JtwMultiTriangle.h"
#include "platform/Path.h"

#include <memory>
#include <optional>

namespace ovbase::inclusion {

/// Leaf cell size (mm) and level for a mesh whose box has `side` as its largest extent. Empty for a side, tolerance
/// or minimum cell that is negative, zero (the cell) or not finite.
struct CellLevel {
    double cell;
    int level;
};
std::optional<CellLevel> CalcCellLevel(double side, double tolerance, double minimumCell);

/// The tree stored in a cache file, moved with the mesh, when the file was written for this mesh (up to a common
/// translation) with this tolerance and a minimum cell that gives the same cell. Updates the stored minimum cell.
std::unique_ptr<OvuDetectInclusion::Node> LoadTree(const platform::SystemPath& path, const jtns::JtwMultiTriangle& mesh,
                                                   double tolerance, double minimumCell);

/// Writes a new cache file in `folder` under a name that is free. False when none could be written.
bool SaveTree(const platform::SystemPath& folder, const OvuDetectInclusion::Node& tree,
              const jtns::JtwMultiTriangle& mesh, double tolerance, double minimumCell, double side, double cell);

} // namespace ovbase::inclusion
