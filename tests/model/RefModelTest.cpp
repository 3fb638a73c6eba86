/*
 * Checks how reference and drawing models place their boxes, load their files and drop what they
 * have cached. The tests set a file path or a matrix on a model that belongs to an OvmFiles
 * project, then read back its box, matrix, triangles or area. A placed box is the model's own box
 * taken through the model's matrix first and the project's matrix second, and the expected numbers
 * follow from that order. Some results are kept between calls, so several tests ask twice to tell
 * a kept value from a fresh one.
 */
#include "ovbase/model/OvmRefModel.h"

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmFiles.h"
#include "support/LogCapture.h"
#include "support/basic/CadFiles.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <utility>

namespace ovbase {
namespace {

using namespace testing_support;

using Box = std::array<double, 6>;

// Flattens the two corners: entries 0 to 2 are the minimum and 3 to 5 the maximum, so [3] is the
// largest x. EXPECT_TRUE does not end the test, hence the array is zeroed before the call.
template <class Model>
Box PlacedBox(const Model& model) {
    double box[2][3] = {};
    EXPECT_TRUE(model.GetRoughMMBoxForOctree(box));
    return {box[0][0], box[0][1], box[0][2], box[1][0], box[1][1], box[1][2]};
}

OvbMatrix4 Shift(double x, double y, double z) {
    return OvbMatrix4().Translate({x, y, z});
}

// Members are initialised in the order of their declaration. The model is an entry of the array in
// files, so files has to stay in front of it.
class RefModel : public testing::Test {
protected:
    OvmFiles files;
    OvmRefModel& model = *files.GetRefModelArray().at(files.CreateRefModel());
    const std::wstring nested = WriteNestedModel(Scratch("nested.gltf")).wstring();
};

TEST_F(RefModel, NestedModelGivesItsKnownBoxAndArea) {
    model.SetHbxFilePath(nested);
    EXPECT_EQ(model.GetName(), L"nested.gltf");
    EXPECT_EQ(model.GetHbxModel(false), nullptr);
    EXPECT_EQ(PlacedBox(model), (Box{0, 0, 0, 12, 2, 2}));

    model.SetMatrix(OvbMatrix4() * 7);
    // Both vectors start with a stale entry. Exactly 18 indices, which is six triangles, show that
    // the call replaces the contents instead of appending.
    std::vector<double> vertices{1};
    std::vector<unsigned long> indices{1};
    ASSERT_TRUE(model.ConvertToTriangleSet(vertices, indices, 3));
    ASSERT_EQ(indices.size(), 18u);
    OvbVector3 doubledAreas;
    for (std::size_t i = 0; i < indices.size(); i += 3) {
        const auto corner = [&](int k) { return OvbCoord3(&vertices.at(3 * indices[i + k])); };
        // The cross product of two edges is a normal twice as long as the triangle's area. The sum
        // stays (0, -8, 10) although the model's matrix scales by 7, so the triangles come in the
        // file's own coordinates. 8 + 10 = 18 is also twice the area of 9 expected below.
        doubledAreas += (corner(1) - corner(0)) * (corner(2) - corner(0));
    }
    EXPECT_TRUE(doubledAreas.IsEqualVector(OvbVector3(0, -8, 10), 1e-9));

    // A negative area means that none has been computed yet. The intersection call computes it on
    // the way, even though the project has no clouds and the answer is false.
    EXPECT_LT(model.GetSurfaceArea(), 0);
    EXPECT_FALSE(model.IsIntersectWithPointClouds(model.GetTotalMatrix(), true));
    EXPECT_DOUBLE_EQ(model.GetSurfaceArea(), 9);
}

TEST_F(RefModel, BoxFollowsItsOwnMatrixAndTheProjects) {
    model.SetHbxFilePath(nested);
    files.SetMatrix(Shift(100, 0, 0));
    model.SetMatrix(OvbMatrix4() * 2);
    // The largest x is 12 * 2 + 100 = 124. With the matrices applied the other way round the shift
    // would be doubled too, giving 224.
    EXPECT_EQ(PlacedBox(model), (Box{100, 0, 0, 124, 4, 4}));

    // Setting the total matrix stores the model's own part, here Shift(0, 5, 0) once the project's
    // 100 is taken off. That part survives the next change of the project matrix, so the box moves
    // to x = 0 and z = 50.
    model.SetTotalMatrix(Shift(100, 5, 0));
    EXPECT_EQ(PlacedBox(model), (Box{100, 5, 0, 112, 7, 2}));
    files.SetMatrix(Shift(0, 0, 50));
    EXPECT_EQ(PlacedBox(model), (Box{0, 5, 50, 12, 7, 52}));
    EXPECT_TRUE(model.GetMatrix().IsEqualMatrix(Shift(0, 5, 0)));
}

TEST_F(RefModel, AProjectMatrixWithoutInverseIsLoggedAndTheModelKeepsItsPlaceInTheModelSpace) {
    const double flatElements[16]{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    OvbMatrix4 flat;
    flat.SetElements(flatElements);
    files.SetMatrix(flat);

    const LogCapture log;
    model.SetTotalMatrix(Shift(1, 2, 3));
    EXPECT_NO_THROW(model.GetMatrix());
    EXPECT_TRUE(log.Contains("no inverse"));
    EXPECT_NO_THROW(files.SetMatrix(Shift(100, 0, 0)));
    // The total matrix set under the flat project matrix is kept through the change to an
    // invertible one. The own matrix is then derived from it: 1 - 100 = -99 in x.
    EXPECT_TRUE(model.GetTotalMatrix().IsEqualMatrix(Shift(1, 2, 3), 1e-9));
    EXPECT_TRUE(model.GetMatrix().IsEqualMatrix(Shift(-99, 2, 3), 1e-9));
}

TEST_F(RefModel, NewPathDropsAllThatCameFromTheOldFile) {
    model.SetHbxFilePath(nested);
    // This call and the next fill the cached box and area of the old file, so that there is
    // something to drop.
    PlacedBox(model);
    model.IsIntersectWithPointClouds({}, false);

    model.SetHbxFilePath(WriteFile(Scratch("floor.obj"), RectangleObj(1, 1, 3, 2)).wstring());
    EXPECT_LT(model.GetSurfaceArea(), 0);
    EXPECT_EQ(PlacedBox(model), (Box{1, 1, 0, 3, 2, 0}));
    model.IsIntersectWithPointClouds({}, false);
    EXPECT_DOUBLE_EQ(model.GetSurfaceArea(), 2);

    // An empty path is no error for the box call: it still answers true, with a box of zeros.
    model.SetHbxFilePath({});
    EXPECT_EQ(PlacedBox(model), Box{});
}

TEST_F(RefModel, MissingFileIsTriedAgainButOneWithoutTrianglesIsNot) {
    const platform::SystemPath file = Scratch("late.obj");
    model.SetHbxFilePath(file.wstring());
    std::vector<double> vertices;
    std::vector<unsigned long> indices;
    EXPECT_FALSE(model.ConvertToTriangleSet(vertices, indices, 0));
    WriteFile(file, RectangleObj(0, 0, 1, 1));
    // The failed load above is not remembered, so the same path works as soon as the file exists.
    EXPECT_TRUE(model.GetRootInstance());

    model.SetHbxFilePath(WriteFile(file, "v 0 0 0\nv 1 0 0\nl 1 2\n").wstring());
    EXPECT_FALSE(model.GetHbxModel());
    // A file that was read but held only a line is remembered as having no model, and new contents
    // alone do not change that. Setting the path again, even to the same value, starts a new load.
    WriteFile(file, RectangleObj(0, 0, 1, 1));
    EXPECT_FALSE(model.GetHbxModel());
    model.SetHbxFilePath(file.wstring());
    EXPECT_TRUE(model.GetHbxModel());
}

TEST_F(RefModel, SurfaceWithoutAreaHasNoSamples) {
    model.SetHbxFilePath(WriteFile(Scratch("flat.obj"), "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n").wstring());
    EXPECT_FALSE(model.IsIntersectWithPointClouds({}, true));
    // The three corners lie on one line. The area stays negative, as if not computed, rather than
    // becoming 0.
    EXPECT_LT(model.GetSurfaceArea(), 0);
}

// Stands in for the host that supplies the drawing. Its width can change without notice to the
// base class, which shows when the base class asks for the box again.
struct HostDrawing : OvmDwgModel {
    explicit HostDrawing(OvmFiles& owner) : OvmDwgModel(&owner) {}

    bool IsDirtyMMBox() const override { return true; }
    bool OpenDwgModel() const override { return opens; }
    bool GetRoughMMBox(OvbBox& box) const override {
        box = {{0, 0, 0}, {width, 3, 0}};
        return true;
    }
    void OnPreChangeDwgFilePath() override { closedPath = GetDwgFilePath(); }

    bool opens = false;
    double width = 4;
    std::wstring closedPath;
};

TEST(DwgModel, BoxComesFromTheHostAndFollowsPlacementAndPath) {
    OvmFiles files;
    files.SetMatrix(Shift(100, 0, 0));
    HostDrawing drawing(files);
    drawing.SetDwgFilePath(L"first.dwg");
    drawing.SetTransMatrix(OvbMatrix4() * 2);
    drawing.SetInstancePathMatrix(Shift(7, 7, 7));
    double box[2][3];
    EXPECT_FALSE(drawing.GetMMBoxTransformedWithMatrix(box));

    drawing.opens = true;
    // The box is doubled and then shifted: 4 * 2 + 100 = 108. The instance path matrix of (7, 7,
    // 7) has no part in it.
    EXPECT_EQ(PlacedBox(drawing), (Box{100, 0, 0, 108, 6, 0}));
    drawing.width = 5;
    EXPECT_EQ(PlacedBox(drawing)[3], 108);
    drawing.SetDwgFilePath(L"second.dwg");
    // The hook runs before the path is replaced, so it still reads the old one. The change also
    // drops the kept box, and the new width gives 5 * 2 + 100 = 110.
    EXPECT_EQ(drawing.closedPath, L"first.dwg");
    EXPECT_EQ(PlacedBox(drawing)[3], 110);

    // For a drawing this overrides the total matrix and leaves the transformation matrix alone.
    // Marking the total as dirty has it rebuilt from the project's and the drawing's matrices,
    // which brings 110 back.
    drawing.SetTotalMatrix({});
    EXPECT_EQ(PlacedBox(drawing), (Box{0, 0, 0, 5, 3, 0}));
    drawing.SetDirtyTotalMatrix();
    EXPECT_EQ(PlacedBox(drawing)[3], 110);
}

// Every box call of the reference and drawing models answers false for a null box, as the other bodies' do.
TEST_F(RefModel, BoxCallsRefuseANullBox) {
    model.SetHbxFilePath(nested);
    HostDrawing drawing(files);
    drawing.opens = true;
    for (const auto& [name, call] : std::initializer_list<std::pair<const char*, std::function<bool()>>>{
             {"reference CalcMMBox", [&] { return model.CalcMMBox(nullptr); }},
             {"reference transformed", [&] { return model.CalcMMBoxTransformedWithMatrix(nullptr); }},
             {"reference cached", [&] { return model.GetMMBoxTransformedWithMatrix(nullptr); }},
             {"reference octree", [&] { return model.GetRoughMMBoxForOctree(nullptr); }},
             {"drawing CalcMMBox", [&] { return drawing.CalcMMBox(nullptr); }},
             {"drawing transformed", [&] { return drawing.CalcMMBoxTransformedWithMatrix(nullptr); }},
             {"drawing cached", [&] { return drawing.GetMMBoxTransformedWithMatrix(nullptr); }},
         })
        EXPECT_FALSE(call()) << name;
    EXPECT_EQ(PlacedBox(drawing), (Box{0, 0, 0, 4, 3, 0}));
    double box[2][3] = {};
    EXPECT_TRUE(model.CalcMMBox(box));
}

} // namespace
} // namespace ovbase
