/*
 * A randomised test that edits one project and, after each edit, compares its answers with a
 * simple model kept beside it. Edit picks a change and applies it to the project and to the
 * model's items, groups and offset alike; CheckEverything then works out the expected visibility,
 * boxes, counts, indices and events from the model. Cached boxes are also compared with an
 * uncached computation by the project itself. Any new edit has to update both sides, or the next
 * check fails.
 */
#include "ProjectFixture.h"
#include "ovbase/model/OvmOctreeEnumerator.h"
#include "ovbase/model/OvmRefModel.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <type_traits>
#include <variant>

namespace project_fixture {
namespace {

// Answers the array's size when the object is not in it, an index that fits no element.
template <class T>
int IndexIn(const std::vector<T*>& array, const T* object) {
    return static_cast<int>(std::ranges::find(array, object) - array.begin());
}

/// Edits a project at random and keeps its own plain account of what the project must then answer. All coordinates
/// are small integers, so the boxes compare exactly.
class RandomEdits : public testing::TestWithParam<unsigned> {
protected:
    static constexpr int kGroups = 5;
    static constexpr std::array<double, 3> kElsewhere{0, 0, 5000};
    using Offset = std::array<double, 3>;

    // One object in the project together with what the model knows of it. The box is the object's
    // own, before its offset and the project's offset are added.
    struct Item {
        std::variant<OvmPointCloud*, OvmBoxShape*, OvmRefModel*, OvmDynamicSensor*> object;
        Extent ownBox{};
        OvmBody* body = nullptr;
        int group = 0;
        Offset offset{};
        bool bodyVisible = true;
        bool instVisible = true;
    };

    /// A group's parent has a lower number, and group 0 is the root.
    struct Group {
        OvmGroup* node = nullptr;
        int parent = 0;
        bool visible = true;
    };

    RandomEdits() {
        // The offset along z makes a box taken in this project differ from one taken in the edited
        // project.
        m_elsewhere.SetMatrix(ToMatrix(kElsewhere));
        // Group 0 gets no parent and becomes the root; the others start directly below it, which
        // matches the default parent of 0 in the model.
        for (int group = 0; group < kGroups; ++group)
            m_groups[group].node = AddGroup(m_files, GroupKey(group), group == 0 ? L"" : GroupKey(0));
    }

    void Edit() {
        // With no items only a creation is possible, since most other edits need one; the iterator
        // picked below is then the end and stays unused.
        const int choice = m_items.empty() ? 0 : Below(13);
        const auto item = m_items.begin() + (m_items.empty() ? 0 : Below(std::ssize(m_items)));
        // From 1 to 4, so the root is never hidden or moved.
        const int group = 1 + Below(kGroups - 1);
        switch (choice) {
        case 0:
        case 1: return Create();
        case 2: return Remove(item);
        case 3:
        case 4:
            item->offset = RandomOffset();
            return std::visit([&](auto* object) { object->SetMatrix(ToMatrix(item->offset)); }, item->object);
        // Toggle flips the model's flag and returns the new value, so both sides change in one
        // statement.
        case 5: return item->body->SetVisible(Toggle(item->bodyVisible));
        case 6: return InstOf(item->body)->SetVisible(Toggle(item->instVisible));
        case 7: return m_groups[group].node->SetVisible(Toggle(m_groups[group].visible));
        case 8: return InstOf(item->body)->SetParentGroupUniqKey(GroupKey(item->group = Below(kGroups)));
        case 9:
            // The new parent has a lower number, so no cycle can arise: group 3 can go below 0, 1
            // or 2.
            return InstOf(m_groups[group].node)->SetParentGroupUniqKey(GroupKey(m_groups[group].parent = Below(group)));
        case 10: return m_files.SetMatrix(ToMatrix(m_projectOffset = RandomOffset()));
        case 11: return std::visit([&](auto* object) { MoveAway(object, *item); }, item->object);
        // Closes the null slots that removed or moved box shapes leave behind, which changes the
        // indices of the shapes after them.
        default: return m_files.ShrinkBoxShapeArray();
        }
    }

