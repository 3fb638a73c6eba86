/*
 * Sends primitive models through XML and back: they are built in an OvmFiles, written by
 * OvuProjectFile to a file or a DOM, and read into a second OvmFiles that is compared with what
 * went in. Other tests read hand-written XML with odd or missing values, check the log lines about
 * elements that a save leaves out, merge an exported file into a project, and hold large input to
 * its bounds. BuildProject supplies the shared models; the small helpers above it hide that steel
 * elements live in an array of their own. Writing shortens float values, so the expected ones go
 * through the same rounding.
 */
#include "ProjectFileFixture.h"

#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/primitives/OvmPrimitiveElementBox.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctConnection.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctScurve.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctStraight.h"
#include "ovbase/primitives/OvmPrimitiveElementElbow.h"
#include "ovbase/primitives/OvmPrimitiveElementFlange.h"
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"
#include "ovbase/primitives/OvmPrimitiveElementReducer.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveElementValve.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxDOMNode.h"

#include <fmt/printf.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <map>
#include <numbers>
#include <random>

namespace ovbase {
namespace {

using Element = OvmPrimitiveElement;
using Model = OvmPrimitiveModel;

// Fourteen significant digits, which a double keeps. Six digits would give 12345700 and a float
// 12345678, so a coordinate that comes back equal was written in full.
constexpr double kFar = 12345678.123456;

// In spite of the name, writePlaneColor is left at its default; the colour test switches it on
// itself.
OvuProjectFile::WriteXmlOptionInfo Everything() {
    OvuProjectFile::WriteXmlOptionInfo options;
    options.writePiping = options.writeMember = options.writePlane = options.writeDuct = true;
    options.writePipingColor = options.writeMemberColor = options.writeDuctColor = true;
    return options;
}

// The create call returns an index into the model array, and files holds the model. The name
// begins with two characters outside ASCII, so it must pass through UTF-8 unharmed on its way to
// the file and the log.
Model& AddModel(OvmFiles& files, Model::SystemType system, const wchar_t* key) {
    Model& model = *files.GetPrimitiveModelArray()[static_cast<std::size_t>(files.CreatePrimitiveModel())];
    model.SetSystemType(system);
    model.SetBodyUniqKey(key);
    model.SetName(std::wstring(L"模型 ") + key);
    return model;
}

// A new group is in the model's flat group list from the start, but joins the tree only when it is
// added to a parent or, without one, to the model itself. The tests look at both:
// GetPrimitiveGroupArray is the list, GetChildPrimitiveGroupArray the top of the tree.
OvmPrimitiveGroup& AddGroup(Model& model, int id, OvmPrimitiveGroup* parent) {
    OvmPrimitiveGroup& group = *model.GetPrimitiveGroupArray()[static_cast<std::size_t>(model.CreatePrimitiveGroup())];
    group.SetGroupID(id);
    group.SetName(L"Gruppe " + std::to_wstring(id));
    if (parent)
        parent->AddChildPrimitiveGroup(&group);
    else
        model.AddChildPrimitiveGroup(&group);
    return group;
}

// Creates an element of the given type, derives its names and colour from the id, and puts it into
// the group. If the type does not produce an E, the dynamic_cast at the end throws std::bad_cast,
// so a mismatched call fails at once.
template <class E>
E& AddElement(Model& model, OvmPrimitiveGroup& group, Element::ElementType type, int id) {
    const bool steel = Element::IsSteelType(type);
    // Steel and other elements are created into separate arrays. The index has a meaning only
    // together with the array it came from, which is why the lookup and the id setter below branch
    // on the same flag.
    const int index = steel ? model.CreatePrimitiveElementSteel(type) : model.CreatePrimitiveElement(type);
    Element* element =
        steel ? static_cast<Element*>(model.GetPrimitiveElementSteelArray()[static_cast<std::size_t>(index)])
              : model.GetPrimitiveElementArray()[static_cast<std::size_t>(index)];
    if (steel)
        model.SetSteelElementID(index, id);
    else
        model.SetElementID(index, id);
    element->SetName(L"E" + std::to_wstring(id));
    element->SetStandardName(L"STD-" + std::to_wstring(id));
    // Using the id as the blue part gives elements different colours for ids up to 255; above that
    // the cast to a byte wraps.
    element->SetElementColor(10, 20, static_cast<unsigned char>(id));
    group.AddChildPrimitiveElement(element);
    return dynamic_cast<E&>(*element);
}

/// A value with more digits than a float holds, distinct for each element.
float Digits(int id) {
    // For id 10 this is about 12.345678, which the file holds as 12.3457.
    return 1.2345678f * static_cast<float>(id);
}

// Fills files with a pipe, a steel, a plane and a duct model, and one steel model that stays
// empty. Written with Everything(), it yields 21 elements: 7 of pipe, 8 of steel, 1 plane and 5 of
// duct. Tests count on that number, on the order of the models and on the ids, so a change here
// has to be carried into them.
void BuildProject(OvmFiles& files) {
    Model& pipe = AddModel(files, Model::SYSTEM_PIPE, L"{pipe}");
    // The translation stands in entries 12 to 14. The test that reads it back looks at entry 13,
    // -2000.25, where a transposed matrix would have 0.
    double shifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1000.5, -2000.25, 3, 1};
    pipe.SetTransformMatrix(OvbMatrix4(shifted));
    // Group 3 holds the elements and group 7 holds just groups, so 7 has to be written as the
    // ancestor that leads to 3. The parent has the higher id, so a writer that relied on ascending
    // ids would meet the child first.
    OvmPrimitiveGroup& top = AddGroup(pipe, 7, nullptr);
    OvmPrimitiveGroup& run = AddGroup(pipe, 3, &top);
    run.SetGroupColor(1, 2, 3);
    AddGroup(pipe, 9, &top); // no elements: not written
    auto& cylinder = AddElement<OvmPrimitiveElementCylinder>(pipe, run, Element::PRIMITIVE_CYLINDER, 1);
    cylinder.SetRefPoint(OvbCoord3(kFar, 0.5, -1));
    cylinder.SetAxis(OvbVector3(0.1, 0.2, 0.3));
    cylinder.SetRadius(Digits(1));
    // Connections name other elements by id: the cylinder points at flange 2, and the flange
    // points back at 1.
    cylinder.SetConnection1(2);
    cylinder.SetComplement(true);
    auto& flange = AddElement<OvmPrimitiveElementFlange>(pipe, run, Element::PRIMITIVE_FLANGE, 2);
    flange.SetWidth(Digits(2));
    flange.SetConnection2(1);
    auto& elbow = AddElement<OvmPrimitiveElementElbow>(pipe, run, Element::PRIMITIVE_ELBOW, 3);
    elbow.SetAxis2(OvbVector3(0, 1, 0));
    auto& tee = AddElement<OvmPrimitiveElementTee>(pipe, run, Element::PRIMITIVE_TEE, 4);
    tee.SetConnection3(5);
    tee.SetAxisRatio(0.75f);
    auto& box = AddElement<OvmPrimitiveElementBox>(pipe, run, Element::PRIMITIVE_BOX, 5);
    // A box holds its connections as a list, here of three, where the cylinder, the flange and the
    // tee have numbered ones.
    box.SetConnectionArray({4, 6, 7});
    box.SetOnlyJoint(true);
    auto& reducer = AddElement<OvmPrimitiveElementReducer>(pipe, run, Element::PRIMITIVE_REDUCER, 6);
    reducer.SetRadius2(Digits(6));
    reducer.SetConcentric(true);
    auto& valve = AddElement<OvmPrimitiveElementValve>(pipe, run, Element::PRIMITIVE_VALVE, 7);
    valve.SetAngle(true);
    valve.SetAxisHandle(OvbVector3(0, 0, 2));

