/*
 * Checks the search for cloud points inside a closed mesh against answers found by other means:
 * signed distances of a sphere and a torus, a plain walk down the search tree, and counts per
 * cell. FillSurface builds the mesh, InclusionScene holds a project with one lattice cloud and the
 * mesh's placement, and its Detect turns a result into a set in which Key finds a point. Setup
 * comes first, then the status, then DoDetect. The tree is in the mesh's own coordinates, so
 * points are taken back through the inverse placement before they are compared with it.
 */
#include "ovbase/spatial/OvuDetectInclusion.h"

#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/model/OvmTriangleSet.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/TestCloud.h"
#include "support/basic/Sandbox.h"
#include "wql/WqmGpOutOfCoreManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <tuple>

namespace {

using namespace ovbase;
using namespace testing_support;

using SignedDistance = std::function<double(const OvbCoord3&)>;
using SurfacePoint = std::function<OvbCoord3(double u, double v)>;

/// A closed grid of `rings` by `segments` quads over a surface whose parameters run over [0, 1) each; with `poles`
/// the first and last ring collapse to one vertex each (a sphere).
void FillSurface(OvmTriangleSet& mesh, const SurfacePoint& at, int rings, int segments, bool poles,
                 const OvbVector3& shift = {}) {
    // With poles, u runs up to 1 itself, which takes one more row: 48 rings give 49 rows. Without
    // them the last row joins back to row 0.
    const int ringCount = poles ? rings + 1 : rings;
    ASSERT_TRUE(mesh.SetSize(std::uint64_t(ringCount) * segments, 2ULL * rings * segments));
    for (int i = 0; i < ringCount; ++i)
        for (int j = 0; j < segments; ++j) {
            // On a grid of 1/1024 mm, so that a shift by whole millimetres keeps every difference exact.
            const auto grid = [](double value) { return std::round(value * 1024) / 1024; };
            // In a pole's row all points coincide: sin(pi) leaves about 1e-14 mm, which the
            // rounding turns into 0.
            const OvbCoord3 p = at(double(i) / rings, double(j) / segments);
            ASSERT_TRUE(mesh.SetPoint(std::uint64_t(i) * segments + j, float(grid(p.x()) + shift.x()),
                                      float(grid(p.y()) + shift.y()), float(grid(p.z()) + shift.z())));
        }
    std::uint64_t triangle = 0;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            // With 48 rings, i = 47 joins to row 0 on the torus and to row 48 on the sphere.
            const int nextI = poles ? i + 1 : (i + 1) % rings;
            // The modulo closes the seam: with 96 segments, column 96 is column 0 again.
            const auto vertex = [&](int a, int b) { return std::uint64_t(a) * segments + (b % segments); };
            // Both triangles share the diagonal from (i, j) to (nextI, j + 1) and run round the
            // same way, so the facets agree on which side is out. On the sphere, one of the two
            // has no area in the first and last ring.
            ASSERT_TRUE(mesh.SetTriangle(triangle++, vertex(i, j), vertex(nextI, j), vertex(nextI, j + 1)));
            ASSERT_TRUE(mesh.SetTriangle(triangle++, vertex(i, j), vertex(nextI, j + 1), vertex(i, j + 1)));
        }
    ASSERT_TRUE(mesh.Create());
}

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kSphereRadius = 100;
constexpr double kTorusMajor = 80;
constexpr double kTorusMinor = 25;

OvbCoord3 SpherePoint(double u, double v) {
    const double polar = u * std::numbers::pi;
    return {kSphereRadius * std::sin(polar) * std::cos(kTwoPi * v),
            kSphereRadius * std::sin(polar) * std::sin(kTwoPi * v), kSphereRadius * std::cos(polar)};
}

// u goes round the tube and v round the z axis; u = 0 is the outermost circle, at 80 + 25 = 105,
// so the torus is 210 wide.
OvbCoord3 TorusPoint(double u, double v) {
    const double ring = kTorusMajor + kTorusMinor * std::cos(kTwoPi * u);
    return {ring * std::cos(kTwoPi * v), ring * std::sin(kTwoPi * v), kTorusMinor * std::sin(kTwoPi * u)};
}

// Negative inside, in the mesh's coordinates before any placement.
double SphereDistance(const OvbCoord3& q) {
    return std::sqrt(q.x() * q.x() + q.y() * q.y() + q.z() * q.z()) - kSphereRadius;
}

// The hole counts as outside: at the origin, ring is -80 and the result 80 - 25 = 55.
double TorusDistance(const OvbCoord3& q) {
    const double ring = std::sqrt(q.x() * q.x() + q.y() * q.y()) - kTorusMajor;
    return std::sqrt(ring * ring + q.z() * q.z()) - kTorusMinor;
}

