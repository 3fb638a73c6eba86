/*
 * Builders and helpers with which the project tests set up an OvmFiles and read it back. The Add
 * functions create an object through the project, which answers with an index, and fetch the
 * pointer from the matching array. Bodies and groups hang in a tree of insts that name their
 * parent group by key, and an object finds its body by sharing the body's key. Sizes and positions
 * are small whole numbers, so that expected boxes can be worked out by hand and compared exactly.
 */
#pragma once

#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "platform/Text.h"
#include "support/TestCloud.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace project_fixture {

using namespace ovbase;

/// Minimum and maximum corner.
using Extent = std::array<double, 6>;

/// What `get(double[2][3])` writes, when it answers true.
template <class GetBox>
std::optional<Extent> ExtentOf(GetBox get) {
    // Zeroed first, so a getter that answers true without writing yields zeros and not stray
    // values.
    double box[2][3] = {};
    if (!get(box))
        return std::nullopt;
    return Extent{box[0][0], box[0][1], box[0][2], box[1][0], box[1][1], box[1][2]};
}

inline OvbMatrix4 Translation(double x, double y, double z) {
    return OvbMatrix4().Translate({x, y, z});
}

/// A sensor as a host would write one.
class HostSensor : public OvmDynamicSensor {
public:
    explicit HostSensor(DataType type = kOnlineData, unsigned long long length = 0) : m_type(type), m_length(length) {
        // Gives the sensor the box from -5 to 5 on each axis that the tests expect.
        SetAssumptionMaxDistance(5);
    }

    DataType GetCurrentDataType() const override { return m_type; }
    unsigned long long GetRecordTimeLength() const override { return m_length; }
    void BeginOnlineDataReceive(bool) override {}
    void EndOnlineDataReceive() override {}
    bool BeginCaptureOnlineData(const std::wstring&, const std::wstring&) override { return false; }
    void EndCaptureOnlineData() override {}

private:
    bool OnCalcCurrentFrameDiffVolume(const CutBoxArray&, bool, double, double, double&, double&) const override {
        return false;
    }

    DataType m_type;
    unsigned long long m_length;
};

/// Writes down the registry's notices while it lives.
class EventRecorder : public OvmFilesManagerEventListener {
public:
    EventRecorder() { OvmFilesManager::GetInstance().AddListener(this); }
    // The registry was handed a plain pointer, so it has to be taken back before the recorder
    // goes.
    ~EventRecorder() override { OvmFilesManager::GetInstance().RemoveListener(this); }

    std::vector<std::string> events;

protected:
    void OnChangedFilesStructure() override { events.emplace_back("structure"); }
    void OnPreClearAll(OvmFiles* files) override { Record("clear", *files); }
    void OnChangedGridPocInfoManager() override { events.emplace_back("grids"); }
    void OnRemovedPointCloud(OvmFiles* files) override { Record("removed", *files); }

private:
    /// With the number of clouds that the project has at that moment.
    void Record(const std::string& name, const OvmFiles& files) {
        // The count shows whether a notice comes before or after the removal: "clear 1" still sees
        // the cloud, "removed 0" no longer does.
        events.push_back(name + " " + std::to_string(files.GetPointCloudArray().size()));
    }
};

/// Three points that span (0, 0, 0) to (8, 4, 2): one in layer 0 and two in layer 7.
inline std::wstring WriteSmallCloud() {
    // Positions and layers pair up by order: (0, 0, 0) is in layer 0, the other two points in
    // layer 7.
    const testing_support::TestCloud cloud{.positions = {{0, 0, 0}, {8, 4, 2}, {1, 1, 1}}, .layers = {0, 7, 7}};
    return platform::ToWide(cloud.Write(testing_support::Scratch("small.poc")).c_str());
}

/// Without a path the cloud stays closed.
inline OvmPointCloudInternal* AddCloud(OvmFiles& files, const std::wstring& path = {}) {
    OvmPointCloud* cloud = files.GetPointCloudArray().at(files.CreatePointCloud(nullptr));
    // A failed open is reported but does not stop the test; the cloud is returned all the same.
    EXPECT_TRUE(path.empty() || cloud->ReOpenPocFile(path));
    return dynamic_cast<OvmPointCloudInternal*>(cloud);
}

/// A cube from -1 to 1 around (x, 0, 0).
inline OvmBoxShape* AddCube(OvmFiles& files, const std::wstring& key, double x = 0) {
    OvmBoxShape* shape = files.GetBoxShapeArray().at(files.CreateBoxShape());
    shape->SetBox({{-1, -1, -1}, {1, 1, 1}});
    shape->SetMatrix(Translation(x, 0, 0));
    // A body added with this same key takes the shape as its child element.
    shape->SetBodyUniqKey(key);
    return shape;
}

/// An empty parent key makes a root.
template <class Node>
OvmInst* Place(OvmFiles& files, Node* node, const std::wstring& parentKey) {
    // Gives the node its place in the tree. The inst holds the parent's key and not a pointer, so
    // moving a node later means setting another key on this inst.
    OvmInst* inst = files.GetInstArray().at(files.CreateInst());
    inst->SetTop(parentKey.empty());
    inst->SetParentGroupUniqKey(parentKey);
    node->AddParentInst(inst);
    return inst;
}

inline OvmGroup* AddGroup(OvmFiles& files, const std::wstring& key, const std::wstring& parentKey = {}) {
    OvmGroup* group = files.GetGroupArray().at(files.CreateGroup());
    group->SetUniqKey(key);
    Place(files, group, parentKey);
    return group;
}

// The body has no object yet; it is tied to the one that carries the same key.
inline OvmBody* AddBody(OvmFiles& files, OvmBody::BODY_TYPE type, const std::wstring& key,
                        const std::wstring& parentKey = {}) {
    OvmBody* body = files.GetBodyArray().at(files.CreateBody());
    body->SetBodyType(type);
    body->SetUniqKey(key);
    Place(files, body, parentKey);
    return body;
}

} // namespace project_fixture
