/*
 * Tests the box shape as a shared element: the records it writes and reads under each serializer
 * version, its seven parameters, what counts as a modification, and where it lies in a project.
 * The fixture's sample differs from a new shape in every parameter, so a test can read or copy
 * into a new shape and list what still differs. The serializer version is static and outlasts a
 * test, which is why TearDown sets it again. In the placement tests the box matrix applies first,
 * then the shape's matrix, then the project's.
 */
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmFiles.h"
#include "support/LogCapture.h"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <memory>
#include <numbers>

namespace ovbase {
namespace {

using testing::ElementsAre;

OvbMatrix4 Shift(double x, double y, double z) {
    return OvbMatrix4().Translate({x, y, z});
}

void ExpectBox(const double actual[2][3], const OvbBox& expected) {
    EXPECT_TRUE(OvbBox(OvbCoord3(actual[0]), OvbCoord3(actual[1])).IsEqualBox(expected, 1e-9))
        << fmt::format("({}) to ({})", fmt::join(actual[0], ", "), fmt::join(actual[1], ", "));
}

// Compares the box that includes the project's matrix; GetRoughMMBox leaves that matrix out.
void ExpectPlacedAt(const OvmShape& shape, const OvbBox& expected) {
    double box[2][3]{};
    EXPECT_TRUE(shape.GetRoughMMBoxForOctree(box));
    ExpectBox(box, expected);
}

class Shape : public testing::Test {
protected:
    void SetUp() override {
        const float orange[4]{1, 0.5F, 0, 1};
        sample.SetName(L"弁");
        sample.SetTotalMatrix(Shift(7, 8, 9));
        sample.SetShow(false);
        sample.SetPickable(false);
        sample.SetBox({{0, 0, 0}, {2, 4, 6}});
        sample.SetBoxMatrix(Shift(1, 2, 3));
        sample.SetColor(orange);
    }
    void TearDown() override { OvmSharedElement::TEST_SetSerializerVersion(4); }

    // Returns the ids in the order in which the parameters are compared, where the name (1) comes
    // before the total matrix (0). The expected lists below follow that order.
    std::vector<int> DifferencesFromSample(const OvmShape& shape) const {
        OvmSharedElement::ComparisonList list;
        shape.CompareSharedElement(sample, list);
        std::vector<int> ids;
        for (const auto& [id, equal] : list) {
            if (!equal)
                ids.push_back(id);
        }
        return ids;
    }