    void CheckEverything() {
        // Has to come first: the checks compare each object's own IsShow with the flags set on
        // bodies, insts and groups.
        m_files.UpdateVisibleByInstTreeVisible();
        CheckObjects();
        CheckBoxes();
        CheckCounts();
        EXPECT_EQ(InOctree(m_files.GetShapeEnumerator({}, {}, {}, true)), Placed<OvmBoxShape>());
        EXPECT_EQ(InOctree(m_files.GetRefModelEnumerator({}, {}, {}, true)), Placed<OvmRefModel>());
        // Both lists grow over the whole run, so a notice that is missing, extra or out of order
        // shows up.
        EXPECT_EQ(m_recorder.events, m_expectedEvents);
    }

private:
    static std::wstring GroupKey(int group) { return L"group" + std::to_wstring(group); }
    static OvmInst* InstOf(const OvmTreeNode* node) { return node->GetParentInstArray().at(0); }
    static OvbMatrix4 ToMatrix(const Offset& offset) { return Translation(offset[0], offset[1], offset[2]); }
    static bool Toggle(bool& flag) { return flag = !flag; }

    int Below(std::ptrdiff_t limit) { return static_cast<int>(m_random() % limit); }
    // From -1000 to 999 on each axis. Braces evaluate from left to right, so a seed gives the same
    // offsets everywhere.
    Offset RandomOffset() { return {Below(2000) - 1000.0, Below(2000) - 1000.0, Below(2000) - 1000.0}; }

    void Create() {
        const std::wstring key = L"item" + std::to_wstring(++m_created);
        // Puts the object into the model with a body below the root, and returns it so that the
        // caller can give it the key that ties it to the body.
        const auto add = [&](auto* object, OvmBody::BODY_TYPE type, const Extent& box) {
            m_items.push_back({object, box, AddBody(m_files, type, key, GroupKey(0))});
            return object;
        };
        switch (Below(4)) {
        case 0:
            add(AddCloud(m_files, m_cloudPath), OvmBody::kPointCloud, {0, 0, 0, 8, 4, 2})->SetBodyUniqKey(key);
            // Brings the layer counts up to date with the new cloud before CheckCounts reads them.
            return m_files.UpdatePointCloudLayerPointNum(false);
        case 1: add(AddCube(m_files, key), OvmBody::kBoxShape, {-1, -1, -1, 1, 1, 1}); return;
        case 2:
            return add(m_files.GetRefModelArray().at(m_files.CreateRefModel()), OvmBody::kGeneral, {})->SetUUID(key);
        default:
            // The project gets only a pointer; the sensor stays in m_sensors until the fixture
            // ends, even after its removal from the project.
            m_files.RegisterDynamicSensor(m_sensors.emplace_back(std::make_unique<HostSensor>()).get());
            return add(m_sensors.back().get(), OvmBody::kDynamicSensor, {-5, -5, -5, 5, 5, 5})->SetUUID(key);
        }
    }

    // The order matters: the inst is found through the body, so it goes before the body, and the
    // item is erased last because the steps before it still read it.
    void Remove(std::vector<Item>::iterator item) {
        std::visit([&](auto* object) { RemoveObject(object); }, item->object);
        m_files.RemoveInst(IndexIn(m_files.GetInstArray(), InstOf(item->body)));
        m_files.RemoveBody(IndexIn(m_files.GetBodyArray(), item->body));
        m_items.erase(item);
    }

    void RemoveObject(const OvmPointCloud* cloud) {
        // The notice carries the number of clouds left, while the model still counts this one:
        // with three clouds it is "removed 2".
        m_expectedEvents.push_back("removed " + std::to_string(Count<OvmPointCloud>(false) - 1));
        m_files.RemovePointCloud(IndexOf(cloud));
    }
    void RemoveObject(const OvmBoxShape* shape) { m_files.RemoveBoxShape(IndexOf(shape)); }
    void RemoveObject(const OvmRefModel* model) { m_files.RemoveRefModel(IndexOf(model)); }
    void RemoveObject(const OvmDynamicSensor* sensor) { m_files.RemoveDynamicSensor(IndexOf(sensor)); }

