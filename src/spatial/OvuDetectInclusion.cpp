/*
 * Finds the points of the loaded point clouds that fall inside, or within a tolerance of, a
 * triangle mesh. Setup turns the mesh into a tree of cells in the mesh's own coordinates, loaded
 * from a cache file or built through an octree, and must succeed before DoDetect can run. DoDetect
 * walks each shown cloud with a collector that skips boxes away from occupied cells, looks up the
 * cell of each remaining point and appends accepted points to the caller's buffer. The mesh
 * placement is shared by the whole process under a mutex, while the tree and the status belong to
 * each object.
 */
#include "ovbase/spatial/OvuDetectInclusion.h"

#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/model/OvmTriangleSet.h"
#include "spatial/InclusionTreeFile.h"

#include "jtns/JtOctree.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Process.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmGpPointEditor.h"
#include "wql/WqmPointCloud.h"
#include "wql/WqmTriangleSet.h"

#include <cmath>
#include <cwctype>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>

namespace ovbase {
namespace {

using Node = OvuDetectInclusion::Node;

constexpr std::int32_t kFreeCell = jtns::JT_OCTREE_OUTSIDE;
constexpr double kSqrt3 = 1.73205081;
constexpr double kContainsMargin = 1e-12;
constexpr double kTriangleContactDistance = 1e-5;

/// Where the mesh of the last Setup lies; shared by every object, as the matrix-less DoDetect promises.
struct Placement {
    std::mutex mutex;
    OvbMatrix4 matrix;
};

// The static local is built once, on first use, and that is thread-safe in C++. Its matrix must be
// read and written only with the mutex held.
Placement& ProcessPlacement() {
    static Placement placement;
    return placement;
}

std::unique_ptr<Node> CopyTree(const Node& from) {
    auto to = std::make_unique<Node>();
    to->type = from.type;
    to->center = from.center;
    to->halfSize = from.halfSize;
    for (int octant = 0; octant < 8; ++octant)
        if (from.children[octant])
            to->children[octant] = CopyTree(*from.children[octant]);
    return to;
}

// Child indexes carry over unchanged, and FindLeaf relies on their order: bit 0 for upper x, bit 1
// for upper y, bit 2 for upper z. The copy owns all its nodes, so it stays valid after the octree
// is gone.
std::unique_ptr<Node> CopyTree(const jtns::JtOctreeNode& from) {
    auto to = std::make_unique<Node>();
    to->type = from.GetType();
    for (int axis = 0; axis < 3; ++axis)
        to->center[axis] = static_cast<float>(from.GetCenter()[axis]);
    to->halfSize = static_cast<float>(from.GetHalfSize());
    if (from.HasChildren())
        for (int octant = 0; octant < jtns::JtOctreeNode::kChildNum; ++octant)
            to->children[octant] = CopyTree(from.GetChild(octant));
    return to;
}

/// A box of the cloud carried into the mesh's coordinates: a parallelepiped, held as its centre and the three slabs
/// between its pairs of faces (unit normal and half width, mm). A placement that scales unevenly makes the slabs
/// oblique; a rigid or evenly scaled one leaves them at right angles, and then the distance to the box is exact.
struct MappedBox {
    OvbCoord3 center;
    std::array<OvbVector3, 3> normals;
    std::array<double, 3> halfWidths;
    bool rightAngled = true;
};

double Dot(const OvbVector3& a, const OvbVector3& b) {
    return a.x() * b.x() + a.y() * b.y() + a.z() * b.z();
}

OvbVector3 Cross(const OvbVector3& a, const OvbVector3& b) {
    return {a.y() * b.z() - a.z() * b.y(), a.z() * b.x() - a.x() * b.z(), a.x() * b.y() - a.y() * b.x()};
}

// Points are row vectors here, so the matrix rows are the images of the axes and the translation
// touches only the centre. For a 2 x 4 x 6 box under the identity, the half edges are (1,0,0),
// (0,2,0) and (0,0,3); the cross product of the last two is (6,0,0), which gives the unit normal x
// and a half width of 1.
MappedBox MapBox(const float box[2][3], const OvbMatrix4& cloudToMesh) {
    MappedBox mapped;
    mapped.center =
        OvbCoord3((box[0][0] + box[1][0]) * 0.5, (box[0][1] + box[1][1]) * 0.5, (box[0][2] + box[1][2]) * 0.5) *
        cloudToMesh;
    std::array<OvbVector3, 3> edges;
    for (int axis = 0; axis < 3; ++axis)
        edges[axis] = OvbVector3(cloudToMesh.Value(axis, 0), cloudToMesh.Value(axis, 1), cloudToMesh.Value(axis, 2)) *
                      ((double{box[1][axis]} - box[0][axis]) * 0.5);
    constexpr double kRightAngle = 1e-9;
    for (int axis = 0; axis < 3; ++axis) {
        const OvbVector3& a = edges[(axis + 1) % 3];
        const OvbVector3& b = edges[(axis + 2) % 3];
        // Compares the cosine of the angle with the limit, so the size of the box does not matter.
        // The three turns of the loop cover the three pairs of edges.
        if (std::abs(Dot(a, b)) > kRightAngle * std::sqrt(Dot(a, a) * Dot(b, b)))
            mapped.rightAngled = false;
        OvbVector3 normal = Cross(a, b);
        const double length = std::sqrt(Dot(normal, normal));
        if (length > 0) {
            normal /= length;
            mapped.halfWidths[axis] = std::abs(Dot(edges[axis], normal));
        } else {
            // A flat box: its own edge gives the direction, or none at all.
            const double edgeLength = std::sqrt(Dot(edges[axis], edges[axis]));
            normal = edgeLength > 0 ? edges[axis] / edgeLength : OvbVector3(axis == 0, axis == 1, axis == 2);
            mapped.halfWidths[axis] = edgeLength;
            // The normal did not come from the cross product here, so the slabs may not be at
            // right angles and the combined distance test has to stay off.
            mapped.rightAngled = false;
        }
        mapped.normals[axis] = normal;
    }
    return mapped;
}

/// Whether the box reaches an occupied cell of the subtree. Each cell is tested through its bounding sphere.
bool TouchesOccupied(const Node& node, const MappedBox& box) {
    // A free node ends the search for its whole subtree, whatever children it has.
    if (node.type == kFreeCell)
        return false;
    // Half the diagonal of the cell, so the sphere encloses the cell. The test may report a touch
    // for a near miss but does not lose a cell that the box reaches.
    const double radius = kSqrt3 * node.halfSize;
    const OvbVector3 offset(node.center[0] - box.center.x(), node.center[1] - box.center.y(),
                            node.center[2] - box.center.z());
    double squaredOutside = 0;
    for (int axis = 0; axis < 3; ++axis) {
        const double along = Dot(box.normals[axis], offset);
        const double width = box.halfWidths[axis];
        // Distance from the cell centre to the slab along its normal, zero when the centre lies
        // between the two faces.
        const double outside = along - width > 0 ? along - width : (along + width < 0 ? -(along + width) : 0);
        if (outside > radius)
            return false;
        squaredOutside += outside * outside;
    }
    // With perpendicular slabs the three distances add up by Pythagoras, which also rejects cells
    // off an edge or corner of the box. With halfSize 1 the radius is about 1.732: distances 1.5,
    // 1.5 and 0 pass one by one, but 4.5 exceeds 3 and the cell is rejected.
    if (box.rightAngled && squaredOutside > double{node.halfSize} * node.halfSize * kSqrt3 * kSqrt3)
        return false;
    bool leaf = true;
    for (const auto& child : node.children) {
        if (!child)
            continue;
        leaf = false;
        if (TouchesOccupied(*child, box))
            return true;
    }
    // An occupied node without children counts as touched. One with children counts only through
    // them, so it gives false once they have all been missed.
    return leaf;
}

bool Contains(const Node& node, const OvbCoord3& point) {
    for (int axis = 0; axis < 3; ++axis)
        if (std::abs(point[axis] - node.center[axis]) > node.halfSize + kContainsMargin)
            return false;
    return true;
}

/// The leaf that holds the point; null outside the root.
const Node* FindLeaf(const Node& root, const OvbCoord3& point) {
    if (!Contains(root, point))
        return nullptr;
    const Node* node = &root;
    for (;;) {
        const int octant = (point.x() >= node->center[0] ? 1 : 0) | (point.y() >= node->center[1] ? 2 : 0) |
                           (point.z() >= node->center[2] ? 4 : 0);
        const Node* child = node->children[octant].get();
        // With no child in that octant the walk stops, and the type of the current node answers
        // for the point.
        if (!child)
            return node;
        node = child;
    }
}

/// Collects the included points of one cloud.
class LC_PointCollectorForInterferenceDetection final : public wql::WqmGpPointEditorBase {
public:
    struct Output {
        std::uint64_t capacity;
        std::uint64_t* count;
        float* points;
    };