/// The leaf holding `q`, walked as plainly as possible.
const OvuDetectInclusion::Node* Leaf(const OvuDetectInclusion::Node& root, const OvbCoord3& q) {
    // A point outside the root cube has no leaf; the slack keeps points on its faces.
    for (int axis = 0; axis < 3; ++axis)
        if (std::abs(q[axis] - root.center[axis]) > root.halfSize + 1e-12)
            return nullptr;
    const OvuDetectInclusion::Node* node = &root;
    while (true) {
        // One bit per axis, set from the centre upwards: above in x and z but below in y gives 1 +
        // 0 + 4 = 5.
        const int octant = (q.x() >= node->center[0]) + 2 * (q.y() >= node->center[1]) + 4 * (q.z() >= node->center[2]);
        if (!node->children[octant])
            return node;
        node = node->children[octant].get();
    }
}

using PointSet = std::set<std::tuple<float, float, float>>;

// The placement scales each axis differently, so a distance in the project is not the distance in
// the mesh.
struct InclusionScene {
    InclusionScene() {
        wql::WqmGpOutOfCoreManager::SetOutOfCoreFileBase(Scratch("ooc").string());
        platform::MakeFolders(Scratch("ooc"));
        TestCloud file{.positions = Lattice(kSide, kSpacing), .leafCapacity = 64};
        // ForEachPoint works out the layer by the same rule, so the two have to change together.
        for (std::size_t i = 0; i < file.positions.size(); ++i)
            file.layers.push_back(static_cast<std::uint8_t>(i % 3));
        cloud = &AddCloud(project, file.Write(Scratch("lattice.poc")));
        // Rotated and moved, so that the lattice covers the placed mesh.
        cloud->SetMatrix(OvbMatrix4().RotateZ(0.2).Translate({1000 - 190, -500 - 170, 200 - 190}));
        placement = OvbMatrix4().Scale(1.5, 1.0, 0.6).RotateZ(0.7).RotateX(0.3).Translate({1000, -500, 200});
    }

    PointSet Detect(OvuDetectInclusion& detect, double ratio = 1) { return Detect(detect, placement, ratio); }

    PointSet Detect(OvuDetectInclusion& detect, const OvbMatrix4& meshPlacement, double ratio = 1) {
        std::vector<float> buffer(3 * kSide * kSide * kSide);
        // DoDetect reads the count as well as writing it, so it has to start at 0.
        std::uint64_t count = 0;
        EXPECT_TRUE(detect.DoDetect(meshPlacement, ratio, kSide * kSide * kSide, &count, buffer.data()));
        EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kDetected);
        PointSet found;
        for (std::uint64_t i = 0; i < count; ++i)
            found.insert({buffer[3 * i], buffer[3 * i + 1], buffer[3 * i + 2]});
        // A point reported twice would fall together in the set and leave it smaller than the
        // count.
        EXPECT_EQ(found.size(), count);
        return found;
    }

    /// Every lattice point, in project coordinates and in the mesh's.
    template <class Visit>
    void ForEachPoint(Visit visit) const {
        OvbMatrix4 inverse = placement;
        EXPECT_TRUE(inverse.Inverse());
        // The same call as in the constructor gives the same order, so i names the same point and
        // layer as in the file.
        const auto positions = Lattice(kSide, kSpacing);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            const OvbCoord3 world = OvbCoord3(positions[i].data()) * cloud->GetMatrix();
            visit(world, world * inverse, static_cast<int>(i % 3));
        }
    }

    static constexpr int kSide = 64;
    static constexpr float kSpacing = 6;
    OvmFiles project;
    OvmPointCloudInternal* cloud = nullptr;
    OvbMatrix4 placement;
};

// The set is searched by exact equality, so this has to end in the same floats that DoDetect
// writes.
PointSet::value_type Key(const OvbCoord3& world) {
    return {static_cast<float>(world.x()), static_cast<float>(world.y()), static_cast<float>(world.z())};
}

struct Shape {
    const char* name;
    SurfacePoint surface;
    SignedDistance distance;
    bool poles;
};

