#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ovbase {

class OvmFiles;
class OvmTriangleSet;

/// Finds the points of a project's shown clouds that lie inside or on a closed mesh.
///
/// Setup turns the mesh into a tree of free and occupied cells, or loads that tree from a ".otn" file of the kernel's
/// out-of-core folder when one fits the mesh, also after the mesh was moved as a whole. With the environment variable
/// STM_SAVE_OTN set, a tree that had to be built is saved there. Single-threaded; the caller keeps the project still.
class OVBASE_API OvuDetectInclusion {
public:
    enum LASTSTATUS : int {
        kReady = 0,        ///< A tree was built or loaded.
        kDetected = 1,     ///< Points were collected.
        kOverCapacity = 2, ///< Collected, but the count exceeds the capacity.
        kNotReady = 3      ///< Not set up, or the last call failed.
    };

    /// A cube of the tree in the mesh's own coordinates (mm). Children have all eight or none.
    struct Node {
        std::int32_t type = 0; ///< The triangle library's class; 5 is free.
        std::array<float, 3> center{};
        float halfSize = 0;
        std::array<std::unique_ptr<Node>, 8> children; ///< Bits 1, 2, 4: the upper half in x, y, z.
    };

    OvuDetectInclusion();
    OvuDetectInclusion(const OvuDetectInclusion& other);
    OvuDetectInclusion& operator=(const OvuDetectInclusion& other);
    virtual ~OvuDetectInclusion();

    /// Cells no larger than `minimumCell` (mm), within `tolerance` (mm) of the mesh counted as occupied; refused when
    /// that needs more than `maximumLevel` levels. Takes the mesh's matrix as the placement of every later detection.
    void Setup(OvmFiles* files, OvmTriangleSet* mesh, double tolerance, double minimumCell, std::int32_t maximumLevel);

    /// Appends the included points (three floats each, project coordinates) to `points` from index `*count` on,
    /// keeping about `ratio` (0 to 1) of those in each cell and none beyond `capacity`, and advances `*count`.
    bool DoDetect(const OvbMatrix4& placement, double ratio, std::uint64_t capacity, std::uint64_t* count,
                  float* points);
    /// With the placement of the last Setup of any object.
    bool DoDetect(double ratio, std::uint64_t capacity, std::uint64_t* count, float* points);

    LASTSTATUS GetLastStatus() const { return m_lastStatus; }
    /// Null while not set up.
    const Node* GetTree() const { return m_tree.get(); }

private:
    OvmFiles* m_files = nullptr;
    std::unique_ptr<Node> m_tree;
    LASTSTATUS m_lastStatus = kReady;
};

} // namespace ovbase
