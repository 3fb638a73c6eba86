/*
 * Checks the element and group tree of a primitive model: ids, indices, parent links, visibility,
 * bounding boxes, the octree and derived colours. Most tests build on a fixture that supplies
 * m_model, m_group and m_project, and Add places new elements in whatever group m_group points to,
 * so tests redirect that pointer to build deeper trees. Expected results come from literal values
 * or, for the octree, from a plain scan of the same elements. Log output is captured where a call
 * must refuse its input, because a refusal shows as a message and unchanged state. Tests that
 * replace the tick source put it back before they end.
 */
#include "PrimitiveFixture.h"
#include "ovbase/model/FilesManagerPrimitiveModelEnumerator.h"
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"
#include "ovbase/primitives/OvmPrimitiveElementDuctHopper.h"
#include "ovbase/primitives/OvmPrimitiveElementTee.h"
#include "ovbase/primitives/OvmPrimitiveModelEnumeratorRAII.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <limits>
#include <random>
#include <set>

namespace ovbase {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Pair;
using testing_support::LogCapture;

class PrimitiveModelTest : public PrimitiveFixture {
protected:
    // An id of -1 stands for an element without an id.
    OvmPrimitiveElementCylinder& AddPipe(const OvbCoord3& from, const OvbCoord3& to, std::int32_t id = -1) {
        return AddRun<OvmPrimitiveElementCylinder>(PRIMITIVE_CYLINDER, id, from, to);
    }

