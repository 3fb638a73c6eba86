/*
 * Tests OvuIniFile on text in memory and through its Update of files on disk, together with the
 * OrvaneBaseEnv calls that read and write single values. The in-memory tests fix which line a
 * lookup finds and which bytes an edit may touch; a long random run then compares edits with
 * OnePassEdit, a plain second implementation. The file tests make operations fail, exceed the size
 * cap and run threads against each other, and check that a settings file is never left half
 * changed or robbed of its other keys.
 */
#include "ovbase/foundation/OvuIniFile.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iostream>
#include <random>
#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;

std::string Repeat(std::string_view text, std::size_t count) {
    std::string result;
    while (count-- > 0)
        result += text;
    return result;
}

TEST(IniFile, FindsTheFirstValueOfAKey) {
    // Section and key ignore case, and one matching pair of quotes is removed. An entry with an
    // empty value is passed over in favour of a later one, which is why the third case gives y. A
    // key must start its line, and a section name must fill its brackets exactly. Lengths count
    // characters, not bytes: a line of 1293 three-byte characters is still accepted, one of 1294
    // letters hides what follows it, and a value is cut to 1023.
    const std::pair<std::string, std::string> cases[] = {
        {"[general]\r\nKEY = 'a b' \r\n", "a b"},
        {"\xEF\xBB\xBF  [General] remark\nKey==x", "x"},
        {"[General]\nKey x\nKeyName=x\n Key=x\n;Key=x\nKey=\nKey=y\nKey=z", "y"},
        {"Key=x\n[ General ]\nKey=x\n[GeneralX]\nKey=x\n[General\nKey=x", ""},
        {"[General]\nA=1\n[Other]\nKey=x\n[General]\nKey=y", "y"},
        {"[General]\nKey='", "'"},
        {"[General]\nKey='a\"", "'a\""},
        {"[General]\n" + Repeat("点", 1293) + "\r\nKey=x", "x"},
        {"[General]\n" + Repeat("x", 1294) + "\nKey=x", ""},
        {"[General]\nKey=" + Repeat("点", 1100), Repeat("点", 1023)},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(OvuIniFile(text).GetText("General", "Key"), value) << text;
}

TEST(IniFile, EditsLeaveOtherLinesAlone) {
    OvuIniFile ini("; top\r\n[A]\r\nx = 1\r\nkept\r\n\r\n[Gone]\r\ny=2\r\n[B]\r\nz=\r\nz=3\r\n[gone]\r\n[C]\r\nlast=4");
    EXPECT_TRUE(ini.SetInt("a", "x", -5));
    EXPECT_TRUE(ini.SetText("A", "new", "1e+20"));
    // Both z entries have to be emptied. If only the first were, a lookup would skip it and still
    // find the 3.
    EXPECT_TRUE(ini.SetText("B", "z", ""));
    EXPECT_TRUE(ini.SetText("D", "k", "v"));
    ini.RemoveSection("GONE");
    // The new key goes after the last line of its section that is not blank, so the blank line
    // before the next section stays where it was. The last line had no line end and gets one
    // before [D] is added, in the \r\n style of the text.
    EXPECT_EQ(ini.Text(),
              "; top\r\n[A]\r\nx=-5\r\nkept\r\nnew=1e+20\r\n\r\n[B]\r\nz=\r\nz=\r\n[C]\r\nlast=4\r\n[D]\r\nk=v\r\n");
}

TEST(IniFile, SectionsRemovedTogetherGoAsEachWouldAlone) {
    const std::vector<std::string> names = {"Gone", "b", "Num"};
    // The texts hold headings that are easily confused: text after the bracket, a bracket never
    // closed, a name that only begins like another, and sections that occur twice.
    for (const std::string text : {
             "\xEF\xBB\xBF[A]\nx=1\n[gone]\ny=2\n  [B] \nz=3\n\t[a]\n[GONE]\n",
             "[Gone]x\ny=1\n[Gone\nz=2\n[Number]\n[num]\n[Num]]\nw=3\n; [Gone]\n[Kept]\n",
             "key=1\r\n[Num]\r\nn=2\r\n[B]",
             "",
         }) {
        OvuIniFile one(text);
        for (const std::string& name : names)
            one.RemoveSection(name);
        OvuIniFile together(text);
        together.RemoveSections(names);
        EXPECT_EQ(together.Text(), one.Text()) << text;
    }
}

TEST(IniFile, WhatIsWrittenCanNeitherForgeNorHideKeys) {
    OvuIniFile ini;
    // Each line break within a value becomes a space, with \r\n counting as one. Otherwise the
    // value would add a Parent entry ahead of the real one.
    EXPECT_TRUE(ini.SetText("S", "Comment", "a\r\nParent=666\r[T]\nb"));
    // The value has to be shortened when written, since a line too long for the reader would hide
    // the Parent entry after it.
    EXPECT_TRUE(ini.SetText("S", "Long", Repeat("点", 5000)));
    EXPECT_TRUE(ini.SetInt("S", "Parent", 3));
    // Names that would end the heading early, break the line or read back as something else are
    // refused, not repaired, and the refused calls add no line.
    for (const auto& [section, key] :
         {std::pair{"S]\n[T", "k"}, {"S]x", "k"}, {"S", "a\nb"}, {"S", "Parent=1"}, {"S", "[T]"}, {"", "k"}, {"S", ""}})
        EXPECT_FALSE(ini.SetText(section, key, "v")) << section << key;

    const OvuIniFile reread(ini.Text());
    EXPECT_EQ(reread.GetText("S", "Comment"), "a Parent=666 [T] b");
    EXPECT_EQ(reread.GetInt("S", "Parent"), 3);
    // The heading and the three entries.
    EXPECT_EQ(std::ranges::distance(reread.Lines()), 4);
}

TEST(IniFile, UpdateIsAllOrNothingWhicheverOperationFails) {
    const std::wstring path = WriteFile(Scratch("a.ini"), "[S]\na=0\n").wstring();
    // The edit itself succeeds, but the callback answers false, and that alone must keep the file
    // from being written.
    EXPECT_FALSE(OvuIniFile::Update(path, [](OvuIniFile& ini) { return !ini.SetInt("S", "a", 9); }));

    // Static, so that the hook can use it without capturing anything.
    static int operationsLeft;
    int failures = 0;
    for (int failing = 0;; ++failing) {
        operationsLeft = failing;
        // Lets as many operations pass as the counter says, then fails exactly one. With failing
        // at 2, the first two succeed, the third fails, and later ones succeed again because the
        // counter is negative by then.
        platform::SetFileChangeHook([] { return operationsLeft-- != 0; });
        const bool updated = OvuIniFile::Update(
            path, [](OvuIniFile& ini) { return ini.SetInt("S", "a", 1) && ini.SetInt("S", "b", 2); });
        // The answer must agree with the disk: true means both keys are there, false means neither
        // is. A file with only a=1 would be a half-made update.
        EXPECT_EQ(Contents(path), updated ? "[S]\na=1\nb=2\n" : "[S]\na=0\n") << failing;
        failures += !updated;
        // The counter did not run out, so the update made no more operations than were allowed and
        // each of them has had its turn to fail.
        if (operationsLeft >= 0)
            break;
        platform::SetFileChangeHook(nullptr);
        WriteFile(path, "[S]\na=0\n");
    }
    EXPECT_GT(failures, 0);
}

TEST(IniFile, AFileThatCannotBeReadIsNeitherRewrittenNorMadeAfresh) {
    constexpr std::string_view kSettings = "[View]\nA=1\nB=2\n[Units]\nLength=mm\n";
    const std::wstring path = WriteFile(Scratch("settings/View.ini"), kSettings).wstring();
    for (const int error : {EIO, EACCES, ESTALE, ENAMETOOLONG}) {
        SCOPED_TRACE(error);
        const LogCapture log;
        {
            // Makes one look at the file fail with this error. Were that taken for a missing file,
            // the update would start from empty text and write back C alone, losing A, B and the
            // units.
            const FailingLooks failing("View.ini", error, 1);
            EXPECT_FALSE(OrvaneBaseEnv::WriteConfig(L"View", L"C", 3, path.c_str()));
            EXPECT_EQ(failing.Failed(), 1);
        }
        EXPECT_EQ(Contents(path), kSettings);
        EXPECT_TRUE(log.Contains(platform::ToUtf8(path))) << testing::PrintToString(log.Messages());
        EXPECT_TRUE(log.Contains(platform::ErrorText(error)));
    }
    // Once the file can be read, the same write keeps what was there.
    EXPECT_TRUE(OrvaneBaseEnv::WriteConfig(L"View", L"C", 3, path.c_str()));
    EXPECT_EQ(Contents(path), "[View]\nA=1\nB=2\nC=3\n[Units]\nLength=mm\n");
    // Only a file that the system says is not there is made anew.
    const std::wstring absent = Scratch("settings/Absent.ini").wstring();
    EXPECT_TRUE(OvuIniFile::Update(absent, [](OvuIniFile& ini) { return ini.SetInt("S", "a", 1); }));
    EXPECT_EQ(Contents(absent), "[S]\na=1\n");
}

TEST(IniFile, ASettingsFileIsReadAtItsCapInLittleMoreThanItsBytesAndRefusedPastIt) {
    // Blank lines are the cheapest a file can hold: a string for each cost 32 times the file.
    constexpr std::size_t kCap = OvuIniFile::kMaxSettingsFileBytes;
    const std::string entry = "[View]\nZoom=2.5\n";
    // Fills the file to exactly the cap, with the only entry at its very end, so that a reader
    // that gives up early does not find it.
    std::string text(kCap - entry.size(), '\n');
    text += entry;
    const std::wstring small = WriteFile(Scratch("settings/Small.ini"), entry).wstring();
    double zoom = 0;
    // What is allocated once, on first use, is thus not charged to the measured read.
    ASSERT_TRUE(OrvaneBaseEnv::ReadConfig(L"View", L"Zoom", zoom, small.c_str())); // Warms up.
    const std::wstring path = WriteFile(Scratch("settings/Big.ini"), text).wstring();
    const Cost cost = CostOf([&] {
        zoom = 0;
        EXPECT_TRUE(OrvaneBaseEnv::ReadConfig(L"View", L"Zoom", zoom, path.c_str()));
    });
    EXPECT_EQ(zoom, 2.5);
    std::cout << "settings at its cap of " << kCap << " bytes: " << cost.Describe(kCap) << "\n";
    ExpectPeakBelow(cost, 3 * kCap);
    // An edit keeps the file's lines as they are.
    EXPECT_TRUE(OrvaneBaseEnv::WriteConfig(L"View", L"Zoom", 3.0, path.c_str()));
    EXPECT_EQ(Contents(path), text.substr(0, text.size() - entry.size()) + "[View]\nZoom=3\n");

    // One byte more than the cap.
    WriteFile(path, "\n" + text);
    const LogCapture log;
    EXPECT_FALSE(OrvaneBaseEnv::ReadConfig(L"View", L"Zoom", zoom, path.c_str()));
    EXPECT_TRUE(log.Contains("Big.ini") && log.Contains("larger than"));
}

/// An edit as one pass over every line of the text would make it, for texts without a byte-order mark.
class OnePassEdit {
public:
    // Walks the lines once. Each matching entry in any section of that name is replaced, keeping
    // its own line end. If there was none, the entry goes in after the section's last line that is
    // not blank: adding y=2 to "[A]\nx=1\n\n[B]\n" inserts at offset 8, before the blank line.
    static std::string Set(const std::string& text, std::string_view section, std::string_view key,
                           std::string_view entry) {
        bool inside = false;
        bool replaced = false;
        std::size_t sectionEnd = 0;
        // The text before this offset is already in edited, or was replaced there.
        std::size_t copied = 0;
        std::string edited;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t newline = text.find('\n', start);
            const std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
            const std::string_view line = std::string_view(text).substr(start, next - start);
            if (IsSectionLine(line))
                inside = StartsWith(Skip(line), "[" + std::string(section) + "]");
            // The heading counts as well, so an empty section still sets sectionEnd to more than
            // zero.
            if (inside && !Skip(line).empty()) {
                sectionEnd = next;
                if (IsEntry(line, key)) {
                    edited.append(text, copied, start - copied).append(entry);
                    // Stops before the line end, which is then copied along with the text that
                    // follows.
                    copied = start + line.substr(0, line.find_last_not_of("\r\n") + 1).size();
                    replaced = true;
                }
            }
            start = next;
        }
        if (replaced)
            return edited.append(text, copied);
        std::string result = text;
        // Zero means that no heading matched, so a new section is started at the end of the text.
        if (sectionEnd == 0) {
            Insert(result, result.size(), "[" + std::string(section) + "]");
            sectionEnd = result.size();
        }
        Insert(result, sectionEnd, entry);
        return result;
    }

private:
    // For a line of blanks the search finds nothing, and the minimum turns that into an empty view
    // instead of an offset out of range.
    static std::string_view Skip(std::string_view line) {
        return line.substr(std::min(line.find_first_not_of(" \t\n\v\f\r"), line.size()));
    }
    static bool StartsWith(std::string_view text, std::string_view start) {
        return platform::EqualsIgnoreCase(text.substr(0, start.size()), start);
    }
    static bool IsSectionLine(std::string_view line) { return Skip(line).starts_with('['); }
    // The key has to start the line, but blanks may stand before the equals sign. For the key Key,
    // the line KeyName=x fails because Name follows.
    static bool IsEntry(std::string_view line, std::string_view key) {
        return StartsWith(line, key) && !IsSectionLine(line) && Skip(line.substr(key.size())).starts_with('=');
    }
    // Takes the style of line end from the first line of the text, or \n if there is none. Where
    // the text before the offset lacks a line end, one is put in first: adding x=1 to "[A]" gives
    // "[A]\nx=1\n".
    static void Insert(std::string& text, std::size_t offset, std::string_view line) {
        const std::size_t newline = text.find('\n');
        const std::string lineEnd =
            newline != std::string::npos && newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
        std::string inserted = std::string(line) + lineEnd;
        if (offset > 0 && text[offset - 1] != '\n')
            inserted.insert(0, lineEnd);
        text.insert(offset, inserted);
    }
};

