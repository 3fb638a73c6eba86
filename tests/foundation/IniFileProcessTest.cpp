#include "ovbase/foundation/OvuIniFile.h"

#include "platform/FileHints.h"
#include "support/basic/ProcessRace.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

// Updates of one settings file by several processes, as two windows of one application make them.
namespace ovbase {
namespace {

using namespace testing_support;

// A window killed in the middle of an update holds the file no longer: the next update takes its turn at once, keeps
// what was there and leaves no lock file behind.
TEST(IniFile, AnUpdateKilledMidwayHoldsTheFileNoLonger) {
    const std::wstring path = WriteFile(Scratch("settings/Shared.ini"), "[Keys]\na=1\n").wstring();
    int inside[2];
    ASSERT_EQ(pipe(inside), 0);
    const pid_t window = fork();
    if (window == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        OvuIniFile::Update(path, [&](OvuIniFile& ini) {
            ini.SetInt("Keys", "b", 2);
            if (write(inside[1], "!", 1) == 1)
                pause();
            return true;
        });
        _exit(1);
    }
    char signal = 0;
    ASSERT_EQ(read(inside[0], &signal, 1), 1);
    ASSERT_EQ(kill(window, SIGKILL), 0);
    waitpid(window, nullptr, 0);
    EXPECT_TRUE(OvuIniFile::Update(path, [](OvuIniFile& ini) { return ini.SetInt("Keys", "c", 3); }));
    EXPECT_EQ(Contents(path), "[Keys]\na=1\nc=3\n");
    EXPECT_FALSE(platform::FoundThere(Scratch("settings/.Shared.ini.lock")));
    close(inside[0]);
    close(inside[1]);
}

// Two windows of one application share the user's settings file, and each sets keys of its own in it at the same time.
TEST(IniFile, ProcessesDoNotLoseEachOthersKeys) {
    const std::wstring path = Scratch("settings/Shared.ini").wstring();
    constexpr int kKeys = 300;
    const auto key = [](int window, int thing) { return "k" + std::to_string(window) + "_" + std::to_string(thing); };
    const auto readBack = [&](int window) {
        return [&, window](int thing) -> long {
            const std::optional<OvuIniFile> ini = OvuIniFile::Read(path);
            return ini ? ini->GetInt("Keys", key(window, thing)).value_or(-1) : -1;
        };
    };
    const auto window = [&](int number) {
        return [&, number] {
            return ChangeInRounds(
                kKeys, 1,
                [&](int thing, long value) {
                    return OvuIniFile::Update(
                        path, [&](OvuIniFile& ini) { return ini.SetInt("Keys", key(number, thing), value); });
                },
                readBack(number));
        };
    };
    RacingProcess first(window(1));
    RacingProcess second(window(2));
    const std::optional<RaceTally> tallies[] = {first.Wait(), second.Wait()};
    for (int number = 1; number <= 2; ++number) {
        const std::optional<RaceTally>& tally = tallies[number - 1];
        ASSERT_TRUE(tally) << "window " << number << " did not end well";
        long missing = tally->lost;
        for (int thing = 0; thing < kKeys; ++thing)
            missing += readBack(number)(thing) != tally->last[static_cast<std::size_t>(thing)];
        std::cout << "window " << number << ": " << tally->ok << " updates answered ok, " << missing
                  << " of them missing\n";
        EXPECT_EQ(tally->ok % kKeys, 0);
        EXPECT_EQ(missing, 0);
    }
}

} // namespace
} // namespace ovbase
