/*
 * Checks the meshes and derived data of pipes and their fittings, first on data objects alone and
 * then on elements connected in a model. The mesh tests set the geometry, call
 * RecalcDrawPointArray and compare points, normals, texture values and volumes with the ideal
 * shape. The PipeRunTest cases link elements by id and follow a pipe's axis into its neighbours,
 * or find where pipes meet a box. Arrays are cached in the data objects, so the order of setters,
 * forced recalculations and invalidation matters throughout.
 */
#include "PrimitiveFixture.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"
#include "ovbase/primitives/OvuPrimitiveFuncs.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <span>
#include <string>

namespace ovbase {
namespace {

using testing::ElementsAre;

/// The area of the regular 36-gon in the unit circle.
const double kPolygonArea = 18 * std::sin(std::numbers::pi / 18);

OvmPrimitiveElementCylinderData MakeCylinder() {
    OvmPrimitiveElementCylinderData pipe;
    pipe.SetRefPoint(kStart);
    pipe.SetAxis(kZ * 400);
    pipe.SetRadius(50);
    return pipe;
}

TEST(CylinderTest, MantleLiesOnTheCylinderInBothModes) {
    const auto pipe = MakeCylinder();
    pipe.RecalcDrawPointArray(false, 36, {}, false);
    const Mesh mesh(Mesh::Strips, {pipe.GetDrawPointArray()}, {pipe.GetDrawNormalArray()});
    // One strip of 37 vertex pairs for 36 segments; the last pair repeats the first to close the
    // mantle.
    ASSERT_EQ(mesh.vertices.size(), 74U);
    mesh.ExpectSound(pipe);
    ExpectOnCone(mesh.vertices, kStart, kZ * 400, 50, 50);
    // Between two vectors the star is the cross product, so the strip starts at the far end of the
    // axis, in a direction perpendicular to it.
    EXPECT_TRUE(IsNear(mesh.vertices[0].point, kStart + kZ * 400 + (kZ * OvbVector3(1, 0, 0)).Normalize(50)));
    EXPECT_EQ(mesh.vertices[72].point, mesh.vertices[0].point);
    // Two texture values per vertex, so entry 72 belongs to vertex 36, halfway round: u is 0.5 for
    // both vertices, while v goes from 1 at the far end to 0.
    EXPECT_THAT(std::span(pipe.GetDrawTextureArray()).subspan(72, 4), ElementsAre(0.5, 1, 0.5, 0));

    // The last argument asks for points relative to the reference point, so the cylinder now
    // starts at the origin. The change of mode brings a recalculation without force.
    pipe.RecalcDrawPointArray(false, 36, {}, true);
    ExpectOnCone(Vertices(pipe.GetDrawPointArray(), pipe.GetDrawNormalArray()), {}, kZ * 400, 50, 50);
}

TEST(CylinderTest, ArraysOutliveEditsAndBadInputUntilInvalidated) {
    auto pipe = MakeCylinder();
    pipe.RecalcDrawPointArray(false, 36, {}, false);
    const OvmDrawArray before = pipe.GetDrawPointArray();
    // A setter does not discard the arrays, and the unforced call that follows keeps the old ones
    // with radius 50.
    pipe.SetRadius(60);
    pipe.RecalcDrawPointArray(false, 36, {}, false);
    pipe.SetValidVertexNormal(false);
    // Even forced calls give up on these segment counts, and on the null axis after them. They
    // leave both the old points and the cleared flag alone.
    for (const int segments : {-1, 0, 37})
        pipe.RecalcDrawPointArray(true, segments, {}, false);
    pipe.SetAxis({});
    pipe.RecalcDrawPointArray(true, 36, {}, false);
    EXPECT_EQ(pipe.GetDrawPointArray(), before);
    EXPECT_FALSE(pipe.IsValidVertexNormal());

    // With the flag still false, the first valid input is enough for a new calculation, with no
    // need for force.
    pipe.SetAxis(kX);
    pipe.RecalcDrawPointArray(false, 36, {}, false);
    EXPECT_NE(pipe.GetDrawPointArray(), before);
}

TEST(CylinderTest, TextureUnrollsWithoutAJumpAtItsSeam) {
    auto pipe = MakeCylinder();
    OvbMatrix4 toBase;
    double circumference = 0;
    double length = 0;
    // There is no mapping until the cylinder has a U vector. UpdateTextureManageInfo then supplies
    // one, of unit length and perpendicular to the axis.
    EXPECT_FALSE(pipe.CalcTextureBaseCoordTransformationInfo(toBase, circumference, length));
    pipe.UpdateTextureManageInfo();
    EXPECT_NEAR(pipe.GetTextureUVectorAtTextureOrigin().Length(), 1, 1e-9);
    EXPECT_NEAR(pipe.GetTextureUVectorAtTextureOrigin() % kZ, 0, 1e-6);

    // The length of 3 must not matter, as the mapping needs the direction alone.
    pipe.SetTextureUVectorAtTextureOrigin(kX * 3);
    ASSERT_TRUE(pipe.CalcTextureBaseCoordTransformationInfo(toBase, circumference, length));
    // A point 100 along the axis of length 400 and 55 from it on the -kX side. Hence v = 100 / 400
    // = 0.25, the depth is 55 - 50 = 5, and u = 0.75 because u = 0.25 faces kX.
    const OvbCoord3 base = (kStart + kZ * 100 - kX * 55) * toBase;
    OvbVector3 uvDepth;
    pipe.ConvertTextureBaseCoordToUVCoord(base, uvDepth.x(), uvDepth.y(), uvDepth.z());
    EXPECT_TRUE(IsNear(uvDepth, {0.75, 0.25, 5}, 1e-6));
    OvbCoord3 back;
    pipe.ConvertUVCoordToTextureBaseCoord(0.75, 0.25, back, 5);
    EXPECT_TRUE(IsNear(back, base, 1e-6));

    pipe.RecalcDrawPointArray(false, 36, {}, true);
    const OvmDrawArray& st = pipe.GetDrawTextureArray();
    const OvbVector3 first(pipe.GetDrawNormalArray().data());
    EXPECT_TRUE(
        IsNear(first, kY * std::cos(2 * std::numbers::pi * st[0]) + kX * std::sin(2 * std::numbers::pi * st[0])));
    // A step of four values is one vertex pair. Comparing neighbours right round shows that u
    // falls steadily by 1/36 and does not wrap between 0 and 1 inside the strip, which would
    // squeeze the whole texture into one segment.
    for (std::size_t i = 4; i < st.size(); i += 4)
        EXPECT_NEAR(st[i - 4] - st[i], 1.0 / 36, 1e-5);
}

TEST(ElbowTest, TubeLiesOnTheTorus) {
    for (const double angle : {0.2, std::numbers::pi / 2, 2.5}) {
        SCOPED_TRACE(angle);
        // The tangent length for a bend of radius 200. It puts the torus centre at kStart + kY *
        // 200 whatever the angle is.
        const double leg = 200 * std::tan(angle / 2);
        const OvbVector3 exit = kX * std::cos(angle) + kY * std::sin(angle);
        OvmPrimitiveElementElbowData elbow;
        elbow.SetRefPoint(kStart);
        elbow.SetAxis1(kX * leg);
        elbow.SetAxis2(exit * leg);
        elbow.SetRadius(30);
        float centre[3];
        float normal[3];
        float radius = 0;
        ASSERT_TRUE(elbow.GetTorusInfo(centre, radius, normal));
        EXPECT_NEAR(elbow.GetAngle(), angle, 1e-5);
        EXPECT_TRUE(IsNear(OvbCoord3(centre), kStart + kY * 200, 0.01));
        EXPECT_TRUE(IsNear(OvbVector3(normal), kZ));

        elbow.RecalcDrawPointArray(false, 36, 18, {}, false);
        const Mesh mesh(Mesh::Strips, elbow.GetDrawPointArray(), elbow.GetDrawNormalArray());
        // 36 strips along the tube, each with 19 vertex pairs for 18 steps of the bend.
        ASSERT_EQ(mesh.vertices.size(), 36U * 38);
        mesh.ExpectSound(elbow);
        for (const Vertex& vertex : mesh.vertices)
            ASSERT_TRUE(IsNear(OffsetFromCircle(vertex.point, kStart + kY * 200, 200), vertex.normal * 30, 0.05));
        // The first strip begins on the outer side of the bend, away from the torus centre.
        EXPECT_TRUE(IsNear(mesh.vertices[0].point, kStart - kY * 30, 0.05));
        // Vertex 36 opens the last pair of the first strip. It is also on the outer side, since
        // exit * kZ points away from the centre at the end of the bend.
        EXPECT_TRUE(IsNear(mesh.vertices[36].point, kStart + (kX + exit) * leg + exit * kZ * 30, 0.05));
        // Strip 18 of 36 lies between u = 18/36 and 17/36, so u falls from strip to strip.
        EXPECT_THAT(std::span(elbow.GetDrawTextureArray()[18]).first(4), ElementsAre(0.5F, 1, 17 / 36.0F, 1));

        const OvmDrawArrayList absolute = elbow.GetDrawPointArray();
        // The cached arrays are now relative. CalcTriPointArray fills the caller's list with
        // absolute points all the same, and the cached offset tells how to get from one to the
        // other.
        elbow.RecalcDrawPointArray(false, 36, 18, {}, true);
        OvmDrawArrayList strips;
        elbow.CalcTriPointArray(36, 18, {}, strips);
        EXPECT_EQ(strips, absolute);
        EXPECT_EQ(elbow.GetDrawPointOffset(), kStart);
        EXPECT_TRUE(IsNear(OvbVector3(elbow.GetDrawPointArray()[0].data()), kY * -30, 0.05));
    }
}

// The third leg is off the line by a millionth of a radian, which still counts as straight. Where
// no torus exists, a forced calculation leaves the arrays empty and the normals marked invalid.
TEST(ElbowTest, LegsInLineOrFoldedBackHaveNoTorus) {
    for (const OvbVector3& leg2 :
         {OvbVector3(100, 0, 0), OvbVector3(-100, 0, 0), OvbVector3(100, 1e-4, 0), OvbVector3()}) {
        OvmPrimitiveElementElbowData elbow;
        elbow.SetAxis1({100, 0, 0});
        elbow.SetAxis2(leg2);
        float centre[3];
        float normal[3];
        float radius = 0;
        EXPECT_FALSE(elbow.GetTorusInfo(centre, radius, normal));
        elbow.RecalcDrawPointArray(true, 36, 18, {}, false);
        EXPECT_TRUE(elbow.GetDrawPointArray().empty() && !elbow.IsValidVertexNormal());
    }
}

TEST(FlangeTest, ShowsClosedDiscsOnItsConnectedSides) {
    // The discs are 20 thick, so the second starts at length - 20, as in 40.05 - 20 = 20.05. With
    // neither side connected both discs are shown. The border ring of 37 points is expected with a
    // gap of 40.05 - 2 * 20 = 0.05 between the discs, but not with a gap of 0.2.
    const struct {
        int connection1, connection2;
        double length;
        std::vector<double> discStarts;
        std::size_t borderPoints;
    } cases[] = {
        {5, -1, 40, {0}, 0}, {-1, 7, 40, {20}, 0}, {5, 7, 40.05, {0, 20.05}, 37}, {-1, -1, 40.2, {0, 20.2}, 0}};
    for (const auto& c : cases) {
        OvmPrimitiveElementFlangeData flange;
        flange.SetRefPoint(kStart);
        flange.SetAxis(kX * c.length);
        flange.SetWidth(20);
        flange.SetRadius(80);
        flange.SetConnection1(c.connection1);
        flange.SetConnection2(c.connection2);
        flange.RecalcDrawPointArray(false, 36, {}, false);

        const Mesh bands(Mesh::Strips, flange.GetDrawPointArrayStrip(), flange.GetDrawNormalArrayStrip());
        const Mesh faces(Mesh::Fans, flange.GetDrawPointArrayFan(), flange.GetDrawNormalArrayFan());
        bands.ExpectSound(flange);
        faces.ExpectSound(flange);
        // The bands and faces are open surfaces on their own, so it is their sum that gives the
        // volume: about 400085 for a single disc.
        EXPECT_NEAR(bands.Volume() + faces.Volume(), kPolygonArea * 80 * 80 * 20 * double(c.discStarts.size()), 5);
        for (std::size_t i = 0; i < c.discStarts.size(); ++i)
            ExpectOnCone(Vertices(flange.GetDrawPointArrayStrip().at(i), flange.GetDrawNormalArrayStrip().at(i)),
                         kStart + kX * c.discStarts[i], kX * 20, 80, 80);
        // Three coordinates per point, so the ring of 37 points fills 111 values.
        EXPECT_EQ(flange.GetDrawBorderPointArray().size(), 3 * c.borderPoints);
    }
}

TEST(ReducerTest, EccentricConeKeepsOneSideStraight) {
    OvmPrimitiveElementReducerData reducer;
    reducer.SetRefPoint(kStart);
    reducer.SetAxis(kY * 200);
    reducer.SetRadius1(50);
    reducer.SetRadius2(25);
    const OvbVector3 side = (kY * OvbVector3(0, 1, 0)).Normalize();
    reducer.SetDeviation(side);
    reducer.RecalcDrawPointArray(false, 36, {}, false);
    // The deviation is already set but has no effect while the reducer is concentric, so this is a
    // plain cone from 50 to 25.
    ExpectOnCone(Vertices(reducer.GetDrawPointArray(), reducer.GetDrawNormalArray()), kStart, kY * 200, 50, 25);

    reducer.SetConcentric(false);
    reducer.RecalcDrawPointArray(true, 36, {}, false);
    const Mesh mesh(Mesh::Strips, {reducer.GetDrawPointArray()}, {reducer.GetDrawNormalArray()});
    mesh.ExpectSound(reducer);
    // The far end is moved along side by 50 - 25 = 25 and has a radius of 25. Its outermost point
    // is then 50 from the axis, level with the first end, and the opposite one, vertex 36, lies on
    // the axis itself.
    EXPECT_TRUE(IsNear(mesh.vertices[0].point, kStart + kY * 200 + side * 50));
    EXPECT_TRUE(IsNear(mesh.vertices[0].normal, side));
    EXPECT_TRUE(IsNear(mesh.vertices[36].point, kStart + kY * 200));
}

TEST(ReducerTest, StandardLengthsInterpolate) {
    // A negative diameter or NaN gives length 0. Below 27.2 the length shrinks in proportion: 13.6
    // is half of it and gets 19.05, half of 38.1.
    const float cases[][2] = {{-1, 0}, {NAN, 0}, {13.6F, 19.05F}, {27.2F, 38.1F}, {30.6F, 44.45F}, {700, 508}};
    for (const auto& [diameter, length] : cases)
        EXPECT_NEAR(OvmPrimitiveElementReducerData::GetReducerHeight(diameter), length, 1e-4) << diameter;
}

TEST(TeeTest, IsABranchAndARun) {
    OvmPrimitiveElementTeeData tee;
    tee.SetRefPoint(kStart);
    tee.SetAxis1(kX * 100);
    tee.SetAxisRatio(0.5F);
    tee.SetAxis3(kY * 80);
    tee.SetRadius1(20);
    tee.SetRadius3(10);
    tee.RecalcDrawPointArray(false, 36, {}, false);
    Mesh(Mesh::Strips, tee.GetDrawPointArray(), tee.GetDrawNormalArray()).ExpectSound(tee);
    // The branch is strip 0 and begins at the reference point, on the axis of the run.
    ExpectOnCone(Vertices(tee.GetDrawPointArray().at(0), tee.GetDrawNormalArray()[0]), kStart, kY * 80, 10, 10);
    // The run reaches 100 forward along axis 1 and 100 * 0.5 = 50 backward, which makes 150 in
    // total.
    ExpectOnCone(Vertices(tee.GetDrawPointArray().at(1), tee.GetDrawNormalArray()[1]), kStart - kX * 50, kX * 150, 20,
                 20);
}

TEST(ValveTest, IsThreeClosedCones) {
    OvmPrimitiveElementValveData valve;
    OvbVector3 unit;
    // Axis 2 is divided by the length of axis 1. As long as axis 1 is null it comes back
    // undivided; with a length of 100 the result is 50 / 100 = 0.5 along kY.
    valve.SetAxis2(kY * 50);
    valve.GetAxis2Unit(unit);
    EXPECT_EQ(unit, kY * 50);
    valve.SetRefPoint(kStart);
    valve.SetAxis1(kX * 100);
    valve.SetAxisHandle(kZ * 120);
    valve.SetRadius(40);
    valve.SetRadiusHandle(15);
    valve.GetAxis2Unit(unit);
    EXPECT_TRUE(IsNear(unit, kY * 0.5));

    valve.RecalcDrawPointArray(false, 36, {}, false);
    const Mesh mesh(Mesh::Fans, valve.GetDrawPointArrayFan(), valve.GetDrawNormalArrayFan());
    // Per cone, a mantle fan of 38 vertices, the tip and 37 on the rim, and a base fan of 36.
    ASSERT_EQ(mesh.vertices.size(), 3U * (38 + 36));
    mesh.ExpectSound(valve);
    // A third of base times height: radius 40 over the lengths 100 and 50 of the two bodies, and
    // radius 15 over the handle's 120.
    EXPECT_NEAR(mesh.Volume(), kPolygonArea * (40 * 40 * 150 + 15 * 15 * 120) / 3, 2);
    // The mantles come before the bases, so the second one starts at vertex 38. The ranges are
    // half open and leave out the tips, vertices 0 and 38. The two bodies meet with their tips at
    // kStart + kX * 100.
    ExpectOnCone({&mesh.vertices[1], &mesh.vertices[38]}, kStart, kX * 100, 40, 0);
    ExpectOnCone({&mesh.vertices[39], &mesh.vertices[76]}, kStart + kX * 100, kY * 50, 0, 40);
}

TEST(ValveTest, StandardNameSplitsAroundItsIfcField) {
    const struct {
        std::wstring name, withoutIfc, ifc;
    } cases[] = {
        {L"F1, F2, X-Y-Z-1, F4, F5", L"F1, F2, F4, F5", L"X|Y|Z-1"},
        {L"F1, F2, X-Y, F4", L"F1, F2, F4", L"||"},
        {L"F1,F2,,", L"F1,F2, ", L"||"},
        {L"F1, F2, X-Y-Z", L"", L"||"},
        {L"", L"", L"||"},
    };
    // The third of at least four comma-separated fields is the one taken out, and the rest is
    // joined with a comma and a space. It splits at its first two dashes, so X-Y-Z-1 gives X, Y
    // and Z-1, while X-Y is too short and gives no parts. With three fields both calls fail.
    for (const auto& c : cases) {
        OvmPrimitiveElementValveData valve;
        valve.SetStandardName(c.name);
        std::wstring withoutIfc;
        std::wstring parts[3];
        // The return value has to agree with the output: false goes with an empty string, or with
        // three empty parts in the next check.
        EXPECT_EQ(valve.GetValveStandardNameWithoutIfc(withoutIfc), !c.withoutIfc.empty());
        EXPECT_EQ(valve.GetValveIfcStandardName(parts), c.ifc != L"||");
        EXPECT_EQ(withoutIfc, c.withoutIfc);
        EXPECT_EQ(parts[0] + L"|" + parts[1] + L"|" + parts[2], c.ifc);
    }
}

class PipeRunTest : public PrimitiveFixture {
protected:
    OvmPrimitiveElementCylinder& AddPipe(std::int32_t id, const OvbCoord3& from, const OvbCoord3& to,
                                         std::int32_t connection1, std::int32_t connection2) {
        return AddRun<OvmPrimitiveElementCylinder>(PRIMITIVE_CYLINDER, id, from, to, connection1, connection2);
    }