TEST(IniFile, EditsAfterEditsWriteTheBytesOfOnePassOverTheText) {
    const std::string tooLong = Repeat("x", 1300);
    const std::vector<std::string> texts = {
        "",
        "[A]",
        "[A]\r\nx=1",
        "; top\r\n[A]\r\nx = 1\r\nkept\r\n\r\n[B]\r\nz=\r\nz=3\r\n[a]\r\nX=2\r\n  \r\n[C]\r\nlast=4",
        "\xEF\xBB\xBF[A]junk\nx=1\n[A\nx=2\n  [ B]\n[b]\nk=1\n\t[a]\nx=3\n   ",
        "x=0\n" + tooLong + "\n[A]\nx=1\n[" + tooLong + "]\nk=2\n[B]\nKey=" + tooLong + "\n[A]\n\n\n",
        "[A]\rx=1\r[B]\r\n",
        "no line end at all",
    };
    const std::vector<std::string> sections = {"A", "a", "B", "b ", "New", "C", "S t", "[A"};
    const std::vector<std::string> keys = {"x", "X", "k", "Key", "z", "new", "last"};
    const std::vector<std::string> values = {"", "1", "v v ", "a\r\nb", tooLong, Repeat("点", 700)};
    std::mt19937 random(47);
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        OvuIniFile ini(text);
        const std::string_view mark = text.starts_with("\xEF\xBB\xBF") ? "\xEF\xBB\xBF" : "";
        // OnePassEdit knows nothing of a byte-order mark, so the mark is kept apart and put back
        // for the comparison.
        std::string expected = text.substr(mark.size());
        for (int step = 0; step < 300; ++step) {
            const std::string section = pick(sections);
            const std::string key = pick(keys);
            if (random() % 25 == 0) {
                ini.RemoveSection(section);
                // OnePassEdit cannot remove sections, so the expected text is taken over from the
                // result here and the comparison of edits goes on from there.
                expected = ini.Text().substr(mark.size());
            } else {
                const std::string value = pick(values);
                ASSERT_TRUE(ini.SetText(section, key, value));
                // Writes the entry into an empty file to learn its final form, with line breaks
                // replaced and long values cut. The second line is the entry, and its closing \n
                // is dropped. OnePassEdit thus only has to place the bytes, not to repeat those
                // rules.
                OvuIniFile alone;
                alone.SetText(section, key, value);
                const std::string written(*std::next(alone.Lines().begin()));
                expected = OnePassEdit::Set(expected, section, key, written.substr(0, written.size() - 1));
            }
            ASSERT_EQ(ini.Text(), std::string(mark) + expected) << step << " " << section << " " << key;
            const std::string lookup = pick(sections);
            const std::string lookupKey = pick(keys);
            // An object that has been through many edits must find the same as one built afresh
            // from its text.
            ASSERT_EQ(ini.FindText(lookup, lookupKey), OvuIniFile(ini.Text()).FindText(lookup, lookupKey)) << step;
        }
    }
}

TEST(IniFile, ThreadsDoNotLoseEachOthersEdits) {
    const std::wstring path = Scratch("new/folder/a.ini").wstring();
    const auto count = [&] {
        for (int i = 0; i < 5; ++i)
            OvuIniFile::Update(
                path, [](OvuIniFile& ini) { return ini.SetInt("S", "n", ini.GetInt("S", "n").value_or(0) + 1); });
    };
    { const std::jthread threads[] = {std::jthread(count), std::jthread(count), std::jthread(count)}; }
    EXPECT_EQ(Contents(path), "[S]\nn=15\n");
}

} // namespace
} // namespace ovbase
