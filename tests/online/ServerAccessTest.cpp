/*
 * Checks the wrapper that forwards calls to a client library loaded at run time, and the server
 * connection that works on top of it. The tests call the wrappers and then read a record kept by
 * the test module, so arguments are checked where they arrive. That record is shared by the whole
 * process, and the tests hold a reference into it, so later calls show up without fetching it
 * again.
 */
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/online/OvCliHandler.h"
#include "ovbase/online/OvvServerAccess.h"
#include "platform/Module.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace ovbase {
namespace {

// What the test module remembers (tests/online/client).
struct Record {
    int setups;
    int finalizes;
    int statusQueries;
    std::wstring address;
    double camera[16];
    int mjpeg[2];
};

// The static keeps the module loaded after the first call, so the returned reference into its
// memory stays valid for later callers.
const Record& ModuleRecord() {
    static const platform::Module module(platform::SystemPath(OrvaneBaseEnv::GetModulePath()) / L"libOvCliLib.so");
    auto* read = module.Find<const Record*()>("TestClient_Record");
    EXPECT_NE(read, nullptr) << module.Error();
    return *read();
}

TEST(OvCliHandler, WithoutTheModuleEveryCallAnswersNeutrally) {
    OvCliHandler handler(L"libOvCliLibThatIsNotThere.so");
    EXPECT_FALSE(handler.IsLoadCliLibrary());
    EXPECT_FALSE(handler.Initialize());
    EXPECT_FALSE(handler.Mjpeg_Initialize());
    EXPECT_FALSE(handler.Mjpeg_DrawGLByMjpeg(1, 2));
    EXPECT_EQ(handler.ServerAccess_Connect(L"server"), OvCliHandler::kMissing);
    EXPECT_EQ(handler.ServerAccess_GetStatus(), OvCliHandler::kMissing);
    const double matrix[16] = {};
    handler.ServerAccess_UpdateCamera(matrix);
    handler.ServerAccess_Finalize();
}

TEST(OvCliHandler, ForwardsEveryEntryPointToTheModuleBesideTheProgram) {
    OvCliHandler& handler = OvCliHandler::GetInstance();
    ASSERT_TRUE(handler.IsLoadCliLibrary());
    const Record& record = ModuleRecord();
    EXPECT_EQ(record.setups, 1);
    // The module is loaded and set up once.
    EXPECT_TRUE(handler.Initialize());
    EXPECT_EQ(record.setups, 1);
    EXPECT_TRUE(handler.Mjpeg_Initialize());
    EXPECT_TRUE(handler.Mjpeg_DrawGLByMjpeg(4, 5));
    EXPECT_FALSE(handler.Mjpeg_DrawGLByMjpeg(-1, 5));
    // The module has stored the -1 of the call it answered with false, which shows that the
    // refusal came from the module and not from the handler.
    EXPECT_EQ(record.mjpeg[0], -1);
    EXPECT_EQ(handler.ServerAccess_Connect(L"ビュー:1"), 7);
    EXPECT_EQ(record.address, L"ビュー:1");
    EXPECT_EQ(handler.ServerAccess_GetStatus(), 3);
}

// Ends the environment, and with it the process's work folder: in a process of its own.
TEST(OvvServerAccess, ConnectFinalisesFirstAndOnlyTheSecondMatrixTravels) {
    testing_support::RunInChildProcess([&] {
        OvvServerAccess& access = OvvServerAccess::GetInstance();
        const Record& record = ModuleRecord();
        EXPECT_EQ(access.GetStatus(), OvvServerAccess::Status_None);

        // The counts are taken as a starting point, because the GetStatus call above may already
        // have moved them.
        const int finalizes = record.finalizes;
        const int queries = record.statusQueries;
        EXPECT_TRUE(access.Connect(L"viewserver.example:9000"));
        EXPECT_EQ(access.GetStatus(), OvvServerAccess::Status_Connected);
        EXPECT_EQ(record.finalizes, finalizes + 1);
        // Connect and GetStatus together reach the module's status query once.
        EXPECT_EQ(record.statusQueries, queries + 1);
        EXPECT_EQ(record.address, L"viewserver.example:9000");

        double first[16];
        double second[16];
        for (int i = 0; i < 16; ++i) {
            first[i] = -i;
            second[i] = 100 + i; // Row by row: element (r, c) is 100 + 4r + c.
        }
        OvbMatrix4 secondMatrix(second);
        // Row 1, column 2 is 100 + 4 + 2 = 106, which pins the element order that the comparison
        // below relies on.
        EXPECT_EQ(secondMatrix.Value(1, 2), 106);
        access.UpdateModelviewMatrix(OvbMatrix4(first), secondMatrix);
        EXPECT_TRUE(std::equal(second, second + 16, record.camera));

        // The environment's finalisation ends the connection too.
        OrvaneBaseEnv::GetInstance().Initialize(L"", false);
        OrvaneBaseEnv::GetInstance().Finalize();
        // One finalisation comes from Connect, the other from the environment.
        EXPECT_EQ(record.finalizes, finalizes + 2);
    });
}

} // namespace
} // namespace ovbase