TEST(DetectInclusion, PlacedSphereAndTorusAgreeWithTheirSignedDistance) {
    for (const Shape& shape :
         {Shape{"sphere", SpherePoint, SphereDistance, true}, Shape{"torus", TorusPoint, TorusDistance, false}}) {
        SCOPED_TRACE(shape.name);
        InclusionScene scene;
        OvmTriangleSet mesh;
        FillSurface(mesh, shape.surface, 48, 96, shape.poles);
        mesh.SetMatrix(scene.placement);
        constexpr double kTolerance = 0.5;
        OvuDetectInclusion detect;
        detect.Setup(&scene.project, &mesh, kTolerance, 4, 12);
        ASSERT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kReady);
        const PointSet found = scene.Detect(detect);

        // Cells are under 4 mm, so only points within a cell's diagonal, the tolerance and the facets' sag of the
        // surface may go either way. Pruning must lose nothing that the tree itself holds.
        constexpr double kMargin = 4 * 1.733 + kTolerance + 1.5;
        int inside = 0;
        scene.ForEachPoint([&](const OvbCoord3& world, const OvbCoord3& q, int) {
            const double distance = shape.distance(q);
            const bool included = found.count(Key(world)) > 0;
            if (distance < -kMargin) {
                EXPECT_TRUE(included) << q.x() << " " << q.y() << " " << q.z();
            }
            if (distance > kMargin) {
                EXPECT_FALSE(included) << q.x() << " " << q.y() << " " << q.z();
            }
            const auto* leaf = Leaf(*detect.GetTree(), q);
            EXPECT_EQ(included, leaf && leaf->type != 5);
            inside += included;
        });
        // Guards against passing on an empty result. The placed torus has about 888,000 cubic mm
        // and a lattice point stands for 216, so some 4,100 points are to be expected.
        EXPECT_GT(inside, 1000);
    }
}

TEST(DetectInclusion, HiddenLayersHiddenCloudsAndThinning) {
    InclusionScene scene;
    OvmTriangleSet mesh;
    FillSurface(mesh, SpherePoint, 24, 48, true);
    mesh.SetMatrix(scene.placement);
    OvuDetectInclusion detect;
    detect.Setup(&scene.project, &mesh, 0, 8, 12);
    ASSERT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kReady);
    const PointSet all = scene.Detect(detect);

    // There is no new Setup in between: a change of visibility has to show in the next search over
    // the same tree.
    scene.project.ChangePointCloudLayerVisible(1, 0);
    const PointSet shown = scene.Detect(detect);
    std::size_t onLayer1 = 0;
    scene.ForEachPoint([&](const OvbCoord3& world, const OvbCoord3&, int layer) {
        if (all.count(Key(world))) {
            EXPECT_EQ(shown.count(Key(world)) > 0, layer != 1);
            onLayer1 += layer == 1;
        }
    });
    // Rules out points that turn up only once the layer is hidden.
    EXPECT_EQ(shown.size() + onLayer1, all.size());
    scene.project.ChangePointCloudLayerVisible(1, 1);

    // Half keeps the first, third, ... point of each cell.
    std::map<const OvuDetectInclusion::Node*, std::size_t> perCell;
    scene.ForEachPoint([&](const OvbCoord3& world, const OvbCoord3& q, int) {
        if (all.count(Key(world)))
            ++perCell[Leaf(*detect.GetTree(), q)];
    });
    // An odd count rounds up: 5 points in a cell leave 3, a single one stays.
    std::size_t halfExpected = 0;
    for (const auto& [cell, count] : perCell)
        halfExpected += (count + 1) / 2;
    EXPECT_EQ(scene.Detect(detect, 0.5).size(), halfExpected);
    // With one point to a cell, rounding up would keep them all and the count above would show
    // nothing.
    EXPECT_LT(halfExpected, all.size() * 0.6);
    EXPECT_TRUE(scene.Detect(detect, 0).empty());

    scene.cloud->SetShow(false);
    EXPECT_TRUE(scene.Detect(detect).empty());
    // A cloud whose file is closed offers nothing, and fails nothing.
    scene.cloud->SetShow(true);
    scene.cloud->ClearPointCloud();
    EXPECT_TRUE(scene.Detect(detect).empty());
}