    Model& steel = AddModel(files, Model::SYSTEM_STEEL, L"{steel}");
    OvmPrimitiveGroup& frame = AddGroup(steel, 1, nullptr);
    auto& h = AddElement<OvmPrimitiveElementSteelHSection>(steel, frame, Element::PRIMITIVE_STEEL_H, 10);
    // The steel kinds from here on each set a different member, and the number given to Digits
    // rises from 10 to 17, so a value that landed in the wrong member or element would show.
    h.SetH(Digits(10));
    h.SetRefPoint(OvbCoord3(1, 2, kFar));
    h.SetLength(Digits(11));
    AddElement<OvmPrimitiveElementSteelISection>(steel, frame, Element::PRIMITIVE_STEEL_I, 11).SetT2(Digits(12));
    AddElement<OvmPrimitiveElementSteelTSection>(steel, frame, Element::PRIMITIVE_STEEL_T, 12).SetB(Digits(13));
    AddElement<OvmPrimitiveElementSteelAngle>(steel, frame, Element::PRIMITIVE_STEEL_ANGLE, 13).SetA(Digits(14));
    AddElement<OvmPrimitiveElementSteelChannel>(steel, frame, Element::PRIMITIVE_STEEL_CHANNEL, 14).SetT1(Digits(15));
    AddElement<OvmPrimitiveElementSteelFlat>(steel, frame, Element::PRIMITIVE_STEEL_FLAT, 15).SetW(Digits(16));
    AddElement<OvmPrimitiveElementSteelSquarePipe>(steel, frame, Element::PRIMITIVE_STEEL_SQUARE_PIPE, 16)
        .SetT(Digits(17));
    auto& custom = AddElement<OvmPrimitiveElementSteelCustom>(steel, frame, Element::PRIMITIVE_STEEL_CUSTOM, 17);
    // Two loops of three points in one section. The coordinates have so few digits that they
    // survive being written as text, which lets the test compare them exactly.
    custom.SetUVLoop({{{0.1f, 0.2f}, {5.0f, 0.0f}, {5.0f, 5.0f}}, {{1.0f, 1.0f}, {2.0f, 1.0f}, {1.0f, 2.0f}}});

    // A steel model without steel writes no list and takes no number.
    AddModel(files, Model::SYSTEM_STEEL, L"{empty steel}");

    Model& planes = AddModel(files, Model::SYSTEM_PLANE, L"{plane}");
    OvmPrimitiveGroup& walls = AddGroup(planes, 2, nullptr);
    // Marks the group as not found by the fitter, and that is what gets it written: group 5 below
    // keeps the default and is left out.
    walls.SetAutoExtracted(false);
    walls.SetPlaneAreaRangeMin(1.5f);
    auto& wall = AddElement<OvmPrimitiveElementPlane>(planes, walls, Element::PRIMITIVE_PLANE, 30);
    wall.SetAllPointArray({{OvbCoord3(0, 0, 0), OvbCoord3(kFar, 0, 0), OvbCoord3(kFar, 4000, 0), OvbCoord3(0, 4000, 0)},
                           {OvbCoord3(10, 10, 0), OvbCoord3(20, 10, 0), OvbCoord3(20, 20, 0)}});
    // Four entries for the four edges of the first loop, with -1 three times for an edge without a
    // connection. The id 31 belongs to the plane below that is not written; the entry must come
    // back all the same.
    wall.SetAllConnectionEdgeArray({{{31, 0, 2}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}});
    wall.SetNormal(OvbVector3(0, 0, 1));
    // 2 by 1 tiles, so two ids.
    wall.SetTextureManageInfo(OvbVector3(1, 0, 0), 2, 1, {7, 8});
    // Found by the plane fitter and not asked for: left out.
    OvmPrimitiveGroup& found = AddGroup(planes, 5, nullptr);
    AddElement<OvmPrimitiveElementPlane>(planes, found, Element::PRIMITIVE_PLANE, 31);

