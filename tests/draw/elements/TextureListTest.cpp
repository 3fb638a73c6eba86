/*
 * Exercises the texture list without a manager: taking image files into its Simple and Detail
 * folders, reading and writing the binary index, the ring queue of load requests, and decoding on
 * the calling thread or the loader thread. IndexBytes builds index files byte by byte, so the
 * expected layout does not come from the code under test. The fixture gives every test a new list
 * on a scratch folder, and Entries() reads back which slots are filled. Injected failures, such as
 * failing looks or a refusing change hook, check that failed registrations and saves leave files
 * and slots as they were.
 */
#include "ovbase/draw/elements/OvvTextureList.h"

#include "ovbase/draw/elements/OvvTextureListRequestQueue.h"
#include "ovbase/draw/elements/OvvTextureListTextureInfo.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Image.h"
#include "platform/Text.h"
#include "support/LogCapture.h"
#include "support/basic/NoRoomForThreads.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace ovbase {
namespace {

using namespace testing_support;
using enum OvvTextureList::TextureQuality;

/// The bytes of an index file, field by field.
struct IndexBytes {
    // Starts with the version, the number of slots and the number of records, four bytes each; the
    // records follow. Number(1).Number(4).Number(0) is a whole index of 12 bytes with four empty
    // slots.
    std::string bytes;

    // Appends the four bytes as they lie in memory, in the host's byte order. Returning the object
    // lets a file be written as one chain of fields.
    IndexBytes& Number(std::uint32_t value) {
        bytes.append(reinterpret_cast<const char*>(&value), 4);
        return *this;
    }
    /// The name's length with its zero, the UTF-16 name and the zero.
    IndexBytes& Name(std::u16string_view name) {
        // Counted in UTF-16 units, not bytes: "0.png" gives 6 and is followed by 12 bytes.
        Number(static_cast<std::uint32_t>(name.size() + 1));
        // Puts the low byte first whatever the host's order, unlike Number().
        for (const char16_t unit : name)
            bytes.append({static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)});
        bytes.append(2, '\0');
        return *this;
    }
    // With a five-letter name a record takes 4 + 4 + 12 + 4 = 24 bytes. Flags of 1 give the entry
    // a simple image.
    IndexBytes& Record(std::uint32_t index, std::u16string_view name, std::uint32_t flags) {
        return Number(index).Name(name).Number(flags);
    }
};

class TextureListTest : public testing::Test {
protected:
    std::wstring Folder() const { return Scratch("textures").wstring(); }
    // The content is just the letters "png". That is enough for registration, which takes a file
    // without decoding it.
    std::wstring Image(const char* name) const { return WriteFile(Scratch(name), "png").wstring(); }

    /// The indices that hold an entry; asking for any other is logged.
    std::vector<std::uint64_t> Entries() const {
        std::vector<std::uint64_t> entries;
        for (std::uint64_t i = 0; i < m_list.GetNextTextureID(); ++i) {
            // A new capture for each index keeps the message about one empty slot from counting
            // against the next.
            const LogCapture log;
            m_list.GetLastUseDetailTextureDrawNumber(i);
            if (log.Messages().empty())
                entries.push_back(i);
        }
        return entries;
    }

    // Its manager is null. The constructor also makes the Simple and Detail folders, into which
    // several tests write directly.
    OvvTextureList m_list{nullptr, 0, Folder()};
};