    LC_PointCollectorForInterferenceDetection(const Node& tree, const OvbMatrix4& cloudMatrix,
                                              const OvbMatrix4& placementInverse, const unsigned char* layerMask,
                                              double ratio, Output output)
        : m_tree(tree),
          m_cloudMatrix(cloudMatrix),
          m_placementInverse(placementInverse),
          m_cloudToMesh(cloudMatrix * placementInverse),
          m_layerMask(layerMask),
          m_ratio(ratio),
          m_output(output) {}

    int CheckNodeBox(const float box[2][3]) override {
        return TouchesOccupied(m_tree, MapBox(box, m_cloudToMesh)) ? 0 : -1;
    }

    // Lets every point through, since the real test needs the point's index and is done in
    // DoForPoint.
    int CheckPoint(const float[3]) override { return 1; }

    int DoForPoint(std::uint64_t index, const float position[3]) override {
        // Once the buffer is full, further points are passed over and the count stays at the
        // capacity. The buffer must hold three floats for each point of capacity.
        if (*m_output.count >= m_output.capacity)
            return 0;
        const OvbCoord3 world = OvbCoord3(position) * m_cloudMatrix;
        const Node* leaf = FindLeaf(m_tree, world * m_placementInverse);
        // KeepForRatio has to come last because it changes the counts: a point in a free cell or
        // on a hidden layer must not use up the cell's share.
        if (!leaf || leaf->type == kFreeCell || !IsOnVisibleLayer(index) || !KeepForRatio(*leaf))
            return 0;
        float* out = m_output.points + 3 * *m_output.count;
        // The result is in world coordinates; the mesh coordinates serve only for the lookup.
        for (int axis = 0; axis < 3; ++axis)
            out[axis] = static_cast<float>(world[axis]);
        ++*m_output.count;
        return 0;
    }

private:
    // Without a mask every layer is visible. A point whose layer cannot be read is treated as
    // lying on layer 0. The index is one byte, so the mask needs an entry for every layer number
    // that occurs, up to 255.
    bool IsOnVisibleLayer(std::uint64_t index) const {
        if (!m_layerMask)
            return true;
        const wql::WqmPointCloud* cloud = GetPointCloud();
        if (!cloud)
            return false;
        std::uint8_t layer = 0;
        if (!cloud->GetLayer(index, layer))
            layer = 0;
        return m_layerMask[layer] != 0;
    }

