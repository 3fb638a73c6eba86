// The fuzzer's entry points. OVBASE_FUZZ_TARGET names the target; with OVBASE_FUZZ_SEEDS set to a folder, the
// target's seeds are written there first and the program ends. OVBASE_FUZZ_TARGET=list lists the targets.
#include "FuzzTargets.h"

#include "ovbase/foundation/OvxXMLPlatformUtils.h"
#include "platform/File.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

namespace {

const ovbase_fuzz::FuzzTarget* g_target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* name = std::getenv("OVBASE_FUZZ_TARGET");
    if (name && std::string_view(name) == "list") {
        for (const auto& target : ovbase_fuzz::Targets())
            std::printf("%.*s\n", static_cast<int>(target.name.size()), target.name.data());
        std::exit(0);
    }
    g_target = name ? ovbase_fuzz::FindTarget(name) : nullptr;
    if (!g_target) {
        std::fprintf(stderr, "set OVBASE_FUZZ_TARGET to one of the targets (\"list\" lists them)\n");
        std::exit(2);
    }
    ovbase_fuzz::Prepare();
    // As a host does, keep the XML library running, rather than start and stop it for every input.
    static const ovbase::OvxXMLPlatformUtils::UseXML xml;
    if (const char* folder = std::getenv("OVBASE_FUZZ_SEEDS")) {
        platform::MakeFolders(folder);
        int number = 0;
        for (const std::string& seed : g_target->seeds())
            platform::ReplaceFile(platform::SystemPath(folder) / fmt::format("seed-{}", number++), seed);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_target->run({data, size});
    return 0;
}
