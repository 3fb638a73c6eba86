#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iostream>

namespace testing_support {

/// Runs `body` in a newly started copy of the test program, for state that a process sets only once. The copy runs the
/// test from its top, in the same scratch folder, and ends normally; expectations that fail there fail the test.
inline void RunInChildProcess(const std::function<void()>& body) {
    const auto runAndExit = [&] {
        body();
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        for (int i = 0; i < result.total_part_count(); ++i)
            std::cerr << result.GetTestPartResult(i);
        std::exit(result.Failed() ? EXIT_FAILURE : EXIT_SUCCESS);
    };
    EXPECT_EXIT(runAndExit(), testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace testing_support