    /// Keeps the point when fewer than `ratio` of the cell's points seen so far were kept.
    bool KeepForRatio(const Node& leaf) {
        if (m_ratio >= 1)
            return true;
        auto& [accepted, seen] = m_cellCounts[&leaf];
        // Counted before the division, so the divisor is at least 1. With ratio 0.5 the tests are
        // 0/1, 1/2, 1/3 and 2/4, which keeps the first and third points and drops the second and
        // fourth. Ratio 0 keeps none.
        ++seen;
        if (static_cast<double>(accepted) / seen >= m_ratio)
            return false;
        ++accepted;
        return true;
    }

    const Node& m_tree;
    const OvbMatrix4 m_cloudMatrix;
    const OvbMatrix4 m_placementInverse;
    const OvbMatrix4 m_cloudToMesh;
    const unsigned char* m_layerMask;
    const double m_ratio;
    const Output m_output;
    std::map<const Node*, std::pair<std::int32_t, std::int32_t>> m_cellCounts;
};

/// The folder of cache files; empty when the kernel has no out-of-core folder.
platform::SystemPath CacheFolder() {
    const std::string base = wql::WqmGpOutOfCoreManager::GetOutOfCoreFileBase();
    return base.empty() ? platform::SystemPath() : platform::SystemPath(base) / "otn";
}

/// "*.otn", in any case.
bool HasCacheExtension(const std::wstring& name) {
    constexpr std::wstring_view kExtension = L".otn";
    // At least one character must precede the extension, so a file named just ".otn" is refused.
    // The check also keeps the index below from wrapping around.
    if (name.size() <= kExtension.size())
        return false;
    for (std::size_t i = 0; i < kExtension.size(); ++i)
        if (std::towlower(static_cast<std::wint_t>(name[name.size() - kExtension.size() + i])) !=
            static_cast<std::wint_t>(kExtension[i]))
            return false;
    return true;
}

std::unique_ptr<Node> LoadFirstCache(const platform::SystemPath& folder, const jtns::JtwMultiTriangle& mesh,
                                     double tolerance, double minimumCell) {
    if (folder.empty())
        return nullptr;
    // A cache: a file that cannot be seen is a miss, and the tree is built again under a new name.
    for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(folder)) {
        if (entry.info.kind != platform::FileKind::Regular || !HasCacheExtension(entry.name))
            continue;
        // LoadTree decides whether a file suits this mesh, tolerance and minimum cell; the first
        // one it accepts wins, in listing order.
        if (auto tree = inclusion::LoadTree(folder / entry.name, mesh, tolerance, minimumCell))
            return tree;
    }
    return nullptr;
}

} // namespace

