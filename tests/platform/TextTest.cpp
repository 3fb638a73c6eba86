/*
 * Checks the platform helpers for text, numbers, paths, bytes and hashes against literal expected
 * values. The tests share no state, so they can run in any order. Malformed input sits beside good
 * input, since the helpers must refuse or replace it without losing what follows.
 */
#include "platform/Text.h"
#include "platform/Bytes.h"
#include "platform/Crypto.h"
#include "platform/Number.h"
#include "platform/Path.h"

#include <gmock/gmock.h>

namespace platform {
namespace {

using namespace std::string_literals;

TEST(Text, EveryEncodingAgreesWithTheCompilers) {
    EXPECT_EQ(ToWide("aé点𠮷"), L"aé点𠮷");
    EXPECT_EQ(ToUtf8(L"aé点𠮷"), "aé点𠮷");
    EXPECT_EQ(ToUtf16(L"aé点𠮷"), u"aé点𠮷");
    EXPECT_EQ(ToWide(u"aé点𠮷"), L"aé点𠮷");
    // U+20BB7 less 0x10000 is 0x10BB7, which splits into D842 and DFB7, each stored low byte
    // first; the s suffix keeps the embedded zero byte.
    EXPECT_EQ(ToUtf16LeBytes(L"a𠮷"), "a\0\x42\xD8\xB7\xDF"s);
    EXPECT_EQ(FromUtf16LeBytes("a\0\x42\xD8\xB7\xDF!"s), L"a𠮷");
    EXPECT_EQ(CutUtf8("a点b", 3), "a");
}

TEST(Text, WhatIsNoCharacterIsReplacedAndSwallowsNothing) {
    for (const char* bad : {"\x80", "\xE7\x82", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_EQ(ToWide(bad + "x"s), L"\uFFFDx");
    EXPECT_EQ(ToUtf8(std::u16string{0xD800, u'x'}), "\uFFFDx");
}

TEST(Number, WholeAndLeading) {
    EXPECT_EQ(ParseNumber<double>(" +1.5e3 "), 1500.0);
    EXPECT_EQ(ParseLeadingNumber<int>("3~0"), 3);
    for (const char* bad : {"", "1,5", "+-1", "99999999999"})
        EXPECT_FALSE(ParseNumber<int>(bad)) << bad;
}

TEST(Path, NamesFromOutside) {
    EXPECT_TRUE(IsPlainName(L"点群 1.poc"));
    for (const std::string& bad : {""s, "."s, ".."s, "a/b"s, "a\\b"s, "C:x"s, "a\nb"s, "a\0b"s})
        EXPECT_FALSE(IsPlainName(bad)) << bad;

    EXPECT_TRUE(StaysInsideFolder("a\\..\\b/c"));
    for (const char* bad : {"", "..", "a\\..\\..\\b", "\\etc", "C:\\x"})
        EXPECT_FALSE(StaysInsideFolder(bad)) << bad;
    EXPECT_EQ(AbsolutePath("..\\c/", "/a/b/").string(), "/a/c");
}

TEST(Bytes, AReaderFailsForGoodAndNeverAllocatesForAForgedCount) {
    ByteReader reader(std::string_view("12345678"));
    // 2^61 doubles are 2^64 bytes, which wraps to 0 in 64 bits, so a bare product would seem to
    // fit the 8 bytes held.
    EXPECT_TRUE(reader.ReadArray<double>(std::uint64_t{1} << 61).empty());

    reader = ByteReader(std::string_view("\x01\x02\x03\x04\x05"));
    EXPECT_EQ(reader.Read<std::uint16_t>(), 0x0201);
    EXPECT_EQ(reader.ReadBigEndian<std::uint16_t>(), 0x0304);
    EXPECT_EQ(reader.Read<std::uint16_t>(), 0);
    // One byte is still unread, but the failed two-byte read before it sticks, so this gives 0 and
    // not 5.
    EXPECT_EQ(reader.Read<std::uint8_t>(), 0);
    EXPECT_FALSE(reader.Ok());
}

TEST(Crypto, PublishedVectors) {
    EXPECT_EQ(ToHex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(EncodeBase64("fooba"), "Zm9vYmE=\r\n");
    // 48 bytes fill a line of 64 characters, and the 49th gives AA== on a line of its own.
    EXPECT_EQ(EncodeBase64(std::string(49, '\0')), std::string(64, 'A') + "\r\nAA==\r\n");
    EXPECT_EQ(DecodeBase64("Zm9v\r\nYmE="), "fooba");
    for (const char* bad : {"Zm9v-mE=", "Zm9vY", "Zg==Zg=="})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
    EXPECT_THAT(RandomUuid(),
                testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

} // namespace
} // namespace platform
