/*
 * Checks when Method::IsElementInViewBox counts an element as visible, and how the detail texture
 * thresholds follow the chosen level. The visibility tests describe a view as a Volume and go
 * through InView, which places the eye at the origin looking down negative z, and most also check
 * the depth handed back. The threshold test is one long sequence of calls whose order matters,
 * since each expected number follows from the calls before it. The level is static and outlives a
 * test, so that test sets it to 50 at its end.
 */
#include "ovbase/draw/elements/OvvPrimitiveModelDrawMethod.h"

#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"

#include <gtest/gtest.h>

#include <limits>

namespace ovbase {
namespace {

using Method = OvvPrimitiveModelDrawMethod;

// The members stand in the order in which InView passes them on. zNear and zFar are distances in
// front of the eye, so 1 and 100 stand for z from -1 down to -100.
struct Volume {
    bool orthographic;
    double left, right, bottom, top, zNear, zFar;
};

constexpr Volume kOrtho{true, -10, 10, -10, 10, 1, 100};
/// A 90 degree view: at depth d it sees from -d to d.
constexpr Volume kPerspective{false, -1, 1, -1, 1, 1, 100};

// The default matrix is the identity, so element coordinates are view coordinates already. depth
// is passed by reference, which lets a caller preset it and see whether the call wrote to it.
bool InView(const OvmPrimitiveElementData& data, const Volume& v, float& depth) {
    return Method::IsElementInViewBox(data, v.orthographic, v.left, v.right, v.bottom, v.top, v.zNear, v.zFar,
                                      OvbMatrix4(), depth);
}

// The axis is the difference of the two ends, not the far end itself: from (0, 0, -10) to (1, 0,
// -20) it is (1, 0, -10).
OvmPrimitiveElementCylinderData Pipe(const OvbCoord3& from, const OvbCoord3& to) {
    OvmPrimitiveElementCylinderData pipe;
    pipe.SetRefPoint(from);
    pipe.SetAxis(to - from);
    pipe.SetRadius(1);
    return pipe;
}

TEST(ElementViewBox, CentreLinesAgainstTheViewVolume) {
    struct Case {
        const char* name;
        Volume volume;
        OvbCoord3 from, to;
        bool visible;
    };
    // The two diagonals need a real clip, as comparing bounding boxes is not enough. The one from
    // (5, 25) to (25, 5) overlaps the view's box, but along it x + y is 30, while the nearest
    // corner reaches only 20. In the last two cases the limits are swapped; such a volume culls
    // nothing, so even a pipe far outside it is reported visible.
    const Case cases[] = {
        {"ortho ignores depth beyond far", kOrtho, {0, 0, -500}, {1, 0, -500}, true},
        {"ortho ignores depth behind the eye", kOrtho, {0, 0, 50}, {1, 0, 50}, true},
        {"perspective behind far", kPerspective, {0, 0, -200}, {1, 0, -300}, false},
        {"perspective before near", kPerspective, {0, 0, -0.5}, {0.1, 0, -0.2}, false},
        {"perspective inside", kPerspective, {0, 0, -10}, {1, 0, -20}, true},
        {"perspective crossing far", kPerspective, {0, 0, -50}, {0, 0, -500}, true},
        {"perspective crossing near", kPerspective, {0.1, 0, 0}, {0.1, 0, -10}, true},
        {"both left", kOrtho, {-20, 0, -5}, {-15, 5, -5}, false},
        {"diagonal through", kOrtho, {-20, -18, -5}, {20, 22, -5}, true},
        {"diagonal past a corner", kOrtho, {5, 25, -5}, {25, 5, -5}, false},
        {"vertical above", kOrtho, {0, 15, -5}, {0, 25, -5}, false},
        {"vertical inside", kOrtho, {0, -5, -5}, {0, 5, -5}, true},
        {"left beyond right counts as empty", {true, 10, -10, -10, 10, 1, 100}, {50, 50, 50}, {60, 50, 50}, true},
        {"near beyond far counts as empty", {false, -1, 1, -1, 1, 100, 1}, {0, 0, 50}, {0, 1, 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float depth = 12345;
        const auto pipe = Pipe(c.from, c.to);
        EXPECT_EQ(InView(pipe, c.volume, depth), c.visible);
        // A visible pipe reports the z of its midpoint, so -10 and -20 give -15. A culled one must
        // leave the preset 12345 untouched.
        EXPECT_FLOAT_EQ(depth, c.visible ? static_cast<float>((c.from.z() + c.to.z()) / 2) : 12345);
    }
}

TEST(ElementViewBox, SteelIsTestedFromItsReferencePoint) {
    OvmPrimitiveElementSteelFlatData steel;
    steel.SetW(400);
    steel.SetT(400);
    steel.SetDirU({0, 1, 0});
    steel.SetDirV({0, 0, 1});
    steel.SetLength(5);
    steel.SetRefPoint({-30, 0, -5}); // Its section reaches into the view, its reference line does not.
    steel.SetCardinalPointType(OvmPrimitiveElementSteelData::CARDINAL_BOTTOM_LEFT);
    float depth = 0;
    EXPECT_FALSE(InView(steel, kOrtho, depth));
    steel.SetRefPoint({-2, 0, -5});
    EXPECT_TRUE(InView(steel, kOrtho, depth));
}

TEST(ElementViewBox, APlaneThatCoversTheViewIsVisibleThroughACornerRay) {
    // The corners and edges all lie about 1000 away from the view's axis, so no outline point or
    // edge falls inside either volume. Only a ray cast through the view can find that the plane
    // fills it.
    OvmPrimitiveElementPlaneData plane;
    plane.SetOuterPointArrayWithNoConnectionEdge(
        {{-1000, -1000, -5}, {1000, -1000, -50}, {1000, 1000, -50}, {-1000, 1000, -5}});
    plane.SetNormal(OvbVector3(45, 0, 2000).Normalize());
    for (const Volume& volume : {kOrtho, kPerspective}) {
        float depth = 0;
        EXPECT_TRUE(InView(plane, volume, depth));
        // The depth is the z of the outline's farthest corners. Where the view's axis meets the
        // plane, z would be -27.5.
        EXPECT_FLOAT_EQ(depth, -50);
    }
    // Wholly behind a perspective camera.
    OvmPrimitiveElementPlaneData behind;
    behind.SetOuterPointArrayWithNoConnectionEdge({{-10, -10, 5}, {10, -10, 5}, {10, 10, 5}, {-10, 10, 5}});
    behind.SetNormal({0, 0, 1});
    float depth = 0;
    EXPECT_FALSE(InView(behind, kPerspective, depth));
    EXPECT_TRUE(InView(behind, kOrtho, depth)) << "orthographic views never cull planes by depth";
    // Beside the view.
    OvmPrimitiveElementPlaneData beside;
    beside.SetOuterPointArrayWithNoConnectionEdge({{20, 20, -5}, {30, 20, -5}, {30, 30, -5}, {20, 30, -5}});
    beside.SetNormal({0, 0, 1});
    EXPECT_FALSE(InView(beside, kOrtho, depth));
}

TEST(DetailThresholds, FollowTheLevelAndTheTextureManager) {
    struct Level {
        int level;
        double plane, pipe;
    };
    // A level of 0 or less yields the largest 32-bit signed integer, and 99 and 100 both yield 1.
    // In the rows between, the pipe threshold is twice the plane threshold.
    const Level levels[] = {{0, 2147483647.0, 2147483647.0},
                            {-3, 2147483647.0, 2147483647.0},
                            {100, 1, 1},
                            {50, 1024, 2048},
                            {99, 1, 1},
                            {25, 59049, 118098},
                            {75, 17.757727, 35.515453},
                            {1, 2895266.9, 5790533.9}};
    for (const Level& l : levels) {
        Method::SetTextureDetailLevel(l.level);
        EXPECT_NEAR(Method::s_dMinBoundaryAreaForPlaneDetailTexture, l.plane, l.plane * 1e-6) << l.level;
        EXPECT_NEAR(Method::s_dMinBoundaryAreaForPipeDetailTexture, l.pipe, l.pipe * 1e-6) << l.level;
    }
    Method::SetTextureDetailLevel(50);

    Method method(nullptr, nullptr);
    EXPECT_EQ(method.GetPrimitivePlaneDisplayType(), PlaneDisplayType::GroupColor);
    EXPECT_EQ(method.GetPrimitiveModelOpacity(), 127);
    EXPECT_FALSE(method.IncreaceDetailTextureObject()) << "at the statics already";
    EXPECT_EQ(method.GetBoundaryAreaForDetailTextureForPlane(), 1024);
    // Each reduction raises the threshold by a tenth, here from 1024 to 1126.4.
    method.ReduceDetailTextureObject(); // Without a manager nothing caps it.
    EXPECT_DOUBLE_EQ(method.GetBoundaryAreaForDetailTextureForPlane(), 1024 * 1.1);
    EXPECT_DOUBLE_EQ(method.GetBoundaryAreaForDetailTextureForPipe(), 2048 * 1.1);
    // Lowering by a tenth gives 1126.4 * 0.9 = 1013.76, below the static 1024, so the value stops
    // at 1024 and the call answers false. After two reductions the same step gives 1115.136, which
    // is still above, and it answers true.
    EXPECT_FALSE(method.IncreaceDetailTextureObject()) << "both fall below the statics";
    EXPECT_EQ(method.GetBoundaryAreaForDetailTextureForPlane(), 1024);
    method.ReduceDetailTextureObject();
    method.ReduceDetailTextureObject();
    EXPECT_TRUE(method.IncreaceDetailTextureObject());
    EXPECT_DOUBLE_EQ(method.GetBoundaryAreaForDetailTextureForPlane(), 1024 * 1.1 * 1.1 * 0.9);

    const std::uint32_t stamp = method.GetFrameStamp();
    // The new level reaches an existing object with PrepareDrawing, which replaces the adjusted
    // 1115.136 by the new static value.
    Method::SetTextureDetailLevel(25);
    method.PrepareDrawing();
    EXPECT_EQ(method.GetFrameStamp(), stamp + 1);
    EXPECT_NEAR(method.GetBoundaryAreaForDetailTextureForPlane(), 59049, 1e-6);
    method.OnChangeTexturePrintingMode(true);
    // The reduction made while printing is not lost: it shows once printing mode ends, as 59049 *
    // 1.1.
    method.ReduceDetailTextureObject();
    EXPECT_NEAR(method.GetBoundaryAreaForDetailTextureForPlane(), 59049, 1e-6) << "printing keeps the fixed value";
    method.OnChangeTexturePrintingMode(false);
    EXPECT_NEAR(method.GetBoundaryAreaForDetailTextureForPlane(), 59049 * 1.1, 1e-6);
    Method::SetTextureDetailLevel(50);
}

} // namespace
} // namespace ovbase