OvuDetectInclusion::OvuDetectInclusion() = default;

OvuDetectInclusion::OvuDetectInclusion(const OvuDetectInclusion& other)
    : m_files(other.m_files),
      m_tree(other.m_tree ? CopyTree(*other.m_tree) : nullptr),
      m_lastStatus(other.m_lastStatus) {}

OvuDetectInclusion& OvuDetectInclusion::operator=(const OvuDetectInclusion& other) {
    if (this != &other) {
        m_files = other.m_files;
        m_tree = other.m_tree ? CopyTree(*other.m_tree) : nullptr;
        m_lastStatus = other.m_lastStatus;
    }
    return *this;
}

OvuDetectInclusion::~OvuDetectInclusion() = default;

void OvuDetectInclusion::Setup(OvmFiles* files, OvmTriangleSet* mesh, double tolerance, double minimumCell,
                               std::int32_t maximumLevel) {
    // Set first, so that every early return below leaves the object not ready and without a tree.
    m_lastStatus = kNotReady;
    m_tree.reset();
    // Written as a negated comparison so that a NaN tolerance is refused along with negative ones.
    if (!files || !mesh || !(tolerance >= 0))
        return;
    {
        Placement& placement = ProcessPlacement();
        const std::scoped_lock lock(placement.mutex);
        placement.matrix = mesh->GetMatrix();
    }
    m_files = files;
    const auto* kernelMesh = static_cast<const wql::WqmTriangleSet*>(mesh->ModifyRawData());
    const jtns::JtwMultiTriangle triangles(kernelMesh);

    const bool save = !platform::EnvironmentVariable("STM_SAVE_OTN").value_or("").empty();
    const platform::SystemPath folder = CacheFolder();
    if (save && !folder.empty())
        platform::MakeFolders(folder);
    if ((m_tree = LoadFirstCache(folder, triangles, tolerance, minimumCell))) {
        m_lastStatus = kReady;
        return;
    }

    float box[2][3];
    if (!kernelMesh || !triangles.GetMinMaxBox(box))
        return;
    double side = 0;
    // The longest side of the bounding box sets the scale from which the cell size and level are
    // worked out.
    for (int axis = 0; axis < 3; ++axis)
        side = std::max(side, double{box[1][axis]} - box[0][axis]);
    const auto cellLevel = inclusion::CalcCellLevel(side, tolerance, minimumCell);
    if (!cellLevel || cellLevel->level > maximumLevel || cellLevel->level > jtns::JtOctree::kMaxLevel)
        return;

    jtns::JtOctree octree(triangles, kTriangleContactDistance);
    octree.SetLevelLimit(cellLevel->level);
    // The order matters: cells are classified once the octree is built, dilation works on the full
    // cells found that way, and the reduction comes after both.
    if (!octree.BuildOctree(tolerance) || !octree.ClassifyNodeType())
        return;
    // Widening the full cells is needed only when the tolerance is larger than one cell.
    if (tolerance > cellLevel->cell && !octree.DilateFullNodes(tolerance))
        return;
    octree.ReduceNodesForInterferenceTest();
    const auto root = octree.GetNodeFromCoord({0, 0, 0}, 1);
    if (!root)
        return;
    m_tree = CopyTree(*root);
    m_lastStatus = kReady;
    if (save && !folder.empty())
        inclusion::SaveTree(folder, *m_tree, triangles, tolerance, minimumCell, side, cellLevel->cell);
}

