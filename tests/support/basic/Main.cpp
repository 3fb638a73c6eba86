#include "support/basic/Sandbox.h"

#include "platform/GlContext.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

// The sanitizers ask for these at start-up.
extern "C" const char* __asan_default_options() {
    // Without intercept_tls_get_addr=0, LeakSanitizer's check at exit sometimes crashes ("Tracer caught signal 11")
    // while it scans the thread-local storage that it tracks for libraries loaded at run time, such as the OpenGL
    // driver.
    return "detect_stack_use_after_return=0:max_allocation_size_mb=4096:intercept_tls_get_addr=0";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
extern "C" const char* __tsan_default_options() {
    // Mesa, LLVM, Qt and the OpenMP runtime are not instrumented, so their own synchronisation cannot be seen.
    return "ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0";
}

namespace {

// Keeps the OpenGL drivers that are loaded now in memory for good. Closing the display would unload them, and what
// they still hold would then be reported as leaks from unknown code.
void PinLoadedGlDrivers() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
                static_cast<std::vector<std::string>*>(found)->emplace_back(info->dlpi_name);
            return 0;
        },
        &drivers);
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

int main(int argc, char** argv) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleMock(&argc, argv);

    // Each test has a new home folder; without this, Mesa would fill a shader cache in every one.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // Mesa's software rasteriser keeps one thread for each processor alive until its display closes; a few threads
    // draw these small views as fast. Set before the first context; an explicit setting is kept.
    setenv("LP_NUM_THREADS", "4", 0);

    testing_support::InstallSandbox();
    const int result = RUN_ALL_TESTS();
    // The driver's threads would otherwise still run during LeakSanitizer's check at exit, which now and then
    // crashes while it stops them; closing the display ends them.
    PinLoadedGlDrivers();
    platform::CloseOffscreenGlDisplay();
    return result;
}
