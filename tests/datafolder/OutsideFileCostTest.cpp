#include "DataFolderFixture.h"
#include "RevisionFixture.h"
#include "ovbase/datafolder/OvuProjectInfoInternal.h"
#include "platform/Text.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <iostream>

// Files of a project folder that other users write: each is read within a cap that fits what it holds, in memory a
// small multiple of its size, and one past its cap is refused with a log entry.
namespace ovbase {
namespace {

using testing_support::Contents;
using testing_support::CostOf;
using testing_support::ExpectPeakBelow;
using testing_support::LogCapture;
using Kind = OvuDataFolder::FolderClassifyType;

/// The text followed by as many line feeds as make `bytes` in all: the cheapest lines a file can hold.
std::string PaddedTo(std::string text, std::size_t bytes) {
    text.resize(bytes, '\n');
    return text;
}

void Report(const char* kind, std::uint64_t bytes, const testing_support::Cost& cost) {
    std::cout << kind << " at its cap of " << bytes << " bytes: " << cost.Describe(bytes) << "\n";
}

class OutsideFiles : public RevisionFixture {};

TEST_F(OutsideFiles, RevisionInformationIsReadAtItsCapAndRefusedPastIt) {
    ASSERT_EQ(manager.SaveProjectRevision(L"first", controller), 1);
    const std::wstring info = RevisionFolder(1) + L"/RevInfo.dat";
    const std::string written = Contents(info);
    std::vector<OvuProjectRevision> revisions;
    ASSERT_TRUE(OvuProjectRevisionManagerBase::GetProjectRevisionList(project, revisions)); // Warms up.

    constexpr std::size_t kCap = 256 << 10;
    Write(info, PaddedTo(written, kCap));
    const auto cost =
        CostOf([&] { ASSERT_TRUE(OvuProjectRevisionManagerBase::GetProjectRevisionList(project, revisions)); });
    ASSERT_EQ(revisions.size(), 1u);
    EXPECT_EQ(revisions[0].GetRevisionCommentW(), L"first");
    Report("revision information", kCap, cost);
    ExpectPeakBelow(cost, 8 * kCap); // A string for each line took 32 times the file.

    Write(info, PaddedTo(written, kCap + 1));
    const LogCapture log;
    EXPECT_FALSE(OvuProjectRevisionManagerBase::GetProjectRevisionList(project, revisions));
    EXPECT_TRUE(log.Contains("RevInfo.dat") && log.Contains(platform::ErrorText(EFBIG)));
}

TEST_F(OutsideFiles, TheProjectInfoFileIsHeldToItsSizeAndItsNodes) {
    const std::wstring file = project + L"/Revision/ProjectInfo.xml";
    const std::string uuid = "0f6c3a4e-51b2-4c1d-9a7e-2b8f00c0ffee";
    const std::string head = "<orvane_project_info><env><project_uuid>" + uuid + "</project_uuid></env>";
    const auto withPadding = [&](std::size_t bytes) {
        // Blank text between the elements, as a printer lays them out; a node or two however long.
        const std::string tail = "</orvane_project_info>";
        return head + std::string(bytes - head.size() - tail.size(), ' ') + tail;
    };
    const auto withElements = [&](int elements) {
        std::string text = head;
        for (int i = 0; i < elements; ++i)
            text += "<a/>";
        return text + "</orvane_project_info>";
    };
    constexpr std::size_t kCap = 64 << 10;
    constexpr int kMaxNodes = 10'000;
    const struct {
        const char* what;
        std::string text;
        bool read;
    } cases[] = {
        {"at the size cap", withPadding(kCap), true},
        {"past the size cap", withPadding(kCap + 1), false},
        // The root, env, the UUID's element and its text, and the elements added: all nodes.
        {"at the node bound", withElements(kMaxNodes - 4), true},
        {"past the node bound", withElements(kMaxNodes - 3), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(file, c.text);
        const LogCapture log;
        const auto cost = CostOf([&] {
            const OvuProjectInfoInternal info(project);
            EXPECT_EQ(info.GetProjectUUID(), c.read ? platform::ToWide(uuid) : L"");
        });
        EXPECT_EQ(log.Contains("ProjectInfo.xml"), !c.read);
        if (c.read)
            Report(c.what, c.text.size(), cost);
        // What was not read is not rewritten with a new identity either.
        EXPECT_EQ(Contents(file), c.text);
    }
}

class OutsideSymbols : public DataFolderFixture {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ChangeSession(project)); }

    const std::wstring symbols = project + L"/Symbol";
    const std::wstring list = symbols + L"/NoteSymbol.ini";
};

TEST_F(OutsideSymbols, ASymbolListIsReadAtItsCapAndRefusedPastIt) {
    Write(symbols + L"/pin.png");
    constexpr std::size_t kCap = 4 << 20;
    // Lines that name images which are not there cost a look each and register nothing; those that name a file
    // outside the folder are left out with one entry for all.
    std::string text = "pin.png,Pin\r\n";
    for (int i = 0; text.size() < kCap - 64; ++i)
        text += i % 2 ? fmt::format("gone{}.png,Gone\r\n", i) : fmt::format("../up{}.png,Up\r\n", i);
    Write(list, PaddedTo(text, kCap));
    const LogCapture log;
    const auto cost = CostOf([&] { EXPECT_TRUE(folder.IsExistSymbolNameW(L"Pin")); });
    Report("symbol list", kCap, cost);
    ExpectPeakBelow(cost, 4 * kCap); // Its wide copy and a string for each line took 14 times the file.
    const std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(
        std::ranges::count_if(messages, [](const std::string& m) { return m.find("leaves out") != std::string::npos; }),
        1);
    EXPECT_EQ(folder.GetAllSymbolNameW(), std::vector<std::wstring>{L"Pin"});

    Write(list, PaddedTo(text, kCap + 1));
    ASSERT_TRUE(folder.ClearSession() && folder.ChangeSession(project));
    const LogCapture past;
    EXPECT_FALSE(folder.IsExistSymbolNameW(L"Pin"));
    EXPECT_TRUE(past.Contains("NoteSymbol.ini") && past.Contains(platform::ErrorText(EFBIG)));
    // A list that was not read is not begun afresh by an addition either.
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, L"new", Write(elsewhere + L"/new.png"), L"new.png", L"1\nNew"));
    EXPECT_EQ(Contents(list).size(), kCap + 1);
}

TEST_F(OutsideSymbols, OnlyTheFormOfInformationThatIsReadIsTakenIn) {
    const std::wstring source = Write(elsewhere + L"/flag.png");
    const LogCapture log;
    EXPECT_FALSE(folder.AddReferenceFile(Kind::Symbol, L"later", source, L"flag.png", L"2\nFlag"));
    EXPECT_TRUE(log.Contains("form 2"));
    EXPECT_FALSE(folder.ExistReferenceFile(Kind::Symbol, L"later"));

    ASSERT_TRUE(folder.AddReferenceFile(Kind::Symbol, L"known", source, L"flag.png", L"1\r\nFlag"));
    std::wstring path, info;
    ASSERT_TRUE(folder.GetReferenceFileInfo(Kind::Symbol, L"known", path, info));
    EXPECT_EQ(info, L"1\nFlag");
}

} // namespace
} // namespace ovbase