TEST_F(TextureListTest, ALoaderThatCannotStartIsLoggedAndNotThrownIntoTheHost) {
    // The shortage of threads would hit the whole process, so it is made in a child. The
    // "threadsafe" style starts the test binary afresh for that child instead of only forking it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves through _Exit, without running destructors. Its code is 0 when no loader
    // runs and exactly one message was logged; an exception that escaped would end it in another
    // way and fail the test.
    EXPECT_EXIT(
        {
            if (!LeaveNoRoomForAThread())
                std::_Exit(0); // nothing to show under a sanitizer
            const LogCapture log;
            m_list.BeginOpenImageThread();
            std::_Exit(m_list.IsRunningOpenImageThread() || log.Messages().size() != 1 ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(TextureListTest, RegistersImagesUnderFreeNames) {
    EXPECT_TRUE(platform::FoundFolder(Folder() + L"/Simple"));
    EXPECT_TRUE(platform::FoundFolder(Folder() + L"/Detail"));
    // A value the list would not give here, so it shows that a failed registration leaves the
    // output untouched.
    std::uint64_t index = 99;
    {
        const LogCapture log;
        EXPECT_FALSE(m_list.RegisterTextureImageFile(L"", Scratch("none.png").wstring(), false, index));
        EXPECT_EQ(log.Messages().size(), 1U);
    }
    EXPECT_EQ(index, 99U);

    // Takes the name 0.png in Detail only. One name serves both folders, so the simple image
    // becomes 0_1.png as well, although Simple/0.png is free.
    WriteFile(Scratch("textures/Detail/0.png"), "left by someone");
    const std::wstring simple = Image("a.png");
    const std::wstring detail = Image("b.png");
    ASSERT_TRUE(m_list.RegisterTextureImageFile(simple, detail, true, index));
    EXPECT_EQ(index, 0U);
    EXPECT_EQ(m_list.GetTextureImagePath(0, TEXTURE_QUALITY_SIMPLE), Folder() + L"/Simple/0_1.png");
    EXPECT_EQ(Contents(m_list.GetTextureImagePath(0, TEXTURE_QUALITY_DETAIL)), "png");
    // Registered with the move flag set, so the source is gone. The next registration copies, and
    // c.png stays.
    EXPECT_FALSE(platform::FoundThere(simple));

    ASSERT_TRUE(m_list.RegisterTextureImageFile(L"", Image("c.png"), false, index));
    EXPECT_EQ(index, 1U);
    EXPECT_TRUE(platform::FoundThere(Scratch("c.png")));
    EXPECT_TRUE(m_list.GetTextureImagePath(1, TEXTURE_QUALITY_SIMPLE).empty());
    // Captured from here on: asking for slot 2, which does not exist, and for a GL name without a
    // manager together give the two messages.
    const LogCapture log;
    EXPECT_TRUE(m_list.GetTextureImagePath(2, TEXTURE_QUALITY_SIMPLE).empty());
    EXPECT_EQ(m_list.GetGLTextureName(0, TEXTURE_QUALITY_SIMPLE), 0U);
    EXPECT_EQ(log.Messages().size(), 2U);
}

// Loads hand-written bytes and saves them to the same bytes, which holds reading and writing to
// the layout and not merely to each other.
TEST_F(TextureListTest, IndexFileMatchesHandWrittenBytes) {
    const std::string expected =
        IndexBytes().Number(1).Number(4).Number(2).Record(1, u"1.png", 3).Record(3, u"壁_2.png", 1).bytes;
    const std::wstring path = WriteFile(Scratch("in.dat"), expected).wstring();
    ASSERT_TRUE(m_list.LoadTextureImageMappingFile(path));
    EXPECT_EQ(m_list.GetNextTextureID(), 4U);
    WriteFile(Scratch("textures/Simple/壁_2.png"), "png");
    EXPECT_EQ(m_list.GetTextureImagePath(3, TEXTURE_QUALITY_SIMPLE), Folder() + L"/Simple/壁_2.png");

    // The order of the given indices does not matter: {3, 2, 1} is written as records 1 and 3, and
    // the empty slot 2 is left out.
    ASSERT_TRUE(m_list.SaveTextureImageMappingFile(Scratch("out.dat").wstring(), {3, 2, 1}));
    EXPECT_EQ(Contents(Scratch("out.dat")), expected);
    // With no index given the header still says 4 slots, so the numbering survives even when no
    // record does.
    ASSERT_TRUE(m_list.SaveTextureImageMappingFile(Scratch("out.dat").wstring(), {}));
    EXPECT_EQ(Contents(Scratch("out.dat")), IndexBytes().Number(1).Number(4).Number(0).bytes);
    EXPECT_FALSE(m_list.SaveTextureImageMappingFile(Scratch("no/such/folder/out.dat").wstring(), {1}));
}

TEST_F(TextureListTest, FailedSaveKeepsTheOldIndex) {
    std::uint64_t index = 0;
    ASSERT_TRUE(m_list.RegisterTextureImageFile(Image("a.png"), L"", false, index));
    const std::wstring path = Scratch("index.dat").wstring();
    ASSERT_TRUE(m_list.SaveTextureImageMappingFile(path, {0}));
    // The registration that follows adds a second entry, so an index that was overwritten after
    // all would differ from these bytes.
    const std::string saved = Contents(path);
    ASSERT_TRUE(m_list.RegisterTextureImageFile(Image("b.png"), L"", false, index));
    // Makes the file change within the save fail. The check below is an EXPECT, so the hook is
    // taken out again even if that check fails; an ASSERT would leave it in place for later tests.
    platform::SetFileChangeHook([] { return false; });
    EXPECT_FALSE(m_list.SaveTextureImageMappingFile(path, {0, 1}));
    platform::SetFileChangeHook(nullptr);
    EXPECT_EQ(Contents(path), saved);
}

// One list reads the cases in turn, so an expected empty set also shows that the entries of the
// case before are gone. A false result does not mean an empty list: records read whole before the
// damage stay.
TEST_F(TextureListTest, HostileIndexFilesFailWithoutHarm) {
    const IndexBytes header = IndexBytes().Number(1).Number(4);
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
        // In rising order, as Entries() gives them.
        std::vector<std::uint64_t> entries;
    };
    // Damage to the structure gives false; a record with a bad name or index is passed over alone
    // and gives true. With 4 slots, index 4 is already one too high. In "cut short" the header
    // takes 12 bytes and the first record 24, so the second would run from 36 to 60; the cut at 50
    // falls within its name and only entry 0 remains.
    const Case cases[] = {
        {"version 2", IndexBytes().Number(2).Number(4).Number(0).bytes, false, {}},
        {"no header", "\1\0\0", false, {}},
        {"more records than bytes", IndexBytes(header).Number(0xFFFFFFFF).Record(0, u"0.png", 1).bytes, false, {0}},
        {"cut after three of ten records",
         IndexBytes(header).Number(10).Record(0, u"0.png", 1).Record(2, u"2.png", 2).Record(3, u"3.png", 3).bytes +
             "\1\0",
         false,
         {0, 2, 3}},
        {"too many slots", IndexBytes().Number(1).Number(0xFFFFFFFF).Number(0).bytes, false, {}},
        {"name longer than the file",
         IndexBytes(header).Number(1).Number(0).Number(0x7FFFFFFF).Number(0).Number(1).bytes,
         false,
         {}},
        {"cut short",
         IndexBytes(header).Number(2).Record(0, u"0.png", 1).Record(1, u"1.png", 1).bytes.substr(0, 50),
         false,
         {0}},
        {"leaves the folder",
         IndexBytes(header)
             .Number(4)
             .Record(0, u"../x.png", 1)
             .Record(1, u"a/b.png", 1)
             .Record(2, u"2.png", 1)
             .Record(3, u"..\\y.png", 1)
             .bytes,
         true,
         {2}},
        {"twice", IndexBytes(header).Number(2).Record(1, u"first.png", 1).Record(1, u"second.png", 1).bytes, true, {1}},
        {"beyond the slots", IndexBytes(header).Number(1).Record(4, u"4.png", 1).bytes, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = WriteFile(Scratch("hostile.dat"), c.bytes).wstring();
        EXPECT_EQ(m_list.LoadTextureImageMappingFile(path), c.read);
        EXPECT_EQ(Entries(), c.entries);
    }
}

// Both loads return false, so the log alone tells a missing index from one that is there but fails
// to be read.
TEST_F(TextureListTest, AnIndexThatCannotBeReadIsToldFromAMissingOne) {
    const std::wstring path =
        WriteFile(Scratch("index.dat"), IndexBytes().Number(1).Number(2).Number(1).Record(1, u"1.png", 3).bytes)
            .wstring();
    {
        const LogCapture log;
        EXPECT_FALSE(m_list.LoadTextureImageMappingFile(Scratch("none.dat").wstring()));
        EXPECT_FALSE(log.Contains("cannot read the texture index"));
    }
    const LogCapture log;
    // Begins after the file was written. Its bytes are valid, so the failure can only come from
    // this.
    const testing_support::FailingLooks failing("index.dat", EIO);
    EXPECT_FALSE(m_list.LoadTextureImageMappingFile(path));
    EXPECT_TRUE(
        log.Contains("cannot read the texture index " + platform::ToUtf8(path) + ": " + platform::ErrorText(EIO)));
}

TEST_F(TextureListTest, TakingBackEntriesPassesOverEmptySlots) {
    // Slots 0 and 2 are empty.
    const std::wstring path =
        WriteFile(Scratch("in.dat"), IndexBytes().Number(1).Number(3).Number(1).Record(1, u"1.png", 1).bytes).wstring();
    ASSERT_TRUE(m_list.LoadTextureImageMappingFile(path));
    const std::wstring loaded = WriteFile(Scratch("textures/Simple/1.png"), "png").wstring();
    std::uint64_t index = 0;
    // The new image goes behind the last slot, to 3, although 0 and 2 are empty: gaps are not
    // filled.
    ASSERT_TRUE(m_list.RegisterTextureImageFile(Image("a.png"), L"", false, index));
    EXPECT_EQ(index, 3U);
    const std::wstring added = m_list.GetTextureImagePath(index, TEXTURE_QUALITY_SIMPLE);
    ASSERT_FALSE(added.empty());

    // Covers slots 2 and 3. The empty one is passed over, the image added above is deleted, and
    // the next index falls to 2; slot 1 lies below the bound and keeps its file.
    m_list.UnregisterTextureImagesFrom(2);
    EXPECT_EQ(m_list.GetNextTextureID(), 2U);
    EXPECT_FALSE(platform::FoundThere(added));
    EXPECT_EQ(m_list.GetTextureImagePath(1, TEXTURE_QUALITY_SIMPLE), loaded);
    m_list.UnregisterTextureImagesFrom(0);
    EXPECT_EQ(m_list.GetNextTextureID(), 0U);
}

// A look that fails does not prove a name free. Registration has to stop rather than write over
// 0.png, whether it moves or copies, and it must use up neither the source nor a slot.
TEST_F(TextureListTest, AnImageThatCannotBeLookedAtIsNotReplaced) {
    const std::string kept = "another texture";
    const std::wstring taken = WriteFile(Scratch("textures/Simple/0.png"), kept).wstring();
    const std::wstring simple = Image("a.png");
    std::uint64_t index = 99;
    for (const bool move : {true, false}) {
        SCOPED_TRACE(move);
        const testing_support::FailingLooks failing("Simple/0.png", EIO);
        const LogCapture log;
        EXPECT_FALSE(m_list.RegisterTextureImageFile(simple, L"", move, index));
        EXPECT_TRUE(log.Contains(platform::ErrorText(EIO)));
    }
    EXPECT_EQ(Contents(taken), kept);
    EXPECT_TRUE(platform::FoundThere(simple));
    EXPECT_EQ(m_list.GetNextTextureID(), 0U);
    // Looks work again, so the same source is now taken and gets the next name beside the occupied
    // one.
    ASSERT_TRUE(m_list.RegisterTextureImageFile(simple, L"", true, index));
    EXPECT_EQ(m_list.GetTextureImagePath(index, TEXTURE_QUALITY_SIMPLE), Folder() + L"/Simple/0_1.png");
}

TEST_F(TextureListTest, AGivenImageThatCannotBeLookedAtFailsTheRegistration) {
    // Taking the other image alone would report both taken, and a caller that consumes its sources would lose this one.
    const std::wstring simple = Image("simple.png");
    const std::wstring detail = Image("detail.png");
    // In the second round the simple image can be read and only the detail one fails. Both folders
    // being empty afterwards shows that no half of the pair is left behind.
    for (const char* unseen : {"simple.png", "detail.png"}) {
        SCOPED_TRACE(unseen);
        std::uint64_t index = 99;
        const testing_support::FailingLooks failing(unseen, EIO);
        const LogCapture log;
        EXPECT_FALSE(m_list.RegisterTextureImageFile(simple, detail, false, index));
        EXPECT_TRUE(log.Contains(platform::ErrorText(EIO)));
    }
    EXPECT_EQ(m_list.GetNextTextureID(), 0U);
    for (const wchar_t* quality : {L"/Simple", L"/Detail"})
        EXPECT_TRUE(platform::ListWhatCanBeSeen(Folder() + quality).empty());
}

// The queue is built from the number of old requests to keep on abandonment and the size of its
// ring. A size of 2 is raised to 1000.
TEST(TextureRequestQueue, SizesAndAbandonment) {
    using Queue = OvvTextureList::OpenImageRequestRingQueue;
    EXPECT_EQ(Queue(1, 2).GetSize(), 1000U);

    Queue full(1, 16384);
    int requests = 0;
    // One place of the ring stays unused, so 16384 places take 16383 requests before Enqueue()
    // refuses.
    while (full.Enqueue(nullptr))
        ++requests;
    EXPECT_EQ(requests, 16383);

    // Distinct non-null addresses with nothing behind them: they may be stored and compared but
    // not followed.
    std::array<OvvTextureList::TextureInfo*, 103> entries{};
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i] = reinterpret_cast<OvvTextureList::TextureInfo*>(i + 1);
    struct Case {
        std::int64_t keep;
        std::uint64_t left;
    };
    // Of the 100 requests made before the abandonment the newest `keep` stay, and so do the 3 made
    // after it. Keeping 10 leaves 13, the oldest being entries[90]. A number of 20000 is larger
    // than the ring and acts like 1, leaving 4.
    for (const Case& c : {Case{10, 13}, Case{1, 4}, Case{20000, 4}}) {
        Queue queue(c.keep, 16384);
        for (int i = 0; i < 100; ++i)
            queue.Enqueue(entries[i]);
        queue.RequestAbandonBuffer();
        for (int i = 100; i < 103; ++i)
            queue.Enqueue(entries[i]);
        queue.RequestAbandonBuffer(); // a second request before the refresh changes nothing
        queue.Refresh();
        ASSERT_EQ(queue.GetCount(), c.left);
        EXPECT_EQ(queue.Dequeue(), entries[103 - c.left]);
    }
}

TEST_F(TextureListTest, LoaderFitsImagesToTheTextureLimits) {
    // A 2 x 2 image with a palette of two colours, as another tool writes it.
    const std::string palettePng("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x02\0\0\0\x02\x08\x03\0\0\0\x45\x68\xfd\x16"
                                 "\0\0\0\x06PLTE\xff\0\0\0\0\xff\x6c\xa1\xfd\x8e\0\0\0\x0cIDAT\x78\x9c\x63\x60\x60"
                                 "\x04\x42\0\0\x0c\0\x03\x2b\x63\xcb\x50\0\0\0\0IEND\xae\x42\x60\x82",
                                 87);
    // ReadPng() accepts this file, so the palette case below fails because the loader refuses such
    // an image, not because the bytes are damaged.
    ASSERT_TRUE(platform::ReadPng(WriteFile(Scratch("textures/Simple/palette.png"), palettePng)));
    ASSERT_TRUE(platform::WritePng(Scratch("textures/Simple/wide.png"), platform::RgbaImage(1000, 600)));
    ASSERT_TRUE(platform::WritePng(Scratch("textures/Simple/square.png"), platform::RgbaImage(256, 256)));
    WriteFile(Scratch("textures/Simple/text.png"), "not an image");

    // Without a manager the sides must be powers of two of at most 2048 pixels; the aspect ratio may change.
    struct Case {
        const wchar_t* name;
        std::uint64_t bytes; ///< 0: the image cannot be loaded
    };
    // Each side is fitted by itself: 1000 and 600 both become 1024, at four bytes a pixel, while
    // 256 is a power of two and stays.
    for (const Case& c : {Case{L"wide.png", 1024 * 1024 * 4}, Case{L"square.png", 256 * 256 * 4},
                          Case{L"palette.png", 0}, Case{L"text.png", 0}, Case{L"none.png", 0}}) {
        SCOPED_TRACE(platform::SystemPath(c.name).string());
        OvvTextureList::TextureInfo entry(&m_list, 0, c.name, true, false);
        // Called directly and not through a request, so the image is decoded on this thread and
        // the result can be checked at once.
        entry.OpenImageFile(TEXTURE_QUALITY_SIMPLE);
        EXPECT_EQ(entry.IsReadyImageBuffer(TEXTURE_QUALITY_SIMPLE), c.bytes != 0);
        EXPECT_EQ(entry.GetTextureMemorySize(TEXTURE_QUALITY_SIMPLE), c.bytes);
        entry.OpenImageFile(TEXTURE_QUALITY_DETAIL); // the entry has no detail image
        EXPECT_FALSE(entry.IsReadyImageBuffer(TEXTURE_QUALITY_DETAIL));
    }
}

TEST_F(TextureListTest, LoaderSamplesTheEdgesOfSimpleImages) {
    // Four columns, eight rows; the top five rows are transparent.
    platform::RgbaImage image(4, 8);
    const auto paint = [&](int x, int y, std::array<std::uint8_t, 3> rgb) {
        std::memcpy(image.Pixel(x, y), rgb.data(), 3);
        image.Pixel(x, y)[3] = 255;
    };
    for (int x = 0; x < 4; ++x)
        paint(x, 7, {255, 0, 0});
    // Replaces the corner that the loop painted red, so it must come after it. The bottom row is
    // now three red pixels and a blue one: an average would be (0.75, 0, 0.25), yet the expected
    // sample is pure red.
    paint(3, 7, {0, 0, 255});
    // Below the transparent rows the left column is green, green, red and the right one white,
    // white, blue. The expected samples are the colour of the larger part, without the transparent
    // pixels or the corner mixed in.
    paint(0, 5, {0, 255, 0});
    paint(0, 6, {0, 255, 0});
    paint(3, 5, {255, 255, 255});
    paint(3, 6, {255, 255, 255});
    ASSERT_TRUE(platform::WritePng(Scratch("edges.png"), image));
    std::uint64_t index = 0;
    ASSERT_TRUE(m_list.RegisterTextureImageFile(Scratch("edges.png").wstring(), L"", false, index));

    m_list.BeginOpenImageThread();
    m_list.RequestPreLoadImage(index, TEXTURE_QUALITY_DETAIL); // has no detail image: the simple one is loaded
    float color[3] = {};
    // Waits for the loader thread. Once one edge has a colour the image has been sampled, so the
    // others are asked without waiting, and false for the top means that it has no opaque pixel,
    // not that it is still loading.
    ASSERT_TRUE(WaitUntil([&] { return m_list.GetTextureSampleColor(index, OvvTextureList::SAMPLE_BOTTOM, color); }));
    EXPECT_EQ(std::vector(color, color + 3), (std::vector<float>{1, 0, 0}));
    EXPECT_FALSE(m_list.GetTextureSampleColor(index, OvvTextureList::SAMPLE_TOP, color));
    ASSERT_TRUE(m_list.GetTextureSampleColor(index, OvvTextureList::SAMPLE_LEFT, color));
    EXPECT_EQ(std::vector(color, color + 3), (std::vector<float>{0, 1, 0}));
    ASSERT_TRUE(m_list.GetTextureSampleColor(index, OvvTextureList::SAMPLE_RIGHT, color));
    EXPECT_EQ(std::vector(color, color + 3), (std::vector<float>{1, 1, 1}));
    // The thread has ended when this returns, which the next line checks without waiting.
    m_list.QuitOpenImageThread();
    EXPECT_FALSE(m_list.IsRunningOpenImageThread());
}

} // namespace
} // namespace ovbase
