/*
 * Gives each test a folder of its own and lets tests provoke file errors and wait for other
 * threads. A listener makes the folder before a test, points the environment at it, and removes it
 * afterwards; Scratch resolves paths against it. The failure classes put their settings in a
 * global record and then install a hook that reads it, so two living objects of one such class
 * would share the record. Their destructors remove the hook.
 */
#include "support/basic/Sandbox.h"

#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Process.h"
#include "platform/UserFolders.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testing_support {
namespace {

using platform::SystemPath;

/// Set for the programs that a test starts, death tests among them, so that they work in the same folder.
constexpr const char* kScratchVariable = "OVBASE_TEST_SCRATCH";

// Taken during static initialisation, so that TestData resolves a relative root the same way after
// a test has changed the working folder.
const SystemPath g_startFolder = platform::WorkingFolder();
// Empty until the first test starts, unless InstallSandbox takes it over from the parent process.
SystemPath g_scratch;

class SandboxListener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        const std::optional<SystemPath> scratch = platform::MakeUniqueFolder(m_systemTemporary, "ovbase-test-");
        if (!scratch)
            throw std::runtime_error("cannot make a folder in " + m_systemTemporary.string());
        g_scratch = *scratch;
        setenv(kScratchVariable, g_scratch.c_str(), 1);
        for (const auto& [variable, name] :
             {std::pair{"TMPDIR", ".tmp"}, {"APPDATA", ".settings"}, {"HOME", ".home"}}) {
            platform::MakeFolder(g_scratch / name);
            setenv(variable, (g_scratch / name).c_str(), 1);
        }
    }

    void OnTestEnd(const testing::TestInfo&) override {
        // The hooks go first, so that one left behind by the test affects neither the removal of
        // its folder nor the next test.
        platform::SetFileChangeHook(nullptr);
        platform::SetOpenFileHook(nullptr);
        platform::SetTickSource(nullptr);
        platform::RemoveTree(g_scratch);
    }

    // Read once, before OnTestStart changes TMPDIR, so that no test's folder is made inside the
    // removed folder of an earlier test.
    const SystemPath m_systemTemporary = platform::SystemTemporaryFolder();
};

} // namespace

// A program started by a test finds the variable set and works in its parent's folder. It gets no
// listener, so it neither replaces that folder nor removes it. Otherwise GoogleTest takes
// ownership of the listener.
void InstallSandbox() {
    if (const auto inherited = platform::EnvironmentVariable(kScratchVariable))
        g_scratch = *inherited;
    else
        testing::UnitTest::GetInstance()->listeners().Append(new SandboxListener);
}

SystemPath Scratch(const SystemPath& relativePath) {
    return relativePath.empty() ? g_scratch : g_scratch / relativePath;
}

SystemPath WriteFile(const SystemPath& path, std::string_view bytes) {
    platform::MakeFolders(path.Folder());
    platform::File file(path, platform::File::Mode::Create);
    if (!file || !file.Append(bytes))
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

// The marker stands in for a file that cannot be read, so a comparison fails with a telling text
// and is not mistaken for an empty file.
std::string Contents(const SystemPath& path) {
    return platform::ReadIfReadable(path).value_or("<unreadable>");
}

// Gives an empty path when the data is not there, which lets the caller tell absence from a usable
// path.
SystemPath TestData(const SystemPath& relativePath) {
    // By default the recordings lie beside the checkout, wherever the test program runs.
    const SystemPath root =
        platform::EnvironmentVariable("OVBASE_TEST_DATA").value_or(OVBASE_SOURCE_FOLDER "/../shared/data");
    const SystemPath path = platform::AbsolutePath(root / relativePath, g_startFolder);
    return platform::FoundThere(path) ? path : SystemPath();
}

namespace {

// Capabilities belong to each thread, so these change the calling thread's alone.
bool GetCapabilities(__user_cap_data_struct (&data)[2]) {
    // Version 3 of the interface passes 64 capability bits as two 32-bit halves, hence the array
    // of two. Process id 0 means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool SetCapabilities(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capset, &header, data) == 0;
}

// Both bits are below 32, so they lie in data[0]. They let a thread, typically root's, pass over
// file permissions.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

} // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
    __user_cap_data_struct data[2]{};
    if (!GetCapabilities(data))
        throw std::runtime_error("cannot read the thread's capabilities");
    m_effective = data[0].effective;
    // Only the effective set loses the bits. The permitted set keeps them, which is what allows
    // the destructor to raise them again.
    data[0].effective &= ~kOverrides;
    if (!SetCapabilities(data))
        throw std::runtime_error("cannot drop the thread's permission override");
}