TEST(DetectInclusion, RefusesBadArgumentsAndStopsAtCapacity) {
    InclusionScene scene;
    OvmTriangleSet mesh;
    FillSurface(mesh, SpherePoint, 12, 24, true);
    mesh.SetMatrix(scene.placement);
    OvuDetectInclusion detect;
    std::uint64_t count = 0;
    // Ten points of three floats, matching the capacity of 10 passed below.
    float buffer[30];
    EXPECT_FALSE(detect.DoDetect(1, 10, &count, buffer));
    EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kNotReady);

    detect.Setup(&scene.project, &mesh, -1, 8, 12);
    EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kNotReady);
    // side 200 and tolerance 0 need level 11 for cells of 0.5 mm.
    detect.Setup(&scene.project, &mesh, 0, 0.5, 10);
    EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kNotReady);
    detect.Setup(&scene.project, &mesh, 0, 8, 12);
    ASSERT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kReady);

    // NaN is neither below 0 nor above 1, so a plain range check would let it through.
    for (const double ratio : {-0.1, 1.1, std::nan("")}) {
        EXPECT_FALSE(detect.DoDetect(ratio, 10, &count, buffer));
        EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kNotReady);
        // A refusal leaves the detector not ready, so it is set up again before the next case.
        detect.Setup(&scene.project, &mesh, 0, 8, 12);
    }
    // The zero matrix has no inverse to take points back into the mesh.
    EXPECT_FALSE(detect.DoDetect(OvbMatrix4() * 0, 1, 10, &count, buffer));
    detect.Setup(&scene.project, &mesh, 0, 8, 12);

    // The matrix-less form takes the placement of the last Setup.
    ASSERT_TRUE(detect.DoDetect(1, 10, &count, buffer));
    // Far more than ten points lie inside; stopping at a full buffer is still a success.
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kDetected);
    // A count that comes in above the capacity is left as it is and reported by the status, not by
    // the return value.
    count = 11;
    ASSERT_TRUE(detect.DoDetect(1, 10, &count, buffer));
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kOverCapacity);

    // A copy has a tree of its own.
    OvuDetectInclusion copy = detect;
    // The copy has to keep its tree, project and placement when the original is set up anew.
    detect.Setup(nullptr, &mesh, 0, 8, 12);
    ASSERT_NE(copy.GetTree(), nullptr);
    count = 0;
    EXPECT_TRUE(copy.DoDetect(1, 10, &count, buffer));
}

std::vector<platform::SystemPath> CacheFiles() {
    std::vector<platform::SystemPath> files;
    for (const auto& entry : platform::ListWhatCanBeSeen(Scratch("ooc/otn")))
        files.push_back(Scratch("ooc/otn") / entry.name);
    return files;
}

TEST(DetectInclusion, CacheServesTheSameAndMovedMeshAndIsRebuiltWhenCorrupt) {
    InclusionScene scene;
    // The environment belongs to the whole process, so the last line takes the variable out again.
    setenv("STM_SAVE_OTN", "1", 1);
    const auto setUp = [&](const OvbVector3& shift, double minimumCell) {
        OvmTriangleSet mesh;
        FillSurface(mesh, TorusPoint, 24, 48, false, shift);
        // Moving the vertices and the placement back by as much leaves the solid in place.
        mesh.SetMatrix(OvbMatrix4().Translate(-shift) * scene.placement);
        // A new detector in each call, so that only the cache files carry over.
        OvuDetectInclusion detect;
        detect.Setup(&scene.project, &mesh, 1, minimumCell, 12);
        EXPECT_EQ(detect.GetLastStatus(), OvuDetectInclusion::kReady);
        return scene.Detect(detect, mesh.GetMatrix());
    };
    const PointSet built = setUp({}, 8);
    ASSERT_EQ(CacheFiles().size(), 1u);
    // Kept from before the run that stores 7, as the base for the corrupt files.
    const std::string cache = Contents(CacheFiles()[0]);

    EXPECT_EQ(setUp({}, 8), built);
    // Minimum cells 8 and 7 both leave cells of (210 · 1.732 + 2) / 128 mm; the file then holds 7.
    EXPECT_EQ(setUp({64, -32, 128}, 7), built);
    EXPECT_EQ(CacheFiles().size(), 1u);
    double stored = 0;
    // Offset 12 is no multiple of 8, hence the copy instead of a cast pointer.
    std::memcpy(&stored, Contents(CacheFiles()[0]).data() + 12, sizeof stored);
    EXPECT_EQ(stored, 7);

    // Truncated, an endless side, and a chain of nodes deeper than any tree: each is passed over and rebuilt.
    std::string endless = cache;
    const double infinity = INFINITY;
    std::memcpy(endless.data() + 20, &infinity, sizeof infinity);
    std::string deep = cache.substr(0, 64 + 9 * 12);
    // Appends 100,000 records of 24 bytes. The explicit length 8 is needed because the literal
    // holds zero bytes, at the first of which the string would otherwise end.
    for (int i = 0; i < 100000; ++i)
        deep += std::string("\2\0\0\0\1\0\0\0", 8) + std::string(16, '\0');
    for (const std::string& corrupt : {cache.substr(0, cache.size() - 7), endless, deep}) {
        for (const auto& file : CacheFiles())
            platform::RemoveFile(file);
        WriteFile(Scratch("ooc/otn/0.otn"), corrupt);
        EXPECT_EQ(setUp({}, 8), built);
        // The corrupt file stays where it is and the rebuilt one is written beside it.
        EXPECT_EQ(CacheFiles().size(), 2u);
    }
    unsetenv("STM_SAVE_OTN");
}

} // namespace
