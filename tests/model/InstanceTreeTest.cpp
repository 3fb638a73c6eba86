/*
 * Checks how instances, bodies, groups and the elements they name by key are tied together in an
 * OvmFiles project. Creating an InstTreeInfoAccessor, or calling an update function such as
 * UpdateVisibleByInstTreeVisible, brings the mapping up to date from the keys; while an accessor
 * lives, the mapping stays frozen and later changes wait. In the lookups tested here with a shared
 * key, the last object wins.
 */
#include "ProjectFixture.h"
#include "ovbase/model/OvmHighlightBox.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmNote.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/model/OvuBodyToElementFunctionSwitcher.h"
#include "support/LogCapture.h"

#include <random>

namespace project_fixture {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::LogCapture;

TEST(InstanceTree, LinksStayTwoSidedThroughRelinkingAndRemoval) {
    OvmFiles files;
    OvmBody* first = AddBody(files, OvmBody::kGeneral, L"first");
    OvmBody* second = AddBody(files, OvmBody::kGeneral, L"second");
    OvmInst* moved = files.GetInstArray()[0];
    OvmInst* kept = files.GetInstArray()[1];
    // Takes the instance away from first, and the repeated call must not list it twice.
    second->AddParentInst(moved);
    second->AddParentInst(moved);
    EXPECT_THAT(first->GetParentInstArray(), IsEmpty());
    EXPECT_THAT(second->GetParentInstArray(), ElementsAre(kept, moved));

    // The body first has given the instance up already, so neither this call nor removing first
    // may cut its new link to second.
    first->RemoveParentInst(moved);
    files.RemoveBody(0);
    EXPECT_EQ(moved->GetChildBody(), second);
    files.RemoveInst(0);
    EXPECT_THAT(second->GetParentInstArray(), ElementsAre(kept));

    EXPECT_TRUE(kept->IsHiddenRecommendedInstInTree());
    second->SetName(L"named");
    EXPECT_FALSE(kept->IsHiddenRecommendedInstInTree());
    files.RemoveAllBody();
    EXPECT_EQ(kept->GetChildBody(), nullptr);
    EXPECT_EQ(kept->GetChildUUID(), L"");
}

TEST(InstanceTree, BodyTypesSelectTheirOperation) {
    struct Namer : OvuBodyToElementFunctionSwitcherBase {
        bool FuncForGeneral(OvmBody*) override { return Add('g'); }
        bool FuncForPointcloud(OvmBody*) override { return Add('c'); }
        bool FuncForPrimitiveModel(OvmBody*) override { return Add('p'); }
        bool FuncForRefModel(OvmBody*) override { return Add('m'); }
        bool FuncForDwgModel(OvmBody*) override { return Add('d'); }
        bool FuncForDynamicSensor(OvmBody*) override { return Add('s'); }
        bool FuncForBoxShape(OvmBody*) override { return Add('b'); }
        bool FuncForLane(OvmBody*) override { return Add('l'); }
        bool FuncForRefPoint(OvmBody*) override { return Add('r'); }
        bool FuncForExtractedGroundIntersection(OvmBody*) override { return Add('x'); }
        bool Add(char letter) {
            letters += letter;
            return true;
        }
        std::string letters;
    } namer;
    OvmFiles files;
    const LogCapture log;
    // The position in the expected string is the type's number; types 8, 9 and 18 have no
    // operation and answer false, giving '-'. Just one message is logged over the whole run.
    for (int type = 0; type <= 18; ++type) {
        if (!AddBody(files, static_cast<OvmBody::BODY_TYPE>(type), L"key")->SwitchFuncForEachRelatedElement(namer))
            namer.Add('-');
    }
    EXPECT_EQ(namer.letters, "gccppmdx--ppsbmmlr-");
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(InstanceTree, MappingSettlesGeneralBodiesAndTheGround) {
    OvmFiles files;
    // A first lane without the key puts the wanted one at index 1, so a correct answer differs
    // from a default of 0.
    files.CreateLane();
    files.GetLaneArray().at(files.CreateLane())->SetUUID(L"lane");
    for (const wchar_t* key : {L"polygon", L"ground"}) {
        OvmRefModel* model = files.GetRefModelArray().at(files.CreateRefModel());
        model->SetUUID(key);
        model->SetType(OvmRefModel::kPolygonType);
    }
    const OvmGroup* root = AddGroup(files, L"root");
    const OvmBody* lane = AddBody(files, OvmBody::kGeneral, L"lane", L"root");
    const OvmBody* polygon = AddBody(files, OvmBody::kGeneral, L"polygon", L"root");
    const OvmBody* orphan = AddBody(files, OvmBody::kGeneral, L"nothing", L"no such group");
    AddBody(files, OvmBody::kGroundPolygon, L"ground");

    // Three bodies were added as general; opening the accessor finds the element with a body's key
    // and sets the body's type. Both models are polygons, and only the body of type kGroundPolygon
    // makes its model the ground.
    const OvmFiles::InstTreeInfoAccessor tree(&files);
    EXPECT_THAT(tree.GetTopChildInstUuid(), ElementsAre(L"root", L"ground"));
    EXPECT_THAT(root->GetChildInstUUID(), ElementsAre(L"lane", L"polygon"));
    EXPECT_EQ(lane->GetBodyType(), OvmBody::kLane);
    EXPECT_EQ(lane->GetChildElementIndex(), 1);
    EXPECT_EQ(polygon->GetBodyType(), OvmBody::kPolygon);
    EXPECT_EQ(orphan->GetChildElementIndex(), -1);
    EXPECT_FALSE(files.GetRefModelArray()[0]->IsGroundPolygon());
    EXPECT_TRUE(files.GetRefModelArray()[1]->IsGroundPolygon());
}

TEST(InstanceTree, InstancesAndObjectsAreFoundByKeyAsBruteForceFindsThem) {
    OvmFiles files;
    std::mt19937 random(7);
    std::vector<std::wstring> keys{L"key-5"};
    // About one key in eight is empty, and the rest are drawn from just 2000 names, so the rule
    // for duplicates is put to work.
    while (keys.size() < 3000)
        keys.push_back(random() % 8 == 0 ? L"" : L"key-" + std::to_wstring(random() % 2000));
    for (const std::wstring& key : keys) {
        AddBody(files, OvmBody::kRefPoint, key);
        files.GetRefPointArray().at(files.CreateRefPoint())->SetBodyUniqKey(key);
    }
    const auto lastIndexOf = [&](const std::wstring& key) {
        const auto found = std::ranges::find(keys.rbegin(), keys.rend(), key);
        // The distance to rend() is one more than the forward index: a match on the last of 3 keys
        // gives 3 - 1 = 2.
        return found == keys.rend() ? -1 : static_cast<int>(keys.rend() - found) - 1;
    };

    OvmFiles::InstTreeInfoAccessor tree(&files);
    for (int i = -1; i < 2000; ++i) {
        const std::wstring key = i < 0 ? L"" : L"key-" + std::to_wstring(i);
        ASSERT_EQ(tree.FindInstArrayIndexFromUuid(key), lastIndexOf(key)) << key;
    }
    // One body and one reference point are added per key in the same order, so one helper gives
    // the index in both arrays.
    for (int index = 0; index < std::ssize(keys); ++index)
        ASSERT_EQ(files.GetBodyArray()[index]->GetChildElementIndex(), lastIndexOf(keys[index])) << index;

    // Renamed while the mapping is read, a body keeps its former name until the next rebuild.
    OvmBody* renamed = files.GetBodyArray()[static_cast<std::size_t>(lastIndexOf(L"key-5"))];
    renamed->SetUniqKey(L"renamed");
    EXPECT_EQ(tree.FindInstArrayIndexFromUuid(L"key-5"), lastIndexOf(L"key-5"));
    EXPECT_EQ(tree.FindInstArrayIndexFromUuid(L"renamed"), -1);
    // Assigning an empty accessor lets go of the last hold on the mapping, so the accessor on the
    // next line rebuilds it.
    tree = OvmFiles::InstTreeInfoAccessor(nullptr);
    EXPECT_EQ(OvmFiles::InstTreeInfoAccessor(&files).FindInstArrayIndexFromUuid(L"renamed"), lastIndexOf(L"key-5"));
}

TEST(InstanceTree, ChangesWaitForTheLastAccessorAndAreNotLost) {
    OvmFiles files;
    const OvmBoxShape* cube = AddCube(files, L"cube");
    {
        const OvmFiles::InstTreeInfoAccessor reader(&files);
        AddBody(files, OvmBody::kBoxShape, L"cube")->SetVisible(false);
        EXPECT_EQ(OvmFiles::InstTreeInfoAccessor(&files).FindInstArrayIndexFromUuid(L"cube"), -1);
        files.UpdateVisibleByInstTreeVisible();
        // Copying reader, assigning it again and then emptying the copy must not release the hold
        // of reader itself: the mapping is still frozen, as the next lookup shows.
        for (OvmFiles::InstTreeInfoAccessor copy = reader;
             const auto& other : {reader, OvmFiles::InstTreeInfoAccessor(nullptr)})
            copy = other;
        EXPECT_EQ(OvmFiles::InstTreeInfoAccessor(&files).FindInstArrayIndexFromUuid(L"cube"), -1);
    }
    // With reader gone, the change held back until now is applied: the second cube body, set
    // invisible, hides the cube.
    files.UpdateVisibleByInstTreeVisible();
    EXPECT_FALSE(cube->IsShow());
}

TEST(InstanceTree, ACycleIsWalkedOnceAndAnUnchangedTreeNotAtAll) {
    OvmFiles files;
    OvmGroup* root = AddGroup(files, L"root");
    AddGroup(files, L"inner", L"root");
    Place(files, root, L"inner");
    OvmBoxShape* cube = AddCube(files, L"cube");
    AddBody(files, OvmBody::kBoxShape, L"cube", L"inner");
    root->SetVisible(false);

    const LogCapture log;
    files.UpdateVisibleByInstTreeVisible();
    EXPECT_FALSE(cube->IsShow());
    // The cube is shown by hand, then root is given the values it already has: if the update
    // walked the tree again, root would hide the cube once more. The single message covers both
    // updates.
    cube->SetShow(true);
    root->SetVisible(false);
    root->SetUniqKey(L"root");
    files.UpdateVisibleByInstTreeVisible();
    EXPECT_TRUE(cube->IsShow());
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(InstanceTree, HighlightAndBoxCoverWhatLiesBelowTheKeys) {
    OvmFiles files;
    AddGroup(files, L"root");
    AddGroup(files, L"inner", L"root");
    AddCube(files, L"outside", -50);
    AddBody(files, OvmBody::kBoxShape, L"outside", L"root");
    AddCube(files, L"cube", 50);
    OvmBody* cubeBody = AddBody(files, OvmBody::kBoxShape, L"cube", L"inner");
    OvmPointCloudInternal* tile = AddCloud(files, WriteSmallCloud());
    tile->SetUpAsDelayByGrid(tile->GetPocFilePath(), 0, 0, 0);
    tile->SetBodyUniqKey(L"tile");
    AddBody(files, OvmBody::kPointCloud, L"tile", L"inner");

    files.SetHighlightByInstUUIDList({L"inner"});
    EXPECT_TRUE(tile->IsInHighlightInstancePath());
    // The cube gets a box and the tile is only flagged, though both are below inner. The box stays
    // in the cube's own coordinates, up to 1, and the matrix carries the shift of 50 in its row 3.
    ASSERT_EQ(files.GetHighlightBox().size(), 1u);
    const OvmHighlightBox& highlight = files.GetHighlightBox()[0];
    EXPECT_EQ(highlight.GetCorrespondedElementBodyUniqKey(), L"cube");
    EXPECT_EQ(highlight.GetBox().GetMax().x(), 1);
    EXPECT_EQ(highlight.GetMatrix().Value(3, 0), 50);

    // With the cube hidden, its highlight box stays but reports the element as not shown, and the
    // visible-only extent of root shrinks to the outside cube, -50 with 1 on either side.
    cubeBody->SetVisible(false);
    files.UpdateVisibleByInstTreeVisible();
    EXPECT_FALSE(highlight.IsShowCorrespondedElement());
    const auto boxOf = [&](const wchar_t* key, bool visibleOnly) {
        return ExtentOf([&](auto box) { return files.CalcInstanceMMBox({key}, box, visibleOnly, false); });
    };
    EXPECT_EQ(boxOf(L"inner", false), (Extent{49, -1, -1, 51, 1, 1}));
    EXPECT_EQ(boxOf(L"root", true), (Extent{-51, -1, -1, -49, 1, 1}));
    EXPECT_FALSE(boxOf(L"nothing", false));

    // The reference highlight points into the list emptied here and must not be used after this.
    files.SetHighlightByInstUUIDList({});
    EXPECT_THAT(files.GetHighlightBox(), IsEmpty());
    EXPECT_FALSE(tile->IsInHighlightInstancePath());
}

TEST(InstanceTree, TheLastNoteToNameAReferencePointKeepsIt) {
    OvmFiles files;
    OvmRefPoint* point = files.GetRefPointArray().at(files.CreateRefPoint());
    point->SetBodyUniqKey(L"point");
    AddBody(files, OvmBody::kGeneral, L"point");
    for (int note = 0; note < 2; ++note)
        files.GetNoteArray().at(files.CreateNote(-1))->SetParentBodyUUID(L"point");

    // Both notes name the point and the second wins, leaving the first without one. Once the
    // second lets go, the next update hands the point to the first, so the relation has to be
    // worked out afresh.
    files.UpdateNoteRefpointRelation();
    EXPECT_EQ(files.GetNoteArray()[0]->GetParentRefPointPtr(), nullptr);
    EXPECT_EQ(files.GetNoteArray()[1]->GetParentRefPointPtr(), point);
    files.GetNoteArray()[1]->SetParentBodyUUID(L"");
    files.UpdateNoteRefpointRelation();
    EXPECT_EQ(point->GetChildNote(), files.GetNoteArray()[0]);
}

} // namespace
} // namespace project_fixture