    // Collects what an octree walk yields between the given planes. A multiset is used so that an
    // element reported twice makes the comparison with a scan fail instead of being merged away.
    std::multiset<const OvmPrimitiveElementData*> WalkOctree(const std::vector<OvbPlane>& planes) const {
        auto walk = m_model->GetOctreeEnumerator({}, planes, {}, true, false);
        walk.EnableVisibleCheck();
        walk.EnableCullingCheckForData();
        std::multiset<const OvmPrimitiveElementData*> found;
        const OvuPrimitiveModelOctreeCreator::Octree::NodeData* datum = nullptr;
        for (double area = 0; walk.GetNext(datum, area);)
            found.insert(datum->element);
        return found;
    }
};

TEST_F(PrimitiveModelTest, EachFactoryMakesItsOwnKindsOnly) {
    // The range runs past both ends of the valid codes. Codes -1, 0 and 23 belong to no factory,
    // and 17 counts as a steel type although neither factory makes it.
    for (int code = -1; code <= 23; ++code) {
        SCOPED_TRACE(code);
        const auto type = static_cast<OvmPrimitiveElement::ElementType>(code);
        const bool plain = (code >= 1 && code <= 8) || (code >= 18 && code <= 22);
        const bool steel = code >= 9 && code <= 16;
        EXPECT_EQ(m_model->CreatePrimitiveElement(type) >= 0, plain);
        EXPECT_EQ(m_model->CreatePrimitiveElementSteel(type) >= 0, steel);
        EXPECT_EQ(OvmPrimitiveElement::IsSteelType(type), steel || code == 17);
        if (plain || steel) {
            // A successful factory call appends, so the new element is the last one of its array.
            // Steel and other elements live in separate arrays with separate indices.
            const OvmPrimitiveElement* made =
                steel ? m_model->GetPrimitiveElementSteelArray().back() : m_model->GetPrimitiveElementArray().back();
            EXPECT_EQ(made->GetElementType(), type);
        }
    }
}

TEST_F(PrimitiveModelTest, IdsAreUniquePerArrayAndFollowChangesAndRemovals) {
    auto& first = Add(PRIMITIVE_TEE, 5);
    auto& second = Add(PRIMITIVE_BOX, 6);
    auto& beam = Add(PRIMITIVE_STEEL_H, 5);
    // Id 5 is taken by the element at index 0, so the change is refused and index 1 keeps id 6.
    // The steel beam may also hold 5 because uniqueness is kept per array.
    m_model->SetElementID(1, 5);
    EXPECT_EQ(second.GetElementID(), 6);
    // Moving index 0 from 5 to 7 has to drop the old key as well, which leaves 6 -> 1 and 7 -> 0
    // in the map.
    m_model->SetElementID(0, 7);
    EXPECT_THAT(m_model->GetMapIdToElementIndex(), ElementsAre(Pair(6, 1), Pair(7, 0)));
    EXPECT_THAT(beam.GetMapIDToElementData(), ElementsAre(Pair(5, &beam.GetOvmPrimitiveElementData())));

    // Removal leaves a null slot instead of closing the gap, so the indices held for other
    // elements stay valid.
    m_model->RemovePrimitiveElement(0);
    EXPECT_THAT(m_model->GetPrimitiveElementArray(), ElementsAre(nullptr, &second));
    EXPECT_THAT(second.GetMapIDToElementData(), ElementsAre(Pair(6, &second.GetOvmPrimitiveElementData())));
    EXPECT_EQ(first.GetParentPrimitiveGroup(), nullptr);

    const LogCapture log;
    // Index 0 is still inside the array but its slot is null; both calls pass over it without a
    // message.
    m_model->RemovePrimitiveElement(0);
    m_model->SetElementID(0, 9);
    EXPECT_THAT(log.Messages(), IsEmpty());
    // The array has two slots, so 2 is the first index outside it, and -1 is outside the steel
    // array. Both calls log one message.
    m_model->RemovePrimitiveElement(2);
    m_model->SetSteelElementID(-1, 9);
    EXPECT_EQ(log.Messages().size(), 2U);

    // Reading back an element without an id puts -1 in the maps; removing another such element leaves that entry.
    Add(PRIMITIVE_TEE);
    // The two elements take slots 2 and 3, since the empty slot 0 is not used again. The entry for
    // -1 points to slot 2 and survives the removal of slot 3.
    Add(PRIMITIVE_TEE);
    m_model->RemovePrimitiveElement(3);
    EXPECT_THAT(m_model->GetMapIdToElementIndex(), ElementsAre(Pair(-1, 2), Pair(6, 1)));
}

TEST_F(PrimitiveModelTest, IndicesOutsideTheArraysAreLoggedAndChangeNothing) {
    auto& tee = Add(PRIMITIVE_TEE, 5);
    auto& beam = Add(PRIMITIVE_STEEL_H, 6);
    // Both arrays hold one element, so 1 is the first index past the end. The extreme values catch
    // arithmetic on the index before it is checked.
    for (const int index : {-1, 1, 2'000'000, std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}) {
        // A new capture per index keeps the count at one message for each of the four calls below.
        const LogCapture log;
        m_model->SetElementID(index, 9);
        m_model->SetSteelElementID(index, 9);
        m_model->SetElementID(index, 9, PRIMITIVE_STEEL_H);
        m_model->RemovePrimitiveElement(index);
        EXPECT_EQ(log.Messages().size(), 4u) << index;
    }
    EXPECT_THAT(m_model->GetPrimitiveElementArray(), ElementsAre(&tee));
    EXPECT_THAT(m_model->GetMapIdToElementIndex(), ElementsAre(Pair(5, 0)));
    EXPECT_THAT(m_model->GetMapIdToSteelElementIndex(), ElementsAre(Pair(6, 0)));
    EXPECT_EQ(beam.GetElementID(), 6);
}

TEST_F(PrimitiveModelTest, BoxCallsRefuseANullBox) {
    auto& pipe = AddPipe({0, 0, 0}, {100, 0, 0});
    pipe.SetRadius(5);
    EXPECT_FALSE(pipe.CalcMMBox(nullptr));
    EXPECT_FALSE(pipe.GetOvmPrimitiveElementData().GetRoughMMBox(nullptr));
    EXPECT_FALSE(m_group->CalcMMBox(nullptr, false));
    EXPECT_FALSE(m_model->CalcMMBox(nullptr, false));
    EXPECT_FALSE(m_model->CalcMMBoxTransformedWithMatrix(nullptr, false));
    EXPECT_FALSE(m_model->GetMMBoxTransformedWithMatrix(nullptr));
    double box[2][3] = {};
    // After the refused calls a real box must still be computed: the pipe ends at x = 100 and its
    // radius of 5 widens the box to 105.
    ASSERT_TRUE(m_model->GetMMBoxTransformedWithMatrix(box));
    EXPECT_EQ(box[1][0], 105);
}

TEST_F(PrimitiveModelTest, DeletionUnhooksFromEveryList) {
    auto& element = Add(PRIMITIVE_TEE);
    OvmPrimitiveGroup* other = NewGroup();
    other->AddChildPrimitiveElement(&element);
    // The element now hangs in two groups and was added to the second one twice. Deleting it must
    // leave no pointer to it in either list.
    other->AddChildPrimitiveElement(&element);
    m_model->AddChildPrimitiveGroup(m_group);

    m_model->RemoveAllPrimitiveElement();
    EXPECT_TRUE(m_group->IsEmptyChildPrimitiveElement());
    EXPECT_TRUE(other->IsEmptyChildPrimitiveElement());

    // Deleting the groups must not delete the elements in them; the survivor merely loses its
    // parent.
    auto& survivor = Add(PRIMITIVE_STEEL_FLAT);
    m_model->RemoveAllPrimitiveGroup();
    EXPECT_TRUE(m_model->IsEmptyPrimitiveGroup());
    EXPECT_EQ(survivor.GetParentPrimitiveGroup(), nullptr);
}

TEST_F(PrimitiveModelTest, GroupsRefuseMixedChildrenAndCycles) {
    OvmPrimitiveGroup* child = NewGroup(m_group);
    // The child already sits below m_group, so taking m_group as its own child would close a cycle
    // and is refused.
    child->AddChildPrimitiveGroup(m_group);
    EXPECT_TRUE(child->IsEmptyChildPrimitiveGroup());
    // Here m_group already holds a child group, and a group holds either groups or elements. The
    // element therefore stays without a parent until the child group takes it.
    auto& element = Add(PRIMITIVE_TEE);
    EXPECT_EQ(element.GetParentPrimitiveGroup(), nullptr);
    child->AddChildPrimitiveElement(&element);
    // The child now holds an element, so the new group is refused and reaches no model, while the
    // child still reaches the model through its parent.
    EXPECT_EQ(NewGroup(child)->GetBelongingPrimitiveModel(), nullptr);
    EXPECT_EQ(child->GetBelongingPrimitiveModel(), m_model);
}

TEST_F(PrimitiveModelTest, WalksAreDepthFirstAndSkipWhatIsHidden) {
    OvmPrimitiveGroup* top = m_group;
    // Builds a chain of three groups and points m_group at the lowest, so that a and b land there.
    // The next line gives the top group a second branch that stays empty.
    OvmPrimitiveGroup* leaf = m_group = NewGroup(NewGroup(top));
    NewGroup(top);
    auto& a = Add(PRIMITIVE_TEE);
    // A null child must not show up in the walks or end them early.
    leaf->AddChildPrimitiveElement(nullptr);
    auto& b = Add(PRIMITIVE_STEEL_T);
    m_model->AddChildPrimitiveGroup(m_group = NewGroup());
    auto& c = Add(PRIMITIVE_VALVE);
    const auto walk = [&](bool onlyVisible) {
        std::vector<OvmPrimitiveElement*> found;
        OvmPrimitiveModel::PrimitiveElementEnumerator elements(m_model, onlyVisible);
        for (OvmPrimitiveElement* element = nullptr; elements.GetNext(element);)
            found.push_back(element);
        return found;
    };

    a.SetShow(false);
    // Hiding the model does not stop the element walk, which still yields b and c, but it does
    // make IsVisibleElement false for them.
    m_model->SetShow(false);
    EXPECT_THAT(walk(false), ElementsAre(&a, &b, &c));
    EXPECT_THAT(walk(true), ElementsAre(&b, &c));
    EXPECT_FALSE(c.GetOvmPrimitiveElementData().IsVisibleElement());

    m_model->SetShow(true);
    // Hiding the top group hides b through its ancestors, while c hangs in another top-level group
    // and stays visible.
    top->SetVisible(false);
    EXPECT_FALSE(b.GetOvmPrimitiveElementData().IsVisibleElement());
    EXPECT_TRUE(c.GetOvmPrimitiveElementData().IsVisibleElement());
    OvmPrimitiveModel::LeafPrimitiveGroupEnumerator groups(m_model, true);
    OvmPrimitiveGroup* group = nullptr;
    EXPECT_TRUE(groups.GetNext(group) && group == m_group);
    EXPECT_FALSE(groups.GetNext(group));
    // The hidden top group is counted once; the three groups below it are not counted on their
    // own.
    EXPECT_EQ(groups.GetEnumerateInfo().hiddenGroupNum, 1);
}

TEST_F(PrimitiveModelTest, TransformedBoxFollowsElementsTreeAndMatrices) {
    const auto isBox = [&](const OvbCoord3& min, const OvbCoord3& max) {
        double rows[2][3];
        return m_model->GetMMBoxTransformedWithMatrix(rows) && OvbCoord3(rows[0]) == min && OvbCoord3(rows[1]) == max;
    };
    double rows[2][3];
    EXPECT_FALSE(m_model->GetMMBoxTransformedWithMatrix(rows));
    auto& pipe = AddPipe({10, 10, 10}, {20, 10, 10});
    auto& hidden = AddPipe({10, 10, 10}, {10, 50, 10});
    hidden.SetShow(false);
    // The hidden pipe still counts in this box, hence y up to 50. CalcMMBox with true leaves it
    // out and gives 10.
    EXPECT_TRUE(isBox({10, 10, 10}, {20, 50, 10}));
    EXPECT_TRUE(m_model->CalcMMBox(rows, true) && rows[1][1] == 10);

    // From here on, each change must reach the box that was already asked for: a lost child, a new
    // radius, the model's matrix and the project's matrix.
    m_group->RemoveChildPrimitiveElement(&hidden);
    EXPECT_TRUE(isBox({10, 10, 10}, {20, 10, 10}));
    pipe.SetRadiusRef(2);
    EXPECT_TRUE(isBox({8, 8, 8}, {22, 12, 12}));
    m_model->SetTransformMatrix(OvbMatrix4().Translate({100, 0, 0}));
    EXPECT_TRUE(isBox({108, 8, 8}, {122, 12, 12}));
    // The project's matrix applies after the model's: (8 + 100) * 2 = 216. The other order would
    // give 8 * 2 + 100 = 116.
    m_project.SetMatrix(OvbMatrix4().Scale(2));
    EXPECT_TRUE(isBox({216, 16, 16}, {244, 24, 24}));
}

TEST_F(PrimitiveModelTest, OctreeWalkEqualsAScanAfterEveryChange) {
    // The fixed seed makes the layout the same on each run.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> place(-5000, 5000);
    std::vector<OvmPrimitiveElementCylinder*> pipes;
    for (int i = 0; i < 200; ++i) {
        const OvbCoord3 from(place(random), place(random), place(random));
        pipes.push_back(&AddPipe(from, from + kX * 300));
    }
    auto& hopper = Add<OvmPrimitiveElementDuctHopper>(PRIMITIVE_DUCT_HOPPER);
    auto& beam = Add<OvmPrimitiveElementSteel>(PRIMITIVE_STEEL_H);

    // The slab is bounded in x alone; y and z reach far beyond any element, so two planes describe
    // the same region.
    const OvbBox slab({1000, -1e9, -1e9}, {3000, 1e9, 1e9});
    const auto expectSame = [&] {
        std::multiset<const OvmPrimitiveElementData*> scanned;
        for (const OvmPrimitiveElement* element : m_group->GetChildPrimitiveElementArray()) {
            const OvmPrimitiveElementData& data = element->GetOvmPrimitiveElementData();
            // Marks the stored box as stale, so that the scan judges the element by its current
            // values and not by an earlier box.
            data.SetDirtyMMBox();
            if (data.IsShow() && slab.IsInterference(RoughBox(data)))
                scanned.insert(&data);
        }
        // Guards against comparing two nearly empty sets. Start points alone put about 200 * 2000
        // / 10000 = 40 pipes in the slab.
        EXPECT_GT(scanned.size(), 20U);
        // The planes keep the side where the sum is not negative: x - 1000 >= 0 and 3000 - x >= 0.
        EXPECT_EQ(WalkOctree({{1, 0, 0, -1000}, {-1, 0, 0, 3000}}), scanned);
    };
    expectSame();
    // The point lies in the slab's x range but far outside the 5000 limit of the first layout, so
    // the tree must cope with an element beyond its earlier extent.
    pipes[0]->SetRefPoint({2000, 90000, 0});
    expectSame();
    hopper.SetAxis({2000, 0, 0});
    expectSame();
    hopper.SetVecDeviation({-2000, 0, 0});
    expectSame();
    beam.SetRefPoint({2000, 0, 0});
    expectSame();
    // Index 0 is pipes[0], the pipe that was just moved far out.
    m_model->RemovePrimitiveElement(0);
    expectSame();
    m_group->RemoveChildPrimitiveElement(pipes[1]);
    // Walking while the pipe is detached lets the tree settle without it. The pipe is then moved
    // while outside the group, and adding it back must use the new position.
    WalkOctree({});
    pipes[1]->SetRefPoint({2000, -90000, 0});
    m_group->AddChildPrimitiveElement(pipes[1]);
    expectSame();
}

TEST_F(PrimitiveModelTest, ANewTextureStampsTheModel) {
    auto& pipe = AddPipe({}, {1, 0, 0});
    // A fixed tick makes the time stamp predictable.
    platform::SetTickSource([] { return std::uint32_t{1234}; });
    pipe.SetTextureImageID(OvmPrimitiveElementData::kTransparentTexture);
    platform::SetTickSource(nullptr);
    const OvmPrimitiveElementData& data = pipe.GetOvmPrimitiveElementData();
    EXPECT_EQ(data.GetTextureModeDrawingColorInvalidateTime(), 1234U);
    // The transparent marker counts as a texture that is set, yet there is no image to export for
    // it.
    EXPECT_TRUE(data.IsSetTextureImage());
    EXPECT_FALSE(data.IsSetExportableTextureImage());
}

TEST_F(PrimitiveModelTest, ColoursDeriveFromIds) {
    const OvmPrimitiveElementData& data = Add(PRIMITIVE_TEE).GetOvmPrimitiveElementData();
    unsigned char rgb[3] = {};
    EXPECT_TRUE(data.GetGroupColor(rgb[0], rgb[1], rgb[2]));
    EXPECT_THAT(rgb, ElementsAre(233, 219, 203));
    m_group->SetGroupColor(255, 0, 51);
    // The float overload gives fractions of 255, so 51 becomes 0.2.
    float fractions[3] = {};
    EXPECT_TRUE(data.GetGroupColor(fractions[0], fractions[1], fractions[2]));
    EXPECT_THAT(fractions, ElementsAre(1, 0, testing::FloatEq(0.2F)));

    EXPECT_TRUE(data.ConvertIDtoRGB(0x123456, rgb[0], rgb[1], rgb[2]));
    // An id has to fit in 24 bits: 0x1000000 is one too large and -1 is negative. The check after
    // it shows that refused calls leave the output alone.
    EXPECT_FALSE(data.ConvertIDtoRGB(0x1000000, rgb[0], rgb[1], rgb[2]) ||
                 data.ConvertIDtoRGB(-1, rgb[0], rgb[1], rgb[2]));
    EXPECT_THAT(rgb, ElementsAre(0x12, 0x34, 0x56));
    std::int32_t id = 0;
    EXPECT_TRUE(data.ConvertRGBtoID(255, 255, 254, id));
    // White is refused as an id, so the largest one that can be read back is 0xFFFFFE, and id
    // keeps that value.
    EXPECT_FALSE(data.ConvertRGBtoID(255, 255, 255, id));
    EXPECT_EQ(id, 0xFFFFFE);
}

TEST(PrimitiveDataTest, DetachedDataLogsAndAnswersNeutrally) {
    OvmPrimitiveElementTeeData tee;
    const LogCapture log;
    tee.SetRadius1(-2);
    tee.SetRadius3(-1);
    double box[2][3];
    EXPECT_FALSE(tee.GetRoughMMBox(box));
    EXPECT_TRUE(tee.IsVisibleElement());
    EXPECT_EQ(tee.GetNumElementOfBelongingGroup(), 0);
    EXPECT_THAT(tee.GetMapIDToElementData(), IsEmpty());
    // Counted before UpdateTextureManageInfo, which adds a message of its own.
    EXPECT_EQ(log.Messages().size(), 2U);
    tee.UpdateTextureManageInfo();
    EXPECT_TRUE(log.Contains("This primitive element does not support texture."));
    EXPECT_EQ(tee.ImportTextureImage(L"a.png", L"", nullptr, false, L"."), OV_RESULT_MISSING_INPUT);
}

TEST_F(PrimitiveModelTest, ScopeWalksTheRegistryAfreshEachTime) {
    EXPECT_FALSE(OvmPrimitiveModelEnumeratorRAII(nullptr).IsValid());
    m_model->SetSystemType(OvmPrimitiveModel::SYSTEM_DUCT);
    // The second round must find the model again, so a finished walk may not leave the shared
    // enumerator at its end.
    for (int round = 0; round < 2; ++round) {
        OvmPrimitiveModelEnumeratorRAII walk(&OvmFilesManager::GetInstance().GetPrimitiveModelEnumerator());
        ASSERT_TRUE(walk.FindNextPrimitiveModel());
        EXPECT_EQ(walk.GetSystemType(), OvmPrimitiveModel::SYSTEM_DUCT);
        EXPECT_FALSE(walk.FindNextPrimitiveModel());
    }
}

TEST(PrimitiveDataTest, TargetCadNamesAreExact) {
    auto cad = OvmPrimitiveModel::TARGET_CAD_STANDARD;
    EXPECT_TRUE(OvmPrimitiveModel::GetTargteCadStringToID(
        OvmPrimitiveModel::GetTargteCadString(OvmPrimitiveModel::TARGET_CAD_REBRO), cad));
    // An unknown name must leave cad as the round trip above set it.
    EXPECT_FALSE(OvmPrimitiveModel::GetTargteCadStringToID(L"revit", cad));
    EXPECT_EQ(cad, 4);
    EXPECT_EQ(OvmPrimitiveModel::GetTargteCadString(static_cast<OvmPrimitiveModel::TargetCAD>(-1)), L"");
}

} // namespace
} // namespace ovbase