    Model& duct = AddModel(files, Model::SYSTEM_DUCT, L"{duct}");
    OvmPrimitiveGroup& line = AddGroup(duct, 4, nullptr);
    auto& straight = AddElement<OvmPrimitiveElementDuctStraight>(duct, line, Element::PRIMITIVE_DUCT_STRAIGHT, 20);
    straight.SetThickness(Digits(20));
    straight.SetRectangular(false);
    straight.SetVecW(OvbVector3(0.3, 0, 0));
    AddElement<OvmPrimitiveElementDuctElbow>(duct, line, Element::PRIMITIVE_DUCT_ELBOW, 21).SetOuterShape(2);
    AddElement<OvmPrimitiveElementDuctHopper>(duct, line, Element::PRIMITIVE_DUCT_HOPPER, 22)
        .SetVecH2(OvbVector3(0, 0, 0.7));
    AddElement<OvmPrimitiveElementDuctScurve>(duct, line, Element::PRIMITIVE_DUCT_SCURVE, 23).SetShape(1);
    AddElement<OvmPrimitiveElementDuctConnection>(duct, line, Element::PRIMITIVE_DUCT_CONNECTION, 24)
        .SetConnectionArray({20, 21});
}

// Looks through both element arrays, because a test names an element by its id alone; null entries
// are passed over. A missing id and an element of another kind both end in an exception, which
// GoogleTest reports as a failed test.
template <class E>
const E& Find(const Model& model, int id) {
    for (const Element* element : model.GetPrimitiveElementArray()) {
        if (element && element->GetElementID() == id)
            return dynamic_cast<const E&>(*element);
    }
    for (const Element* element : model.GetPrimitiveElementSteelArray()) {
        if (element && element->GetElementID() == id)
            return dynamic_cast<const E&>(*element);
    }
    throw std::runtime_error("no element " + std::to_string(id));
}

/// What a float child keeps: six significant digits.
float SixDigits(float value) {
    // "%g" prints six significant digits: 12.345678 becomes "12.3457", which is then read as the
    // nearest float. Comparing with the unrounded value would fail.
    return static_cast<float>(std::stod(fmt::sprintf("%g", value)));
}

class PrimitiveModelXmlTest : public ProjectFileFixture {
protected:
    // Two objects, so that what a test finds in read came through the file and not from the models
    // it built.
    OvmFiles written;
    OvmFiles read;
};

TEST_F(PrimitiveModelXmlTest, EveryKindComesBack) {
    BuildProject(written);
    const std::string path = platform::ToUtf8(folder) + "/models.xml";
    // Filled by the writer with the count of elements it wrote.
    Model::EnumerateInfo info;
    ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(written, path, info, Everything()));
    EXPECT_EQ(info.writtenElementNum, 21);
    ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(platform::ToWide(path), read));

    // Five models were built. The steel one without steel is missing and the others keep their
    // order, so the indices 0 to 3 are pipe, steel, plane and duct.
    ASSERT_EQ(read.GetPrimitiveModelArray().size(), 4u);
    const Model& pipe = *read.GetPrimitiveModelArray()[0];
    EXPECT_EQ(pipe.GetSystemType(), Model::SYSTEM_PIPE);
    EXPECT_EQ(pipe.GetBodyUniqKey(), L"{pipe}");
    EXPECT_EQ(pipe.GetName(), L"模型 {pipe}");
    EXPECT_TRUE(pipe.IsTransformMatrix());
    EXPECT_DOUBLE_EQ(pipe.GetTransformMatrix().Data()[13], -2000.25);
    // Only the element-holding group and its ancestor.
    ASSERT_EQ(pipe.GetChildPrimitiveGroupArray().size(), 1u);
    const OvmPrimitiveGroup& top = *pipe.GetChildPrimitiveGroupArray()[0];
    EXPECT_EQ(top.GetGroupID(), 7);
    // Group 9 was a second child of 7 but has no elements, so one child remains.
    ASSERT_EQ(top.GetChildPrimitiveGroupArray().size(), 1u);
    const OvmPrimitiveGroup& run = *top.GetChildPrimitiveGroupArray()[0];
    EXPECT_EQ(run.GetName(), L"Gruppe 3");
    EXPECT_EQ(run.GetNumChildPrimitiveElement(), 7);
    unsigned char rgb[3];
    ASSERT_TRUE(run.GetGroupColor(rgb[0], rgb[1], rgb[2]));
    EXPECT_EQ(rgb[2], 3);

    const auto& cylinder = Find<OvmPrimitiveElementCylinder>(pipe, 1);
    // Coordinates come back as the full double, while directions pass through a float: 0.2 returns
    // as 0.2f, about 0.200000003, which is not the double 0.2. The radius and the other float
    // children keep six digits.
    EXPECT_DOUBLE_EQ(cylinder.GetRefPoint().x(), kFar);
    EXPECT_DOUBLE_EQ(cylinder.GetAxis().y(), static_cast<double>(0.2f));
    EXPECT_FLOAT_EQ(cylinder.GetRadius(), SixDigits(Digits(1)));
    EXPECT_EQ(cylinder.GetConnection1(), 2);
    EXPECT_TRUE(cylinder.IsComplement());
    EXPECT_EQ(cylinder.GetStandardName(), L"STD-1");
    ASSERT_TRUE(cylinder.GetElementColor(rgb[0], rgb[1], rgb[2]));
    // Blue carries the element's id, so this is the cylinder's own colour and not that of its
    // group, whose blue is 3.
    EXPECT_EQ(rgb[2], 1);
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementFlange>(pipe, 2).GetWidth(), SixDigits(Digits(2)));
    EXPECT_EQ(Find<OvmPrimitiveElementFlange>(pipe, 2).GetConnection2(), 1);
    EXPECT_DOUBLE_EQ(Find<OvmPrimitiveElementElbow>(pipe, 3).GetAxis2().y(), 1.0);
    EXPECT_EQ(Find<OvmPrimitiveElementTee>(pipe, 4).GetConnection3(), 5);
    EXPECT_EQ(Find<OvmPrimitiveElementBox>(pipe, 5).GetConnectionArray(), (std::vector<std::int32_t>{4, 6, 7}));
    EXPECT_TRUE(Find<OvmPrimitiveElementBox>(pipe, 5).IsOnlyJoint());
    EXPECT_TRUE(Find<OvmPrimitiveElementReducer>(pipe, 6).IsConcentric());
    EXPECT_TRUE(Find<OvmPrimitiveElementValve>(pipe, 7).IsAngle());
    EXPECT_DOUBLE_EQ(Find<OvmPrimitiveElementValve>(pipe, 7).GetAxisHandle().z(), 2.0);

    const Model& steel = *read.GetPrimitiveModelArray()[1];
    EXPECT_EQ(steel.GetSystemType(), Model::SYSTEM_STEEL);
    const auto& h = Find<OvmPrimitiveElementSteelHSection>(steel, 10);
    EXPECT_FLOAT_EQ(h.GetH(), SixDigits(Digits(10)));
    EXPECT_DOUBLE_EQ(h.GetRefPoint().z(), kFar);
    EXPECT_FLOAT_EQ(h.GetLength(), SixDigits(Digits(11)));
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementSteelISection>(steel, 11).GetT2(), SixDigits(Digits(12)));
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementSteelTSection>(steel, 12).GetB(), SixDigits(Digits(13)));
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementSteelAngle>(steel, 13).GetA(), SixDigits(Digits(14)));
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementSteelChannel>(steel, 14).GetT1(), SixDigits(Digits(15)));
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementSteelFlat>(steel, 15).GetW(), SixDigits(Digits(16)));
    EXPECT_FLOAT_EQ(Find<OvmPrimitiveElementSteelSquarePipe>(steel, 16).GetT(), SixDigits(Digits(17)));
    OvmPrimitiveElementSteel::UVLoops loops;
    Find<OvmPrimitiveElementSteelCustom>(steel, 17).GetUVLoop(loops);
    ASSERT_EQ(loops.size(), 2u);
    EXPECT_EQ(loops[0][0], std::make_pair(0.1f, 0.2f));
    EXPECT_EQ(loops[1][2], std::make_pair(1.0f, 2.0f));

    const Model& planes = *read.GetPrimitiveModelArray()[2];
    EXPECT_EQ(planes.GetSystemType(), Model::SYSTEM_PLANE);
    ASSERT_EQ(planes.GetChildPrimitiveGroupArray().size(), 1u);
    EXPECT_FLOAT_EQ(planes.GetChildPrimitiveGroupArray()[0]->GetPlaneAreaRangeMin(), 1.5f);
    // The flag has to survive the reading: a group that came back as found by the fitter would be
    // left out of the next save with the same options.
    EXPECT_FALSE(planes.GetChildPrimitiveGroupArray()[0]->IsAutoExtracted());
    const auto& wall = Find<OvmPrimitiveElementPlane>(planes, 30);
    ASSERT_EQ(wall.GetAllPointArray().size(), 2u);
    EXPECT_DOUBLE_EQ(wall.GetAllPointArray()[0][1].x(), kFar);
    EXPECT_EQ(wall.GetAllPointArray()[1].size(), 3u);
    ASSERT_EQ(wall.GetAllConnectionEdgeArray().size(), 1u);
    EXPECT_EQ(wall.GetAllConnectionEdgeArray()[0][0], (std::vector<std::int32_t>{31, 0, 2}));
    EXPECT_DOUBLE_EQ(wall.GetNormal().z(), 1.0);
    // A plane keeps no colour from the file.
    EXPECT_FALSE(wall.IsSetElementColor());
    OvbVector3 textureU;
    int tilesU = 0;
    int tilesV = 0;
    std::vector<std::int32_t> ids;
    wall.GetTextureManageInfo(textureU, tilesU, tilesV, ids);
    EXPECT_EQ(tilesU, 2);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{7, 8}));

    const Model& duct = *read.GetPrimitiveModelArray()[3];
    EXPECT_EQ(duct.GetBodyUniqKey(), L"{duct}");
    const auto& straight = Find<OvmPrimitiveElementDuctStraight>(duct, 20);
    EXPECT_FALSE(straight.IsRectangular());
    EXPECT_FLOAT_EQ(straight.GetThickness(), SixDigits(Digits(20)));
    EXPECT_DOUBLE_EQ(straight.GetVecW().x(), static_cast<double>(0.3f));
    EXPECT_EQ(Find<OvmPrimitiveElementDuctElbow>(duct, 21).GetOuterShape(), 2);
    EXPECT_DOUBLE_EQ(Find<OvmPrimitiveElementDuctHopper>(duct, 22).GetVecH2().z(), static_cast<double>(0.7f));
    EXPECT_EQ(Find<OvmPrimitiveElementDuctScurve>(duct, 23).GetShape(), 1);
    EXPECT_EQ(Find<OvmPrimitiveElementDuctConnection>(duct, 24).GetConnectionArray(),
              (std::vector<std::int32_t>{20, 21}));
}