bool OvuDetectInclusion::DoDetect(const OvbMatrix4& placement, double ratio, std::uint64_t capacity,
                                  std::uint64_t* count, float* points) {
    OvbMatrix4 placementInverse = placement;
    // The ratio test also refuses NaN. Any failure sets kNotReady, which this same condition
    // checks, so later calls fail too until Setup succeeds again.
    if (!m_files || !m_tree || m_lastStatus == kNotReady || !(ratio >= 0 && ratio <= 1) || !count || !points ||
        !placementInverse.Inverse()) {
        m_lastStatus = kNotReady;
        return false;
    }
    // The count is not reset here: points are appended from the value the caller passes in, so a
    // fresh run needs it to start at 0.
    const LC_PointCollectorForInterferenceDetection::Output output{capacity, count, points};
    for (OvmPointCloud* cloud : m_files->GetPointCloudArray()) {
        auto* internal = dynamic_cast<OvmPointCloudInternal*>(cloud);
        if (!internal) {
            m_lastStatus = kNotReady;
            return false;
        }
        // A cloud whose file is not open has no points to offer.
        if (!internal->IsShow() || !internal->GetPointCloud())
            continue;
        LC_PointCollectorForInterferenceDetection collector(*m_tree, internal->GetMatrix(), placementInverse,
                                                            m_files->GetPointCloudLayerVisibleArray(), ratio, output);
        // Points collected before a failure stay in the buffer and in the count, so the caller has
        // to go by the return value.
        if (!internal->GetPointCloud()->DoForPoint(&collector)) {
            m_lastStatus = kNotReady;
            return false;
        }
    }
    m_lastStatus = *count > capacity ? kOverCapacity : kDetected;
    return true;
}

bool OvuDetectInclusion::DoDetect(double ratio, std::uint64_t capacity, std::uint64_t* count, float* points) {
    OvbMatrix4 placement;
    {
        Placement& shared = ProcessPlacement();
        // The matrix is copied under the lock and the lock released before detection starts, so a
        // long run does not hold up a Setup on another thread.
        const std::scoped_lock lock(shared.mutex);
        placement = shared.matrix;
    }
    return DoDetect(placement, ratio, capacity, count, points);
}

} // namespace ovbase