// Must run on the thread that ran the constructor, since capset changes the calling thread alone.
WithoutPermissionOverride::~WithoutPermissionOverride() {
    __user_cap_data_struct data[2]{};
    if (GetCapabilities(data)) {
        data[0].effective = m_effective;
        SetCapabilities(data);
    }
}

// The condition is tested before the clock, so one that already holds succeeds whatever the
// time-out. It is polled about every 2 ms on the calling thread.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds timeOut) {
    const auto deadline = std::chrono::steady_clock::now() + timeOut;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

namespace {

// What FailLook reads on each look. `remaining` counts the failures still to give, and a negative
// value means no limit. The counters are atomic because looks may come from several threads.
struct LookFailure {
    std::string fragment;
    int error = 0;
    std::atomic<int> remaining{0};
    std::atomic<int> failed{0};
};
LookFailure g_lookFailure;

// Returns 0 to let a look go ahead, or the error to fail it with. With `remaining` at 2, the first
// two matching looks fail and count it down to 0, and the third goes ahead; paths without the
// fragment do not count.
int FailLook(const char* path) {
    if (std::string_view(path).find(g_lookFailure.fragment) == std::string_view::npos)
        return 0;
    if (g_lookFailure.remaining.load() == 0)
        return 0;
    if (g_lookFailure.remaining.load() > 0)
        --g_lookFailure.remaining;
    ++g_lookFailure.failed;
    return g_lookFailure.error;
}

} // namespace

FailingLooks::FailingLooks(std::string fragment, int error, int times) {
    g_lookFailure.fragment = std::move(fragment);
    g_lookFailure.error = error;
    g_lookFailure.remaining = times;
    g_lookFailure.failed = 0;
    // Installed last, so that the hook never sees a half-filled record.
    platform::SetFileLookHook(FailLook);
}

FailingLooks::~FailingLooks() {
    platform::SetFileLookHook(nullptr);
}

int FailingLooks::Failed() const {
    return g_lookFailure.failed;
}

namespace {

struct FileCallFailure {
    platform::OpenFileCall call = platform::OpenFileCall::Status;
    int fault = 0;
    std::atomic<int> left{0};
};
FileCallFailure g_fileCallFailure;

// Fails one call only, the nth of the chosen kind. With `left` at 3, two calls pass and leave 1,
// the third brings it to 0 and gets the fault, and later ones pass at the first test.
int FailFileCall(platform::OpenFileCall call) {
    if (call != g_fileCallFailure.call || g_fileCallFailure.left.load() <= 0)
        return 0;
    return --g_fileCallFailure.left == 0 ? g_fileCallFailure.fault : 0;
}

} // namespace

FailingFileCall::FailingFileCall(platform::OpenFileCall call, int fault, int nth) {
    g_fileCallFailure.call = call;
    g_fileCallFailure.fault = fault;
    g_fileCallFailure.left = nth;
    platform::SetOpenFileHook(FailFileCall);
}

FailingFileCall::~FailingFileCall() {
    platform::SetOpenFileHook(nullptr);
}

// Lets a test make sure that the fault was really met, since code that makes fewer than n such
// calls would pass without it.
bool FailingFileCall::Reached() const {
    return g_fileCallFailure.left.load() <= 0;
}

} // namespace testing_support
