#include "FuzzTargets.h"

#include "platform/File.h"
#include "platform/FileHints.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace ovbase_fuzz;

// Every input that once made a reader crash, hang or leak goes back through the same target; each target's seeds
// too, which keeps the targets working between fuzzing runs.
TEST(FuzzInputs, KeptInputsAndSeedsPassEveryTarget) {
    const platform::SystemPath inputs(FUZZ_INPUTS);
    for (const FuzzTarget& target : Targets()) {
        SCOPED_TRACE(std::string(target.name));
        const std::vector<std::string> seeds = target.seeds();
        EXPECT_FALSE(seeds.empty());
        for (const std::string& seed : seeds) {
            EXPECT_FALSE(seed.empty());
            target.run(AsBytes(seed));
        }
        std::vector<platform::FolderEntry> kept = platform::ListWhatCanBeSeen(inputs / std::string(target.name));
        std::ranges::sort(kept, {}, &platform::FolderEntry::name);
        for (const platform::FolderEntry& entry : kept) {
            SCOPED_TRACE(platform::SystemPath(entry.name).string());
            const auto bytes = platform::ReadIfReadable(inputs / std::string(target.name) / entry.name);
            ASSERT_TRUE(bytes);
            target.run(AsBytes(*bytes));
        }
    }
}

} // namespace