TEST_F(PrimitiveModelXmlTest, OddStructuresReadSafely) {
    // Two groups with the same id at the top, one nested with its parent's id, a deep chain and a refused kind.
    std::string chain;
    // These 900 groups nest inside one another and share the id -1. With the outer 5, the one
    // nested in it and the second outer 5 they make the 903 groups counted below.
    for (int i = 0; i < 900; ++i)
        chain += "<PrimitiveGroup group_id=\"-1\">";
    for (int i = 0; i < 900; ++i)
        chain += "</PrimitiveGroup>";
    // The element lists stand before the model that they refer to by id, so they can be resolved
    // only once the structure has been read. The second list names model 8, which does not exist,
    // and no model may come of it. The radius is empty and the reference point has just an x.
    const std::wstring path = WriteFile("odd.xml", R"(<Models><TargetCAD>Revit</TargetCAD><Pipings>
<Piping><PrimitiveModelID>0</PrimitiveModelID><PrimitiveGroupID>5</PrimitiveGroupID><Elements>
  <Element><ElementType>9</ElementType></Element>
  <Element><ElementType>2</ElementType><RefPoint x="1"/><Radius/></Element></Elements></Piping>
<Piping><PrimitiveModelID>8</PrimitiveModelID><PrimitiveGroupID>5</PrimitiveGroupID></Piping>
<Structure><PrimitiveModel model_id="0" system_type="0"><transform_matrix>1 2 3</transform_matrix>
  <PrimitiveGroup group_id="5" ColorR="1" ColorG="2"><PrimitiveGroup group_id="5"/></PrimitiveGroup>
  <PrimitiveGroup group_id="5"/>)" + chain + R"(
</PrimitiveModel></Structure></Pipings></Models>)");
    ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(path, read));
    ASSERT_EQ(read.GetPrimitiveModelArray().size(), 1u);
    const Model& model = *read.GetPrimitiveModelArray()[0];
    // Taken from an element at the top of the file and set on the model below it.
    EXPECT_EQ(model.GetTargetCadID(), Model::TARGET_CAD_REVIT);
    // Three numbers are too few for the sixteen of a matrix, so the model has none rather than one
    // that is partly filled.
    EXPECT_FALSE(model.IsTransformMatrix());
    // A group enters the table after its children, so id 5 names the nested one, and -1 the deepest of the chain:
    // neither is a top group, and the model has none. The steel code is refused; the cylinder goes to the nested 5.
    EXPECT_TRUE(model.GetChildPrimitiveGroupArray().empty());
    EXPECT_EQ(model.GetPrimitiveGroupArray().size(), 903u);
    ASSERT_EQ(model.GetPrimitiveElementArray().size(), 1u);
    const auto& cylinder = dynamic_cast<const OvmPrimitiveElementCylinder&>(*model.GetPrimitiveElementArray()[0]);
    EXPECT_DOUBLE_EQ(cylinder.GetRefPoint().x(), 1.0);
    ASSERT_NE(cylinder.GetParentPrimitiveGroup(), nullptr);
    EXPECT_EQ(cylinder.GetParentPrimitiveGroup()->GetGroupID(), 5);
    // Of the three groups with the id 5 just the nested one lies inside another group, so having a
    // parent identifies it.
    EXPECT_TRUE(cylinder.GetParentPrimitiveGroup()->IsSetParentPrimitiveGroup());

    // Files that are no primitive-model files.
    EXPECT_FALSE(OvuProjectFile::ReadPrimitiveXmlFile(WriteProject(""), read));
    // The root is the right one, but its elements stay open. This reader needs a document that
    // parses to its end, unlike the env reader, which may stop early.
    EXPECT_FALSE(OvuProjectFile::ReadPrimitiveXmlFile(WriteFile("cut.xml", "<Models><Pipings>"), read));
    EXPECT_FALSE(OvuProjectFile::ReadPrimitiveXmlFile(folder + L"/none.xml", read));
}

