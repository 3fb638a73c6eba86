#include "ovbase/foundation/OvuLog.h"

#include "platform/File.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

namespace ovbase {
namespace {

using namespace testing_support;

class Log : public testing::Test {
protected:
    static constexpr const char* kFile = "ORVANE_BASE_LOG_FILE_PATH";
    static constexpr const char* kWithTime = "ORVANE_BASE_LOG_WITH_TIME";
    static constexpr const char* kWithFileName = "ORVANE_BASE_LOG_WITH_FILENAME";
    static constexpr const char* kDrawFile = "ORVANE_BASE_POINTCLOUD_DRAW_LOG_FILE_PATH";

    void SetUp() override { setenv(kFile, Scratch("log").c_str(), 1); }
    void TearDown() override {
        for (const char* variable : {kFile, kWithTime, kWithFileName, kDrawFile})
            unsetenv(variable);
    }
};

TEST_F(Log, LineHasLevelCodeSiteAndMessage) {
    setenv(kWithTime, "no", 1);
    RunInChildProcess([] {
        const LogCapture callback;
        g_OvWriteLog(OV_LOG_INFO, "点群 %s", 0, false, "File", 12);
        g_OvWriteLog(OV_LOG_WARNING, nullptr, 7, true, "File", 41);
        g_OvWriteLog(OV_LOG_ERROR, "wide", -2147483647, true, nullptr, 0);
        g_OvWriteLog(OV_LOG_ERROR, nullptr, 0, false, nullptr, 0);
        g_OvWriteLog(static_cast<OV_LOG_TYPE>(5), "odd", 0, false, "File", 1);
        EXPECT_THAT(callback.Messages(), testing::ElementsAre("点群 %s", "wide", "odd"));
    });
    EXPECT_EQ(Contents(Scratch("log")), "INFO   :----:File(12): 点群 %s\n"
                                        "WARNING:   7:File(41)\n"
                                        "ERROR  :-2147483647:Message: wide\n"
                                        "UNKNOWN:----:File(1): odd\n");
}

TEST_F(Log, SettingsAreThoseAtLoadTime) {
    setenv(kWithFileName, "0", 1);
    RunInChildProcess([] {
        setenv(kWithFileName, "1", 1);
        LogInfo("text");
        LogError();
    });
    EXPECT_THAT(
        Contents(Scratch("log")),
        testing::MatchesRegex("INFO   :----:[A-Za-z]{3} [A-Za-z]{3} [ 0-9]{2} [0-9:]{8} [0-9]{4}:Message: text\n"));
}

TEST_F(Log, DrawLogStaysOffOnceItCouldNotBeOpened) {
    RunInChildProcess([] {
        platform::MakeFolder(Scratch("draw"));
        setenv(kDrawFile, Scratch("draw/log").c_str(), 1);
        EXPECT_EQ(OV_PRINT_DRAW_INFO("%d points", 42), 9);
        EXPECT_EQ(OV_PRINT_DRAW_INFO("\n"), 1);
        EXPECT_EQ(Contents(Scratch("draw/log")), "42 points\n");

        platform::RemoveTree(Scratch("draw"));
        EXPECT_EQ(OV_PRINT_DRAW_INFO("x"), -1001);
        platform::MakeFolder(Scratch("draw"));
        EXPECT_EQ(OV_PRINT_DRAW_INFO("x"), -1000);
    });
}

} // namespace
} // namespace ovbase