    OvmBoxShape sample;
};

// Version 1 has neither name nor colour, gives the box by centre and sizes, and splits each matrix
// into twelve numbers and a last row of four.
const std::string kVersion1 =
    R"({"contents":{"boxCenter":[1,2,3],"boxDepth":6,"boxHeight":4,"boxMatrix3":[1,0,0,0,0,1,0,0,0,0,1,0],)"
    R"("boxMatrixTr":[1,2,3,1],"boxWidth":2,"pickable":false,"shapeMatrix3":[1,0,0,0,0,1,0,0,0,0,1,0],)"
    R"("shapeMatrixTr":[7,8,9,1],"visible":false},"elementType":"BoxShape","requireVersion":1,"schemaVersion":1})";
// Adds name and colour but still requires only version 1, so a version 1 reader takes the record
// and leaves those two out.
const std::string kVersion2 =
    R"({"contents":{"boxCenter":[1,2,3],"boxColor":[255,127,0,255],"boxDepth":6,"boxHeight":4,)"
    R"("boxMatrix3":[1,0,0,0,0,1,0,0,0,0,1,0],"boxMatrixTr":[1,2,3,1],"boxWidth":2,"name":"弁","pickable":false,)"
    R"("shapeMatrix3":[1,0,0,0,0,1,0,0,0,0,1,0],"shapeMatrixTr":[7,8,9,1],"visible":false},)"
    R"("elementType":"BoxShape","requireVersion":1,"schemaVersion":2})";
// Box and matrices move to other keys, so the record requires version 3 and older readers refuse
// it.
const std::string kVersion3 =
    R"({"contents":{"boxColor":[255,127,0,255],"boxMatrix":[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1],"boxMax":[2,4,6],)"
    R"("boxMin":[0,0,0],"name":"弁","pickable":false,"transformMatrix":[1,0,0,0,0,1,0,0,0,0,1,0,7,8,9,1],)"
    R"("visible":false},"elementType":"BoxShape","requireVersion":3,"schemaVersion":3})";

TEST_F(Shape, EachSerializerVersionWritesItsOwnKeys) {
    int version = 0;
    for (const std::string& expected : {kVersion1, kVersion2, kVersion3, kVersion3}) {
        OvmSharedElement::TEST_SetSerializerVersion(++version);
        std::string record;
        EXPECT_TRUE(sample.OutputRecord(record));
        EXPECT_EQ(record, expected);
    }
}

TEST_F(Shape, OnlyVersion3ReadsBothKindsOfKeys) {
    // Ids 0 and 5 are the matrices, 4 the box, 1 the name and 6 the colour. Version 3 misses 1 and
    // 6 in a version 1 record because the record lacks them. Version 4 misses 0, 4 and 5 in a
    // version 2 record because it does not read the older keys. Version 2 refuses a record that
    // requires 3, so nothing of it arrives.
    const struct {
        int version;
        const std::string& record;
        std::vector<int> notRead;
    } cases[] = {{1, kVersion2, {1, 6}}, {2, kVersion2, {}},
                 {3, kVersion1, {1, 6}}, {3, kVersion2, {}},
                 {3, kVersion3, {}},     {4, kVersion2, {0, 4, 5}},
                 {4, kVersion3, {}},     {2, kVersion3, {1, 0, 2, 3, 4, 5, 6}}};
    for (const auto& c : cases) {
        OvmSharedElement::TEST_SetSerializerVersion(c.version);
        OvmBoxShape shape;
        shape.UpdateByRecord(c.record, 1, true, nullptr);
        EXPECT_EQ(DifferencesFromSample(shape), c.notRead) << c.version << ' ' << c.record;
    }
}

TEST_F(Shape, IncompleteGroupsOfKeysAreSkippedAndSurplusNumbersIgnored) {
    // Under version 3 both kinds of keys would be read. Each text but the last holds unusable
    // values: 15 numbers for a matrix, a matrix without its last row, a string among numbers, no
    // depth, no alpha, a colour out of range, or wrong types. The last repeats the sample's own
    // matrix with a seventeenth number behind it.
    OvmSharedElement::TEST_SetSerializerVersion(3);
    std::string before;
    sample.OutputContentOnlyRecord(before);
    for (const char* contents :
         {R"({"boxMatrix":[2,0,0,0,0,2,0,0,0,0,2,0,0,0,0]})", R"({"shapeMatrix3":[2,0,0,0,0,2,0,0,0,0,2,0]})",
          R"({"boxMin":[-1,-1,-1],"boxMax":[1,1,"1"]})", R"({"boxCenter":[0,0,0],"boxWidth":1,"boxHeight":1})",
          R"({"boxColor":[0,0,0]})", R"({"boxColor":[0,0,0,1e300]})", R"({"visible":1,"name":null})",
          R"({"transformMatrix":[1,0,0,0,0,1,0,0,0,0,1,0,7,8,9,1,99]})"}) {
        // A skipped group still counts as success, unlike a wrong type name, below with a trailing
        // space, or a text that is no JSON object.
        EXPECT_TRUE(sample.ReadContentOnlyRecord(contents, L"BoxShape", 3));
        std::string after;
        sample.OutputContentOnlyRecord(after);
        EXPECT_EQ(after, before) << contents;
    }
    EXPECT_FALSE(sample.ReadContentOnlyRecord("{}", L"BoxShape ", 3));
    EXPECT_FALSE(sample.ReadContentOnlyRecord("[]", L"BoxShape", 3));
}

// Colours are held as floats, and 0.5 is written as 127, so careless rounding could bring a value
// back one lower. Red rises while alpha falls, as in [10,0,0,245].
TEST_F(Shape, EveryColourValueSurvivesARecord) {
    for (int value = 0; value < 256; ++value) {
        const std::string color = fmt::format(R"("boxColor":[{},0,0,{}])", value, 255 - value);
        std::string written;
        sample.ReadContentOnlyRecord('{' + color + '}', L"BoxShape", 3);
        sample.OutputContentOnlyRecord(written);
        ASSERT_THAT(written, testing::HasSubstr(color));
    }
    for (const float alpha : {0.94F, 0.95F}) {
        const float color[4]{0, 0, 0, alpha};
        sample.SetColor(color);
        EXPECT_EQ(sample.IsTransparent(), alpha == 0.94F);
    }
}

TEST_F(Shape, ParametersAreNamedShownAndCopiedOneByOne) {
    const std::pair<std::wstring, std::wstring> expected[] = {
        {L"[D]Total Matrix", L"{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {7, 8, 9, 1}}"},
        {L"[D]Name", L"弁"},
        {L"[D]Visible", L"False"},
        {L"[D]Pickable", L"False"},
        {L"[D]Box", L"W: 2, H: 4, D: 6, Center: (X: 1, Y: 2, Z: 3)"},
        {L"[D]Box Matrix", L"{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}"},
        {L"[D]Color", L"R: 255, G: 127, B: 0, A: 255"}};
    std::wstring name;
    std::wstring text;
    for (int id = 0; id < 7; ++id) {
        OvmBoxShape shape;
        shape.SetShareStatusForDeserialize(OvmSharedElement::Synchronized);
        EXPECT_TRUE(shape.CopyParameter(sample, id));
        EXPECT_EQ(shape.GetShareStatus(), OvmSharedElement::Modified);
        // Six ids are left and this one is not among them, so exactly the requested parameter was
        // copied.
        EXPECT_THAT(DifferencesFromSample(shape),
                    testing::AllOf(testing::SizeIs(6), testing::Not(testing::Contains(id))));
        EXPECT_TRUE(shape.ConvertCompareParameterIDToStr(id, name) && shape.GetParameterValueStr(id, text));
        EXPECT_EQ(std::pair(name, text), expected[id]);
    }
    // Valid ids run from 0 to 6. A call after || runs only if the one before returned false, so a
    // pass means that all three refused.
    EXPECT_FALSE(sample.ConvertCompareParameterIDToStr(7, name) || sample.GetParameterValueStr(-1, text) ||
                 sample.CopyParameter(sample, 7));
}

TEST_F(Shape, WhatIsNotSharedOrTooSmallIsNoModification) {
    // Cut to whole steps of 255, 0.501 and the sample's 0.5 both give 127.
    const float almostOrange[4]{1, 0.501F, 0, 1};
    // Showing the shape is a real change, so it comes before the status is set; the check of the
    // hidden state below needs a visible shape.
    sample.SetShow(true);
    sample.SetShareStatusForDeserialize(OvmSharedElement::Synchronized);
    sample.SetTotalMatrix(Shift(7, 8, 9 + 1e-7));
    sample.SetBoxMatrix(Shift(1, 2, 3 + 1e-7));
    sample.SetBox({{0, 0, 1e-7}, {2, 4, 6}});
    sample.SetColor(almostOrange);
    sample.SetBodyUniqKey(L"body");
    sample.SetDirtyTotalMatrix();
    {
        const OvmSharedElement::TemporarySharedElementHiddenChanger hidden(sample);
        EXPECT_TRUE(sample.IsShow() && !sample.IsVisibleElementForDraw());
    }
    EXPECT_TRUE(sample.IsVisibleElementForDraw());
    EXPECT_EQ(sample.GetShareStatus(), OvmSharedElement::Synchronized);
}

TEST_F(Shape, KeepsItsPlaceInTheProjectAndEveryBoxFollows) {
    OvmFiles files;
    files.SetMatrix(Shift(100, 0, 0));
    files.RegisterBoxShape(&sample);
    // Registering keeps the total matrix that was set and derives the shape's own from it: 7 - 100
    // = -93. The box then starts at 7 + 1 = 8, 8 + 2 = 10 and 9 + 3 = 12.
    EXPECT_TRUE(sample.GetMatrix().IsEqualMatrix(Shift(-93, 8, 9), 1e-9));
    ExpectPlacedAt(sample, {{8, 10, 12}, {10, 14, 18}});

    // Now the shape's own matrix holds and the total follows. Inside the project the box spans x
    // -92 to -90 and y 10 to 14; the quarter turn maps (x, y) to (-y, x), which gives x -14 to -10
    // and y -92 to -90.
    files.SetMatrix(OvbMatrix4().RotateZ(std::numbers::pi / 2));
    ExpectPlacedAt(sample, {{-14, -92, 12}, {-10, -90, 18}});
    EXPECT_TRUE((sample.GetTotalMatrix() * sample.GetTotalMatrixInv()).IsEqualMatrix({}, 1e-9));

    double box[2][3]{};
    // Asking once before the change and once after it reveals a box that is kept from the first
    // call and not renewed.
    ASSERT_TRUE(files.GetMMBox(box, false));
    sample.SetMatrix({});
    ASSERT_TRUE(files.GetMMBox(box, false));
    ExpectBox(box, {{-6, 1, 3}, {-2, 3, 9}});
    sample.SetBoxMatrix(Shift(0, 0, 10));
    ASSERT_TRUE(files.GetMMBox(box, false));
    ExpectBox(box, {{-4, 0, 10}, {0, 2, 16}});
    ASSERT_TRUE(sample.GetRoughMMBox(box));
    ExpectBox(box, {{0, 0, 10}, {2, 4, 16}});
    EXPECT_TRUE(sample.GetBoxMatrixInv().IsEqualMatrix(Shift(0, 0, -10), 1e-9));

    OvmFiles other;
    other.SetMatrix(Shift(0, 50, 0));
    // The move keeps the shape's own matrix, the identity set above, so only the new project's
    // shift of 50 in y is added.
    other.RegisterBoxShape(&sample);
    ExpectPlacedAt(sample, {{0, 50, 10}, {2, 54, 16}});
}

TEST_F(Shape, AProjectMatrixWithoutInverseIsLoggedAndTheShapeKeepsItsPlaceInTheModel) {
    OvmFiles files;
    files.RegisterBoxShape(&sample);
    // The third diagonal element is 0, so every z becomes 0 and the matrix cannot be inverted.
    const double flatElements[16]{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    OvbMatrix4 flat;
    flat.SetElements(flatElements);
    files.SetMatrix(flat);

    const testing_support::LogCapture log;
    EXPECT_NO_THROW(sample.SetTotalMatrix(Shift(1, 2, 3)));
    EXPECT_NO_THROW(sample.GetMatrix());
    EXPECT_TRUE(log.Contains("no inverse"));
    // The shape's own matrix could not be derived, so the total matrix decides once the project
    // has an invertible one: 1 - 100 = -99. In the test above, a new project matrix moved the
    // shape along instead.
    EXPECT_NO_THROW(files.SetMatrix(Shift(100, 0, 0)));
    EXPECT_TRUE(sample.GetTotalMatrix().IsEqualMatrix(Shift(1, 2, 3), 1e-9));
    EXPECT_TRUE(sample.GetMatrix().IsEqualMatrix(Shift(-99, 2, 3), 1e-9));
}

// Outside a project neither matrix can be derived from the other. Each request for the unknown one
// logs a message and returns the value at hand, the identity at first; the counts 1, 2, 2, 3
// follow these requests.
TEST_F(Shape, OutsideAProjectOnlyTheMatrixSetLastIsKnownAndAskingForTheOtherIsLogged) {
    const testing_support::LogCapture log;
    OvmBoxShape shape;
    EXPECT_TRUE(shape.GetTotalMatrix().IsEqualMatrix({}, 0));
    EXPECT_EQ(log.Messages().size(), 1U);
    shape.SetTotalMatrix(Shift(1, 2, 3)); // compares with the total matrix it cannot derive
    EXPECT_EQ(log.Messages().size(), 2U);
    EXPECT_TRUE(shape.GetTotalMatrix().IsEqualMatrix(Shift(1, 2, 3), 0));
    EXPECT_EQ(log.Messages().size(), 2U);
    EXPECT_TRUE(shape.GetMatrix().IsEqualMatrix(Shift(1, 2, 3), 0));
    EXPECT_EQ(log.Messages().size(), 3U);
}

TEST_F(Shape, DeletedShapeLeavesItsProject) {
    OvmFiles files;
    const testing_support::LogCapture log;
    auto own = std::make_unique<OvmBoxShape>();
    files.RegisterBoxShape(own.get());
    own.reset();
    // This shape was only registered, so its owner may delete it without a message. The next one
    // is created by the files, and deleting it directly is logged.
    EXPECT_FALSE(log.Contains("Please destruct"));

    const int index = files.CreateBoxShape();
    delete files.GetBoxShapeArray()[index];
    EXPECT_TRUE(log.Contains("Please destruct"));
    EXPECT_FALSE(log.Contains("DO NOT DESTRUCT"));
    // Both slots stay and become null, so the index of a shape does not move when another one
    // goes.
    EXPECT_THAT(files.GetBoxShapeArray(), ElementsAre(nullptr, nullptr));
}

} // namespace
} // namespace ovbase