TEST_F(PrimitiveModelXmlTest, HandWrittenPlanesFollowTheirRules) {
    // Element 4 has odd or missing values, 5 a letter among its numbers, 6 far too many tiles, and
    // the last one is no plane. The matrix of the list, with 7, 8 and 9 as its translation,
    // competes with the identity that the model itself carries.
    const std::wstring path = WriteFile("planes.xml", R"(<Models><Planes>
<Matrix>1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1</Matrix>
<PlaneGroup><PrimitiveModelID>0</PrimitiveModelID><PrimitiveGroupID>1</PrimitiveGroupID><Elements>
  <Element><ElementType>1</ElementType><ElementID>4</ElementID>
    <AllPointArray type="inner"><Vertex/><Vertex x="1"/><Vertex x="1" y="1"/></AllPointArray><AllPointArray/>
    <AllConnectionEdgeArray><ConnectionEdge/></AllConnectionEdgeArray><TextureU x="1"/>
    <DetailTileTexture UNum="-3" VNum="2"/></Element>
  <Element><ElementType>1</ElementType><ElementID>5</ElementID><TextureU y="1"/>
    <DetailTileTexture UNum="2" VNum="1"> 5 6
x 7</DetailTileTexture></Element>
  <Element><ElementType>1</ElementType><ElementID>6</ElementID><TextureU y="1"/>
    <DetailTileTexture UNum="100000" VNum="100000"/></Element>
  <Element><ElementType>2</ElementType><RefPoint x="3"/></Element></Elements></PlaneGroup>
<Structure><PrimitiveModel model_id="0" system_type="1">
  <transform_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</transform_matrix><PrimitiveGroup group_id="1"/></PrimitiveModel>
</Structure></Planes></Models>)");
    ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(path, read));
    const Model& model = *read.GetPrimitiveModelArray().at(0);
    // Entry 14 is the 9 of the list's matrix, where the model's own has 0: the list's matrix wins.
    EXPECT_DOUBLE_EQ(model.GetTransformMatrix().Data()[14], 9.0);
    const auto& plane = Find<OvmPrimitiveElementPlane>(model, 4);
    // The first point array has three vertices and the second none, so a single loop remains, even
    // though the first is marked "inner".
    ASSERT_EQ(plane.GetAllPointArray().size(), 1u);
    EXPECT_DOUBLE_EQ(plane.GetAllPointArray()[0][0].x(), 0.0);
    // Missing edge attributes read as -1, the value for no connection, whereas missing coordinates
    // read as 0.
    EXPECT_EQ(plane.GetAllConnectionEdgeArray().at(0).at(0), (std::vector<std::int32_t>{-1, -1, -1}));
    OvbVector3 textureU;
    // Starts at 1 so that the 0 expected for a count of "-3" must have been set by the call;
    // likewise tilesV starts at 0 and has to become 2.
    int tilesU = 1;
    int tilesV = 0;
    std::vector<std::int32_t> ids;
    plane.GetTextureManageInfo(textureU, tilesU, tilesV, ids);
    EXPECT_EQ(tilesU, 0);
    EXPECT_EQ(tilesV, 2);
    Find<OvmPrimitiveElementPlane>(model, 5).GetTextureManageInfo(textureU, tilesU, tilesV, ids);
    // The numbers 5 and 6 are taken; the "x" and the 7 after it are not.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{5, 6}));
    // Ten thousand million tiles would not fit in memory.
    Find<OvmPrimitiveElementPlane>(model, 6).GetTextureManageInfo(textureU, tilesU, tilesV, ids);
    // 100000 times 100000 exceeds an int, so the product could not even be formed if both counts
    // had been kept. At least one of them must have become 0.
    EXPECT_EQ(tilesU * tilesV, 0);
    // A pipe code in a plane list makes a pipe, which takes none of the plane's children.
    EXPECT_EQ(model.GetPrimitiveElementArray().size(), 4u);
}

TEST_F(PrimitiveModelXmlTest, GroupsWithEqualIdsAreWrittenOnce) {
    // Child and parent both at the default id: the tree must still end.
    Model& model = AddModel(written, Model::SYSTEM_DUCT, L"{d}");
    // The element goes into the child, so the parent is written merely as its ancestor. If parents
    // were followed by id, -1 would lead from the child back to itself without end.
    OvmPrimitiveGroup& parent = AddGroup(model, -1, nullptr);
    OvmPrimitiveGroup& child = AddGroup(model, -1, &parent);
    AddElement<OvmPrimitiveElementDuctStraight>(model, child, Element::PRIMITIVE_DUCT_STRAIGHT, 1);
    const std::string path = platform::ToUtf8(folder) + "/same.xml";
    ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(written, path, Everything()));
    ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(platform::ToWide(path), read));
    ASSERT_EQ(read.GetPrimitiveModelArray().size(), 1u);
    // Two groups: neither merged into one because of the equal ids, nor multiplied by being
    // written again.
    EXPECT_EQ(read.GetPrimitiveModelArray()[0]->GetPrimitiveGroupArray().size(), 2u);
}

