#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <cstdlib>

// The sanitizers ask for these at start-up.
extern "C" const char* __asan_default_options() {
    return "detect_stack_use_after_return=0:max_allocation_size_mb=4096";
}
extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}
extern "C" const char* __tsan_default_options() {
    // Mesa, LLVM, Qt and the OpenMP runtime are not instrumented, so their own synchronisation cannot be seen.
    return "ignore_noninstrumented_modules=1:halt_on_error=1:second_deadlock_stack=1:die_after_fork=0";
}

int main(int argc, char** argv) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    testing::InitGoogleMock(&argc, argv);

    // Each test has a new home folder; without this, Mesa would fill a shader cache in every one.
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    // Mesa's software rasteriser keeps one thread for each processor alive until the process ends. With many of them,
    // LeakSanitizer's check at exit sometimes crashes while it stops them all; a few threads draw these small views as
    // fast. Set before the first context; an explicit setting is kept.
    setenv("LP_NUM_THREADS", "4", 0);

    testing_support::InstallSandbox();
    return RUN_ALL_TESTS();
}
