#include "ovbase/foundation/OvuOptionalLibManager.h"

#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

namespace ovbase {
namespace {

using namespace testing_support;

const std::wstring kModule = platform::SystemPath(RECORDING_MODULE).wstring();

TEST(OptionalModule, GetsItsArgumentsInOrderAsNarrowText) {
    const OvuOptionalLibManager manager(kModule);
    const std::wstring output = Scratch("出力").wstring();

    EXPECT_EQ(manager.ExecuteMergePlaneDetailTexture(1.5, 2.5, 3.5, 3, 1, {L"壁.png", L"", L"c"}, output),
              OV_RESULT_SUCCESS);
    EXPECT_EQ(Contents(output), "1.5 2.5 3.5 3 1 <壁.png> <> <c>");
    EXPECT_EQ(manager.ExecuteCreateReductionImage(L"床.png", output, 256), OvuOptionalLibManager::Reduction_NotNeeded);
    EXPECT_EQ(Contents(output), "床.png 256");
    EXPECT_EQ(manager.ExecuteMergePlaneDetailTexture(1, 1, 1, 0, 0, {}, output), OV_RESULT_SUCCESS);
    EXPECT_EQ(manager.ExecuteMergePlaneDetailTexture(1, 1, 1, 0, 0, {}, output + L"/no"), OV_RESULT_FAILED);
}

TEST(OptionalModule, IsNotCalledWithFewerPathsThanTiles) {
    const OvuOptionalLibManager manager(kModule);
    for (const auto& [across, down] : {std::pair{2, 2}, {65536, 65536}, {-1, -1}}) {
        EXPECT_EQ(
            manager.ExecuteMergePlaneDetailTexture(1, 1, 1, across, down, {L"a", L"b", L"c"}, Scratch("out").wstring()),
            OV_RESULT_FAILED);
    }
    EXPECT_FALSE(platform::FoundThere(Scratch("out")));
}

TEST(OptionalModule, MissingModuleOrEntryPointIsReportedPerCall) {
    const LogCapture log;
    const OvuOptionalLibManager absent(Scratch("none.so").wstring());
    EXPECT_EQ(absent.ExecuteMergePlaneDetailTexture(1, 1, 1, 1, 1, {L"a"}, L"b"), OV_RESULT_MISSING_OPTIONAL_LIBRARY);
    EXPECT_EQ(absent.ExecuteCreateReductionImage(L"a", L"b", 8), OvuOptionalLibManager::Reduction_MissingLibrary);
    EXPECT_EQ(OvuOptionalLibManager(kModule).ExecuteCreateDividePlaneDetailTextureImage(1, 1, 1, 1, 1, L"a", {L"b"}),
              OV_RESULT_MISSING_OPTIONAL_LIBRARY);
    EXPECT_EQ(log.Messages(), std::vector<std::string>(3, "Missing optional library"));
}

} // namespace
} // namespace ovbase