TEST_F(PrimitiveModelXmlTest, EveryColourOptionWritesOnlyTheColoursThatWereSet) {
    // Of the groups that hold elements only the pipe run has a colour of its own; the others show one derived from
    // their ids (black for a group 0), which a save with every colour option must not make theirs.
    BuildProject(written);
    Model& steel = *written.GetPrimitiveModelArray()[1];
    // BuildProject has no group 0, so one is added here to the steel model at index 1.
    OvmPrimitiveGroup& webs = AddGroup(steel, 0, nullptr);
    AddElement<OvmPrimitiveElementSteelHSection>(steel, webs, Element::PRIMITIVE_STEEL_H, 40);
    OvuProjectFile::WriteXmlOptionInfo options = Everything();
    options.writePlaneColor = true;
    const std::string path = platform::ToUtf8(folder) + "/colours.xml";
    ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(written, path, options));
    ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(platform::ToWide(path), read));

    // Group ids are chosen per model, so the model's key is part of the map's key. Groups without
    // elements of their own, such as 7 and 9, are passed over. The map holds pointers into files,
    // which has to outlive it.
    const auto groupsById = [](const OvmFiles& files) {
        std::map<std::pair<std::wstring, int>, const OvmPrimitiveGroup*> groups;
        for (const Model* model : files.GetPrimitiveModelArray())
            for (const OvmPrimitiveGroup* group : model->GetPrimitiveGroupArray())
                if (!group->IsEmptyChildPrimitiveElement())
                    groups.emplace(std::make_pair(model->GetBodyUniqKey(), group->GetGroupID()), group);
        return groups;
    };
    const auto before = groupsById(written);
    const auto after = groupsById(read);
    // These are group 3 of the pipe, 1 and the added 0 of the steel, 2 of the plane and 4 of the
    // duct model.
    ASSERT_EQ(after.size(), 5u); // the plane fitter's group is left out
    for (const auto& [key, group] : after) {
        SCOPED_TRACE(platform::ToUtf8(key.first) + " group " + std::to_string(key.second));
        const OvmPrimitiveGroup& original = *before.at(key);
        // This is the check that matters: whether a colour counts as set must be the same on both
        // sides. GetGroupColor also returns true for a derived colour, so the comparison of shown
        // colours below would pass even if the derived one had been written as the group's own.
        EXPECT_EQ(group->IsSetGroupColor(), original.IsSetGroupColor());
        std::array<unsigned char, 3> shown{};
        std::array<unsigned char, 3> shownBefore{};
        ASSERT_TRUE(group->GetGroupColor(shown[0], shown[1], shown[2]));
        ASSERT_TRUE(original.GetGroupColor(shownBefore[0], shownBefore[1], shownBefore[2]));
        EXPECT_EQ(shown, shownBefore);
    }
}

TEST_F(PrimitiveModelXmlTest, AWriterSaysHowManyElementsItLeavesOutAndWhy) {
    // A run of pipe with a duct piece among its elements and two pipes that no group holds; a duct run that the
    // options leave out; and a run whose group has no id, which a reader cannot find again.
    Model& pipe = AddModel(written, Model::SYSTEM_PIPE, L"pipe");
    OvmPrimitiveGroup& run = AddGroup(pipe, 3, nullptr);
    AddElement<OvmPrimitiveElementCylinder>(pipe, run, Element::PRIMITIVE_CYLINDER, 1);
    AddElement<OvmPrimitiveElementDuctStraight>(pipe, run, Element::PRIMITIVE_DUCT_STRAIGHT, 2);
    // Created in the model but not added to a group: these are two of the three elements reported,
    // and the duct piece in the pipe run is the third.
    pipe.CreatePrimitiveElement(Element::PRIMITIVE_CYLINDER);
    pipe.CreatePrimitiveElement(Element::PRIMITIVE_CYLINDER);
    Model& other = AddModel(written, Model::SYSTEM_DUCT, L"other");
    AddElement<OvmPrimitiveElementDuctStraight>(other, AddGroup(other, 5, nullptr), Element::PRIMITIVE_DUCT_STRAIGHT,
                                                3);
    Model& unnamed = AddModel(written, Model::SYSTEM_PIPE, L"unnamed");
    AddElement<OvmPrimitiveElementCylinder>(unnamed, AddGroup(unnamed, -1, nullptr), Element::PRIMITIVE_CYLINDER, 4);
    OvuProjectFile::WriteXmlOptionInfo options = Everything();
    // Limits duct groups to id 3, which leaves out group 5 of the model "other". The options ask
    // for that, so no message may appear for it.
    options.ductTargetGroupOnly = true;
    options.targetGroupID = 3;
    const std::string path = platform::ToUtf8(folder) + "/left-out.xml";
    {
        // The capture ends with this block, so that the second save further down is judged by its
        // own messages.
        const testing_support::LogCapture log;
        ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(written, path, options));
        // ElementsAre with one matcher also demands that nothing else was logged: not for the duct
        // run, nor for the group with the id -1, whose element is still written this time.
        EXPECT_THAT(log.Messages(),
                    testing::ElementsAre(testing::HasSubstr(
                        "3 elements of the model \"\u6a21\u578b pipe\" are left out of its \"Pipings\" list: 2 in no "
                        "group that the model holds, 1 of a kind that the list does not hold")));
    }
    // Read back, the last run's pipe is in no group, and the next save says that it loses it.
    ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(platform::ToWide(path), read));
    // The duct model comes back as well, although its one group was left out.
    ASSERT_EQ(read.GetPrimitiveModelArray().size(), 3u);
    const testing_support::LogCapture log;
    ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(read, platform::ToUtf8(folder) + "/again.xml", Everything()));
    EXPECT_THAT(log.Messages(), testing::ElementsAre(testing::HasSubstr(
                                    "1 element of the model \"\u6a21\u578b unnamed\" is left out of its "
                                    "\"Pipings\" list: 1 in no group that the model holds")));
}

TEST_F(PrimitiveModelXmlTest, AWriterSaysWhichModelsNoListHolds) {
    // A steel model without steel members writes no list, nor does a model of a system that no list holds, as a
    // file without "system_type" reads; a model that the options leave out, or one with nothing in it, is no loss.
    Model& steel = AddModel(written, Model::SYSTEM_STEEL, L"steel");
    AddElement<OvmPrimitiveElementCylinder>(steel, AddGroup(steel, 1, nullptr), Element::PRIMITIVE_CYLINDER, 1);
    Model& unknown = AddModel(written, static_cast<Model::SystemType>(-1), L"unknown");
    AddElement<OvmPrimitiveElementCylinder>(unknown, AddGroup(unknown, 1, nullptr), Element::PRIMITIVE_CYLINDER, 2);
    // In no group and still counted: a model that is dropped loses what lies inside its groups and
    // outside them, here 1 + 1 = 2.
    unknown.CreatePrimitiveElement(Element::PRIMITIVE_CYLINDER);
    Model& unwanted = AddModel(written, Model::SYSTEM_DUCT, L"unwanted");
    AddElement<OvmPrimitiveElementDuctStraight>(unwanted, AddGroup(unwanted, 1, nullptr),
                                                Element::PRIMITIVE_DUCT_STRAIGHT, 3);
    // No list holds this system either, but the model has nothing to lose, so the writer must stay
    // silent about it.
    AddModel(written, static_cast<Model::SystemType>(7), L"empty");
    OvuProjectFile::WriteXmlOptionInfo options = Everything();
    options.writeDuct = false;
    const testing_support::LogCapture log;
    ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(written, platform::ToUtf8(folder) + "/unlisted.xml", options));
    // Exactly two messages, in the order in which the models were added, the first worded for one
    // element and the second for several.
    EXPECT_THAT(log.Messages(),
                testing::ElementsAre(
                    testing::HasSubstr("1 element of the model \"\u6a21\u578b steel\" is left out of the file: a "
                                       "\"Members\" list holds only a model with steel members"),
                    testing::HasSubstr("2 elements of the model \"\u6a21\u578b unknown\" are left out of the file: "
                                       "no list holds a model of system type -1")));
}