    // An upright box of 100 by 200 by 300, whose centre is 50, 100, 150 from the given corner.
    OvmPrimitiveElementBox& AddBox(std::int32_t id, const OvbCoord3& corner) {
        auto& box = Add<OvmPrimitiveElementBox>(PRIMITIVE_BOX, id);
        box.SetRefPoint(corner);
        box.SetAxis1({100, 0, 0});
        box.SetAxis2({0, 200, 0});
        box.SetAxis3({0, 0, 300});
        return box;
    }

    // The 0.1 is the distance by which a fitting's point may be off the line of the pipe; force
    // takes the point regardless. The call must succeed at both ends.
    static void ExpectAxis(const OvmPrimitiveElementCylinder& pipe, const OvbCoord3& start, const OvbCoord3& end,
                           bool force = false, bool skipValve = true) {
        OvbCoord3 from;
        OvbCoord3 to;
        EXPECT_TRUE(OvuPrimitiveFuncs::CalcFittedCylinderAxis(pipe.GetOvmPrimitiveElementData(), force, 0.1, from, to,
                                                              skipValve));
        EXPECT_TRUE(IsNear(from, start, 1e-9));
        EXPECT_TRUE(IsNear(to, end, 1e-9));
    }
};

// References to earlier elements stay in use after later ones are added, so the model must not
// move them.
TEST_F(PipeRunTest, AxesEndOnTheirFittings) {
    auto& flange = AddRun<OvmPrimitiveElementFlange>(PRIMITIVE_FLANGE, 10, {-40, 0, 0}, {0, 0, 0}, -1, 1);
    auto& first = AddPipe(1, {0, 0, 0}, {900, 0, 0}, 10, 11);
    auto& elbow = Add<OvmPrimitiveElementElbow>(PRIMITIVE_ELBOW, 11);
    elbow.SetRefPoint({900, 0, 0});
    elbow.SetAxis1({100, 0, 0.05});
    // The elbow's corner is 0.05 off the line and within the tolerance, so the axis runs to it.
    // The flange is connected at its second side alone, which leaves the start on that face.
    ExpectAxis(first, {0, 0, 0}, {1000, 0, 0.05});
    // Connected on both sides, the flange now attracts the axis to its middle, x = -20.
    flange.SetConnection1(9);
    // At 0.2 off the line the corner is out of reach, and the axis stays at the pipe's own end.
    elbow.SetAxis1({100, 0, 0.2});
    ExpectAxis(first, {-20, 0, 0}, {900, 0, 0});
    // With its first side alone connected, the flange hands over that face, x = -40. Force now
    // also brings in the corner refused before.
    flange.SetConnection2(-1);
    ExpectAxis(first, {-40, 0, 0}, {1000, 0, 0.2}, true);

    Add<OvmPrimitiveElementTee>(PRIMITIVE_TEE, 12).SetRefPoint({1000, 500, 0});
    auto& reducer = AddRun<OvmPrimitiveElementReducer>(PRIMITIVE_REDUCER, 13, {1000, 900, 0}, {1000, 1000, 0}, 2, 3);
    reducer.SetRadius1(50);
    reducer.SetRadius2(30);
    reducer.SetDeviation({0, 0, -1});
    reducer.SetConcentric(false);
    auto& valve = Add<OvmPrimitiveElementValve>(PRIMITIVE_VALVE, 14);
    valve.SetRefPoint({1000, 1500, -20});
    valve.SetAxis1({0, 60, 0});
    // The axis runs back from 550 to the tee's reference point and forward to the middle of the
    // reducer, between 900 and 1000.
    ExpectAxis(AddPipe(2, {1000, 550, 0}, {1000, 900, 0}, 12, 13), {1000, 500, 0}, {1000, 950, 0});
    auto& last = AddPipe(3, {1000, 1000, -20}, {1000, 1500, -20}, 13, 14);
    // The eccentric reducer shifts its second end by 50 - 30 = 20 along -z. The pipe on that side
    // therefore also ends at the middle of the reducer, but at z = -20, in line with itself.
    ExpectAxis(last, {1000, 950, -20}, {1000, 1500, -20});
    // When valves are not skipped, the axis goes on along the valve's first axis by 60, to its
    // centre at 1560.
    ExpectAxis(last, {1000, 950, -20}, {1000, 1560, -20}, false, false);

    // A missing neighbour makes the call fail as a whole, but the start, which was found, is still
    // filled in.
    last.SetConnection2(99);
    OvbCoord3 start;
    OvbCoord3 end;
    EXPECT_FALSE(
        OvuPrimitiveFuncs::CalcFittedCylinderAxis(last.GetOvmPrimitiveElementData(), false, 0.1, start, end, true));
    EXPECT_EQ(start, OvbCoord3(1000, 950, -20));
}

// The meeting point comes from the pipes in the box's connection array, not from the one being
// asked about. Force is needed because that point is off the line of the upright pipe.
TEST_F(PipeRunTest, PipesMeetInABoxWhereTheTwoLongestCross) {
    auto& box = AddBox(10, {0, 0, 0});
    AddPipe(1, {-500, 50, 40}, {0, 50, 40}, -1, 10);
    auto& shortest = AddPipe(2, {70, 70, 300}, {70, 70, 600}, 10, -1);
    auto& longest = AddPipe(3, {30, 200, 40}, {30, 1000, 40}, 10, -1);
    // The box lists no pipes yet, so its centre is used.
    ExpectAxis(shortest, {50, 100, 150}, {70, 70, 600}, true);
    // With a single pipe listed, the point is that pipe's end at the box.
    box.SetConnectionArray({1});
    ExpectAxis(shortest, {0, 50, 40}, {70, 70, 600}, true);
    // The two longest are pipe 3 with 800 and pipe 1 with 500. One runs at y = 50, the other at x
    // = 30, both at z = 40, so they cross at (30, 50, 40).
    box.SetConnectionArray({1, 2, 3});
    ExpectAxis(shortest, {30, 50, 40}, {70, 70, 600}, true);
    // The two are now almost parallel and would cross nearly 15000 away. The middle of their ends
    // at the box is used instead: (0, 50, 40) and (30, 200, 40) give (15, 125, 40).
    longest.SetAxis({800, 8, 0});
    ExpectAxis(shortest, {15, 125, 40}, {70, 70, 600}, true);
}

TEST_F(PipeRunTest, BoxCollectsTheEndsOfThePipesThatNameIt) {
    auto& box = AddBox(10, kStart);
    AddPipe(1, {0, 0, 0}, kStart + kX, -1, 10);
    AddPipe(2, {0, 0, 0}, kStart, 7, 8);
    AddPipe(-1, {0, 0, 0}, kStart, 10, 10);
    // Pipe 1 alone counts. The others are an id of -1, which is skipped although a pipe with it
    // exists, a pipe that names other elements, an unknown id and the box itself.
    box.SetConnectionArray({-1, 2, 99, 10, 1});
    const auto& data = box.GetOvmPrimitiveElementData();

    data.RecalcDrawPointArray(false, false);
    const Mesh mesh(Mesh::Strips, data.GetDrawPointArray(), data.GetDrawNormalArray());
    mesh.ExpectSound(data);
    EXPECT_NEAR(mesh.Volume(), 100 * 200 * 300, 1);
    // In relative mode both the corners and the connection points are measured from the box's
    // reference point.
    data.RecalcDrawPointArray(false, true);
    EXPECT_THAT(data.GetDrawPointArray()[0], ElementsAre(0, 0, 0, 0, 0, 300, 0, 200, 0, 0, 200, 300));
    ASSERT_EQ(data.GetDrawConnectPointArray().size(), 1U);
    EXPECT_TRUE(IsNear(data.GetDrawConnectPointArray()[0], OvbCoord3() + kX));
}

TEST_F(PipeRunTest, LinesMeetTheRealFacesOfASkewBox) {
    auto& box = AddBox(10, kStart);
    box.SetAxis1(kX * 100);
    box.SetAxis2(kY * 100 + kX * 100);
    box.SetAxis3(kZ * 100);
    const auto at = [](double x, double y, double z) { return kStart + kX * x + kY * y + kZ * z; };
    OvbCoord3 point;
    // At y = 30 the slanted sides shift the box to x = 30 up to 130, so a line coming from x = 500
    // meets it at 130.
    EXPECT_TRUE(box.CalcConnectionCoordinate(at(500, 30, 50), kX, point));
    EXPECT_TRUE(IsNear(point, at(130, 30, 50)));
    // At y = 80 the box covers x = 80 to 180. The line at x = 20 passes through the bounding box
    // but misses the real faces.
    EXPECT_FALSE(box.CalcConnectionCoordinate(at(20, 80, 500), kZ, point));

    // This pipe ends 100 below the box, and its line is extended to the nearer face at z = 0.
    AddPipe(1, at(150, 80, -400), at(150, 80, -100), -1, -1);
    EXPECT_TRUE(box.CalcConnectionCoordinate(m_model, 1, point));
    EXPECT_TRUE(IsNear(point, at(150, 80, 0)));
    // Id 10 is the box itself, which has no pipe axis to follow.
    EXPECT_FALSE(box.CalcConnectionCoordinate(m_model, 10, point));
}

} // namespace
} // namespace ovbase