    /// A shape or sensor spends a while in another project, which places it by its own matrix; clouds and models stay.
    template <class T>
    void MoveAway(T* object, const Item& item) {
        if constexpr (std::is_same_v<T, OvmBoxShape> || std::is_same_v<T, OvmDynamicSensor>) {
            Register(m_elsewhere, object);
            // Registering in the other project must take the object out of this one.
            EXPECT_EQ(Registered(object), 0);
            Extent expected = PlacedBox(item);
            for (int i = 0; i < 6; ++i)
                expected[i] += kElsewhere[i % 3] - m_projectOffset[i % 3];
            EXPECT_EQ(ExtentOf([&](auto box) { return m_elsewhere.GetMMBox(box, false); }), expected);
            // The object comes back at the end of its array, so its index can change. The other
            // project is empty again and must answer that it has no box.
            Register(m_files, object);
            EXPECT_FALSE(ExtentOf([&](auto box) { return m_elsewhere.GetMMBox(box, false); }));
        }
    }
    auto Registered(const OvmBoxShape* shape) const { return std::ranges::count(m_files.GetBoxShapeArray(), shape); }
    auto Registered(const OvmDynamicSensor* sensor) const {
        return std::ranges::count(m_files.GetDynamicSensorArray(), sensor);
    }
    static void Register(OvmFiles& files, OvmBoxShape* shape) { files.RegisterBoxShape(shape); }
    static void Register(OvmFiles& files, OvmDynamicSensor* sensor) { files.RegisterDynamicSensor(sensor); }

    int IndexOf(const OvmPointCloud* cloud) const { return IndexIn(m_files.GetPointCloudArray(), cloud); }
    int IndexOf(const OvmBoxShape* shape) const { return IndexIn(m_files.GetBoxShapeArray(), shape); }
    int IndexOf(const OvmRefModel* model) const { return IndexIn(m_files.GetRefModelArray(), model); }
    int IndexOf(const OvmDynamicSensor* sensor) const { return IndexIn(m_files.GetDynamicSensorArray(), sensor); }

    // Walks up the model's groups; it ends because each parent has a lower number, and the root
    // needs no test as it is never hidden.
    bool IsShown(const Item& item) const {
        for (int group = item.group; group != 0; group = m_groups[group].parent) {
            if (!m_groups[group].visible)
                return false;
        }
        return item.bodyVisible && item.instVisible;
    }

    template <class T>
    unsigned long long Count(bool shownOnly) const {
        return std::ranges::count_if(m_items, [&](const Item& item) {
            return std::holds_alternative<T*>(item.object) && (!shownOnly || IsShown(item));
        });
    }

    // Only translations are used, so adding both offsets to both corners is enough. Index 4, the
    // high y, takes component 4 % 3 = 1.
    Extent PlacedBox(const Item& item) const {
        Extent box = item.ownBox;
        for (int i = 0; i < 6; ++i)
            box[i] += item.offset[i % 3] + m_projectOffset[i % 3];
        return box;
    }

    std::optional<Extent> ExpectedBox(bool shownOnly) const {
        std::optional<Extent> all;
        for (const Item& item : m_items) {
            if (shownOnly && !IsShown(item))
                continue;
            Extent box = PlacedBox(item);
            // The first box is taken as it is; later ones widen it, with the minimum for the three
            // low values and the maximum for the high ones. Without any item the result stays
            // empty.
            for (int i = 0; all && i < 6; ++i)
                box[i] = i < 3 ? std::min(box[i], (*all)[i]) : std::max(box[i], (*all)[i]);
            all = box;
        }
        return all;
    }

    // Hidden objects are included. A multiset ignores the order in which the octree yields its
    // elements but still notices one that is missing or appears twice.
    template <class T>
    std::multiset<Extent> Placed() const {
        std::multiset<Extent> boxes;
        for (const Item& item : m_items) {
            if (std::holds_alternative<T*>(item.object))
                boxes.insert(PlacedBox(item));
        }
        return boxes;
    }