TEST_F(PrimitiveModelXmlTest, MergesExportedSectionsIntoTheProject) {
    BuildProject(written);
    // The marked section is what a merge fills. The note list behind it shows afterwards whether
    // the rest of the project was kept.
    const std::wstring project =
        WriteProject(R"(<env/><primitivemodels exist_but_not_exported="yes"/><notes max_id="1"/>)");
    EXPECT_TRUE(OvuProjectFile::JudgePrimitiveExistButNotExported(project));

    // The host builds the exported file through the DOM overloads.
    {
        // Keeps the XML platform running while the document below lives; being declared first, it
        // is destroyed last.
        const OvxXMLPlatformUtils::UseXML useXml;
        xml::Document exported = xml::CreateDocument(u"orvane_project");
        xercesc::DOMElement* section = exported->createElement(u"primitivemodels");
        // The section is attached before the writer runs. The writer adds to it through wrappers
        // made from plain pointers, so exported has to outlive them.
        exported->getDocumentElement()->appendChild(section);
        OvxDOMDocument document(exported.get());
        OvxDOMElement parent(section, &document);
        ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(written, &document, &parent, Everything()));
        EXPECT_FALSE(OvuProjectFile::WritePrimitiveXmlFile(written, nullptr, &parent, Everything()));
        ASSERT_TRUE(xml::WriteFile(*exported, folder + L"/exported.xml"));
    }
    // Afterwards the mark is gone, the four models are in the project, and the max_id of the notes
    // is still 1.
    ASSERT_TRUE(OvuProjectFile::MergeFileFromPrimitiveModelXml(project, folder + L"/exported.xml"));
    EXPECT_FALSE(OvuProjectFile::JudgePrimitiveExistButNotExported(project));
    ASSERT_TRUE(OvuProjectFile::ReadFiles(project, read, true));
    EXPECT_EQ(read.GetPrimitiveModelArray().size(), 4u);
    EXPECT_EQ(read.GetMaxNoteId(), 1);

    // Nothing marked: nothing written.
    const std::string before = Read(project);
    // The first merge removed the mark, so the second has nothing to fill. It succeeds without
    // rewriting the file.
    EXPECT_TRUE(OvuProjectFile::MergeFileFromPrimitiveModelXml(project, folder + L"/exported.xml"));
    EXPECT_EQ(Read(project), before);
    // A project that does not parse, whose marked section is not at the top, or that cannot be written, stays.
    const std::string marked = R"(<orvane_project><primitivemodels exist_but_not_exported="yes"/></orvane_project>)";
    // The first text loses its last three characters, which leaves the closing tag unfinished. In
    // the second, the mark sits on a section inside "a", while the section at the top carries
    // none.
    const std::string refused[] = {
        marked.substr(0, marked.size() - 3),
        R"(<orvane_project><a><primitivemodels exist_but_not_exported="yes"/></a><primitivemodels/></orvane_project>)",
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        const std::wstring refusing = WriteFile("refusing.qvprojx", text);
        EXPECT_FALSE(OvuProjectFile::MergeFileFromPrimitiveModelXml(refusing, folder + L"/exported.xml"));
        EXPECT_EQ(Read(refusing), text);
    }
    if (::geteuid() != 0) {
        const std::wstring locked = WriteFile("locked/p.qvprojx", marked);
        // The project file keeps its own permissions and the folder just refuses new entries. The
        // merge fails all the same, so it depends on creating something in that folder. The mode
        // is reset before the bytes are compared.
        ASSERT_EQ(::chmod(platform::SystemPath(folder + L"/locked").c_str(), 0500), 0);
        EXPECT_FALSE(OvuProjectFile::MergeFileFromPrimitiveModelXml(locked, folder + L"/exported.xml"));
        ::chmod(platform::SystemPath(folder + L"/locked").c_str(), 0700);
        EXPECT_EQ(Read(locked), marked);
    }
    const testing_support::LogCapture log;
    // By now the project carries no mark, and yet a missing export is reported as a failure: the
    // file must exist even when there is nothing to merge.
    EXPECT_FALSE(OvuProjectFile::MergeFileFromPrimitiveModelXml(project, folder + L"/none.xml"));
    EXPECT_TRUE(log.Contains("primitive model xml file not exist"));
}

/// `pointNum` points around the centre at growing angles, so that the outline is simple, or at random angles, so that
/// a large share of its pairs of edges cross.
OvmPrimitiveElementSteel::UVLoops SectionOutline(int pointNum, bool crossing) {
    // Seeded with the point count, so the same size gives the same outline on each run.
    std::mt19937 random(static_cast<unsigned>(pointNum));
    std::uniform_real_distribution<float> spread(0.3f, 1.0f);
    OvmPrimitiveElementSteelData::UVLoop outline;
    for (int i = 0; i < pointNum; ++i) {
        // With even steps around the centre each edge stays in its own sector, so edges cannot
        // cross however far the points reach. The random angles lie between 0.6 and 2 times pi,
        // because spread starts at 0.3.
        const double angle = crossing ? 2 * std::numbers::pi * spread(random) : 2 * std::numbers::pi * i / pointNum;
        // Between 150 and 500, so no point falls near the centre.
        const double reach = 500.0 * spread(random);
        outline.emplace_back(static_cast<float>(reach * std::cos(angle)), static_cast<float>(reach * std::sin(angle)));
    }
    return {outline};
}

