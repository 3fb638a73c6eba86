#pragma once

#include "platform/File.h"
#include "platform/Path.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

// Every test runs in a new folder of its own, which also holds its temporary folder (TMPDIR) and its settings
// (APPDATA, HOME). The folder is removed when the test ends.
namespace testing_support {

/// For main().
void InstallSandbox();

/// A path in the test's folder; the folder itself by default.
platform::SystemPath Scratch(const platform::SystemPath& relativePath = {});

/// Writes a file, making its folders, and returns its path. Throws on failure.
platform::SystemPath WriteFile(const platform::SystemPath& path, std::string_view bytes);

/// The bytes of a file, or "<unreadable>".
std::string Contents(const platform::SystemPath& path);

/// A real recording under OVBASE_TEST_DATA (default shared/data beside the checkout); empty when it is not there.
platform::SystemPath TestData(const platform::SystemPath& relativePath);

/// While it lives, the calling thread loses what lets root read and write past a file's permissions, so that a file
/// of mode 0 is as unreadable to it as to any other user. For other users it changes nothing.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    ~WithoutPermissionOverride();

private:
    unsigned m_effective = 0;
};

/// While it lives, every look at the file system (a look-up, a listing, an opening for reading) at a path that
/// contains `fragment` fails with `error`, as a network share or a damaged disk can fail it; `times` limits how many
/// such looks fail (-1: all). Looks at other paths go through. One at a time.
class FailingLooks {
public:
    FailingLooks(std::string fragment, int error, int times = -1);
    FailingLooks(const FailingLooks&) = delete;
    FailingLooks& operator=(const FailingLooks&) = delete;
    ~FailingLooks();

    /// How many looks have failed so far.
    int Failed() const;
};

/// While it lives, the `nth` call of kind `call` (counted from 1, over every file) gets `fault`: an error number, with
/// which it fails and does nothing, platform::kShortRead or platform::kReadAtEnd for a read, or
/// platform::kDoneButFailed for a write, a rename or an unlink that takes effect and answers EIO. Other calls go
/// through. One at a time.
class FailingFileCall {
public:
    FailingFileCall(platform::OpenFileCall call, int fault, int nth);
    FailingFileCall(const FailingFileCall&) = delete;
    FailingFileCall& operator=(const FailingFileCall&) = delete;
    ~FailingFileCall();

    /// Whether that call came.
    bool Reached() const;
};

/// Polls until `condition` holds; false when it still does not after the time-out.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds timeOut = std::chrono::seconds(60));

} // namespace testing_support

/// Declares `variable` as the path of a real recording, or skips the test when it is not there.
#define REQUIRE_TEST_DATA(variable, relativePath)                                                                      \
    const platform::SystemPath variable = testing_support::TestData(relativePath);                                     \
    if (variable.empty())                                                                                              \
    GTEST_SKIP() << "set OVBASE_TEST_DATA to the folder of real recordings"