    template <class Element>
    static std::multiset<Extent> InOctree(OvmOctreeEnumerator<Element> enumerator) {
        std::multiset<Extent> boxes;
        const typename OvmOctreeEnumerator<Element>::NodeData* datum = nullptr;
        for (double area = 0; enumerator.GetNext(datum, area);) {
            const OvbCoord3& low = datum->box.GetMin();
            const OvbCoord3& high = datum->box.GetMax();
            boxes.insert(Extent{low.x(), low.y(), low.z(), high.x(), high.y(), high.z()});
        }
        return boxes;
    }

    void CheckObjects() const {
        const OvmFiles::InstTreeInfoAccessor tree(&m_files);
        for (const Item& item : m_items) {
            const auto check = [&](const auto* object) {
                EXPECT_EQ(object->IsShow(), IsShown(item));
                // The body finds its object by key, and its stored index has to follow each
                // removal, move and shrink.
                EXPECT_EQ(item.body->GetChildElementIndex(), IndexOf(object));
                // Checks the object's own index only for the types that have one.
                if constexpr (requires { object->GetIndex(); }) {
                    EXPECT_EQ(object->GetIndex(), IndexOf(object));
                }
            };
            std::visit(check, item.object);
            EXPECT_EQ(tree.FindInstArrayIndexFromUuid(item.body->GetUniqKey()),
                      IndexIn(m_files.GetInstArray(), InstOf(item.body)));
        }
    }

    void CheckBoxes() const {
        // Computes the box from the root group downwards, as a reference for the two cached
        // answers.
        const auto uncached = [&](bool shownOnly, bool trimmed) {
            return ExtentOf(
                [&](auto box) { return m_files.CalcInstanceMMBox({GroupKey(0)}, box, shownOnly, trimmed); });
        };
        for (const bool trimmed : {false, true}) {
            EXPECT_EQ(ExtentOf([&](auto box) { return m_files.GetMMBox(box, trimmed); }), uncached(false, trimmed));
            EXPECT_EQ(ExtentOf([&](auto box) { return m_files.CalcVisibleMMBox(box, trimmed); }),
                      uncached(true, trimmed));
        }
        // The model knows no trimming, so only the untrimmed boxes are compared with it.
        for (const bool shownOnly : {false, true})
            EXPECT_EQ(uncached(shownOnly, false), ExpectedBox(shownOnly));
    }

    void CheckCounts() const {
        // Every combination of two flag bits. Each cloud has 3 points, 2 of them in layer 7, so
        // two clouds give 6 and 4.
        for (int flags = 0; flags < 4; ++flags) {
            const auto clouds = Count<OvmPointCloud>(flags & OvmFiles::kCountVisibleOnly);
            EXPECT_EQ(m_files.GetAllPointCloudNum(flags), clouds);
            EXPECT_EQ(m_files.GetAllPointNum(flags), 3 * clouds);
            EXPECT_EQ(m_files.GetPointCloudLayerPointNum(7, flags), static_cast<long long>(2 * clouds));
        }
        EXPECT_EQ(m_files.GetAllRefModelNum(true), Count<OvmRefModel>(true));
    }

    std::mt19937 m_random{GetParam()};
    const std::wstring m_cloudPath = WriteSmallCloud();
    // Stands before the projects, so the sensors are destroyed after the projects that point to
    // them.
    std::vector<std::unique_ptr<HostSensor>> m_sensors;
    OvmFiles m_files;
    /// Built before the recorder, so that only the edited project's events are heard.
    OvmFiles m_elsewhere;
    // Destroyed before both projects, so it hears nothing of their end.
    EventRecorder m_recorder;
    std::vector<std::string> m_expectedEvents;
    std::array<Group, kGroups> m_groups;
    std::vector<Item> m_items;
    Offset m_projectOffset{};
    int m_created = 0;
};

TEST_P(RandomEdits, LeaveEveryCacheEqualToAFreshComputation) {
    for (int edit = 0; edit < 250; ++edit) {
        Edit();
        CheckEverything();
        // Stops at the first edit that breaks something, since later failures would only follow
        // from it.
        ASSERT_FALSE(HasFailure()) << "after edit " << edit;
    }
}

// A seed fixes the whole sequence of edits, so a failure can be repeated by running its instance.
INSTANTIATE_TEST_SUITE_P(Seeds, RandomEdits, testing::Values(1u, 2u, 3u, 4u));

} // namespace
} // namespace project_fixture