// Drawing divides a section's outline into fans for its end caps, on the draw thread and under the project-data lock;
// an outline from a file that crosses itself thousands of times must not hold that up for seconds.
TEST_F(PrimitiveModelXmlTest, ASectionFromAFileThatCannotBeDividedIsDrawnWithoutEndCaps) {
    // One past the bound: 8193 points, going by the 8192 in the expected message.
    constexpr int kOverTheBound = static_cast<int>(OvmPrimitiveElementSteelCustomData::kMaxPointNum) + 1;
    // readPointNum is the number of points that the read section reports, and logged is a part of
    // the expected message, or null when there must be none. The outline over the bound comes back
    // with 4 points in place of its own, and that replacement gets no end caps either.
    const struct {
        const char* name;
        OvmPrimitiveElementSteel::UVLoops outline;
        std::size_t readPointNum;
        const char* logged;
    } cases[] = {
        {"simple", SectionOutline(3000, false), 3000, nullptr},
        {"crossing", SectionOutline(1500, true), 1500, "crosses or touches itself"},
        {"too many points", SectionOutline(kOverTheBound, false), 4, "more than 8192 points"},
    };
    for (const auto& [name, outline, readPointNum, logged] : cases) {
        OvmFiles files;
        Model& model = AddModel(files, Model::SYSTEM_STEEL, L"{steel}");
        auto& custom = AddElement<OvmPrimitiveElementSteelCustom>(model, AddGroup(model, 1, nullptr),
                                                                  Element::PRIMITIVE_STEEL_CUSTOM, 1);
        custom.SetUVLoop(outline);
        const std::string path = platform::ToUtf8(folder) + "/section.xml";
        Model::EnumerateInfo info;
        ASSERT_TRUE(OvuProjectFile::WritePrimitiveXmlFile(files, path, info, Everything())) << name;

        OvmFiles back;
        // Started after the write, so the messages come from reading and drawing.
        const testing_support::LogCapture log;
        ASSERT_TRUE(OvuProjectFile::ReadPrimitiveXmlFile(platform::ToWide(path), back)) << name;
        // Find returns a const reference, but the element belongs to back, which is not const, so
        // the cast is allowed.
        auto& section = const_cast<OvmPrimitiveElementSteelCustom&>(
            Find<OvmPrimitiveElementSteelCustom>(*back.GetPrimitiveModelArray().at(0), 1));
        OvmPrimitiveElementSteel::UVLoops loops;
        section.GetUVLoop(loops);
        ASSERT_EQ(loops.at(0).size(), readPointNum) << name;

        // One side wall for each point, and the two caps of the same fans.
        const OvmPrimitiveElementSteelData& data = section.GetOvmPrimitiveElementData();
        // With one wall for each outline point, whatever is left over belongs to the caps. That is
        // more than zero for the simple outline and zero for the other two. The same fans serve
        // both ends, so the number is even.
        const std::size_t capNum = data.GetPointArray().size() - readPointNum;
        EXPECT_EQ(capNum % 2, 0u) << name;
        EXPECT_EQ(capNum > 0, logged == nullptr) << name;
        // Where no message is expected, the log must not even mention a "section".
        EXPECT_EQ(log.Contains(logged ? logged : "section"), logged != nullptr) << name;

        // Drawn again, it is not worked out or logged again.
        const std::size_t logNum = log.Messages().size();
        // Makes the next GetPointArray build the drawing data anew. The outcome of the division
        // has to be remembered apart from that data, since a second attempt on the crossing
        // outline would log again.
        data.SetValidVertexNormal(false);
        EXPECT_EQ(data.GetPointArray().size() - readPointNum, capNum) << name;
        EXPECT_EQ(log.Messages().size(), logNum) << name;
    }
}

// The exported file comes from another user, who may make it hold anything: it is read within the bounds of a
// project file, and the reason for a refusal is logged beside the system's message.
TEST_F(PrimitiveModelXmlTest, AnExportedFileIsHeldToTheBoundsOfAProjectFile) {
    const std::wstring project = WriteProject(R"(<primitivemodels exist_but_not_exported="yes"/>)");
    const auto exportedWith = [&](std::size_t nodes) {
        // The root, the section and its elements: the cheapest nodes there are.
        std::string text = "<orvane_project><other>";
        // An "a" element takes 4 bytes, so this spares the text from being moved repeatedly while
        // it grows past eight million characters.
        text.reserve(text.size() + 4 * nodes);
        // Starts at 2 for the root and "other", so the document has exactly as many elements as
        // asked for: with 5, three of them are "a".
        for (std::size_t i = 2; i < nodes; ++i)
            text += "<a/>";
        return WriteFile("exported.xml", text + "</other></orvane_project>");
    };
    // A project of some twenty thousand notes holds two million nodes: it is taken.
    const std::wstring large = exportedWith(2'100'000);
    EXPECT_TRUE(OvuProjectFile::MergeFileFromPrimitiveModelXml(project, large));

    // At a node bound a document costs what its nodes cost, some 200 bytes each whatever their text: 55 times "<a/>".
    // The bound of a project file is that of a large project, so a smaller one shows the cost and the refusal.
    constexpr xml::Bounds bounds{xml::kProjectFileBounds.maxBytes, 200'000};
    // xml::ParseFile is called directly here and not through OvuProjectFile, so the test itself
    // keeps the XML platform initialised until its end.
    const OvxXMLPlatformUtils::UseXML parser;
    // exportedWith reuses one file name, so this overwrites the large file and both paths now name
    // the same one. The merge of the large file therefore has to come before this line.
    const std::wstring atBound = exportedWith(bounds.maxNodes);
    const std::uint64_t bytes = std::filesystem::file_size(platform::SystemPath(atBound).c_str());
    std::string error;
    // The parsed document is a temporary that is released within the measured call; what is
    // compared below is the peak, which still includes it.
    const testing_support::Cost cost =
        testing_support::CostOf([&] { EXPECT_TRUE(xml::ParseFile(atBound, &error, bounds)) << error; });
    std::cout << "document at a node bound, " << bytes << " bytes: " << cost.Describe(bytes) << "\n";
    // The file has about 800000 bytes, so the ceiling is about 64 million, against some 44 million
    // at 55 times the size.
    testing_support::ExpectPeakBelow(cost, 80 * bytes);
    EXPECT_FALSE(xml::ParseFile(exportedWith(bounds.maxNodes + 1), &error, bounds));
    EXPECT_THAT(error, testing::HasSubstr("more nodes"));

    // A file past the byte bound is refused before it is read: here one of no data on the disk.
    const std::wstring huge = WriteFile("huge.xml", "<orvane_project>");
    // Extending a file with truncate leaves a hole, so the size is one byte past the bound while
    // hardly any disk space is used.
    ASSERT_EQ(::truncate(platform::SystemPath(huge).c_str(), static_cast<off_t>(xml::kProjectFileBounds.maxBytes + 1)),
              0);
    const testing_support::LogCapture log;
    // A file that is refused gives the same false as one without a mark; the log is where the two
    // differ.
    EXPECT_FALSE(OvuProjectFile::JudgePrimitiveExistButNotExported(huge));
    EXPECT_FALSE(OvuProjectFile::MergeFileFromPrimitiveModelXml(huge, large));
    EXPECT_TRUE(log.Contains("failed to open xml file") && log.Contains("bytes"));
    EXPECT_EQ(Read(project), R"(<?xml version="1.0" encoding="UTF-8"?>
<orvane_project><primitivemodels exist_but_not_exported="yes"/></orvane_project>
)");
}

} // namespace
} // namespace ovbase
