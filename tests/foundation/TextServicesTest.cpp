/*
 * Checks the text helpers of OrvaneBaseEnv, from CSV lines and the string pool to messages, along
 * with its length units, UUIDs and vector functions. Most tests compare tables of inputs with
 * their results. Those that change the pool or the target of messages run inside
 * RunInChildProcess, so that these settings don't reach other tests, and LogCapture shows what was
 * logged while it lived.
 */
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "ovbase/foundation/OvuUserInterface.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/basic/Sandbox.h"

#include <gmock/gmock.h>

#include <sstream>
#include <tuple>

namespace ovbase {
namespace {

using namespace testing_support;
using Env = OrvaneBaseEnv;
using Fields = std::vector<std::wstring>;

TEST(Csv, SplitsAndQuotesFields) {
    // A comma at the end adds an empty field, and a quote in the middle of a field still protects
    // commas: `x"y,z` is one field. A pair of quotes is one empty field, whereas an empty line has
    // none.
    const std::pair<std::wstring, Fields> cases[] = {
        {LR"(a,"b,c","d""e")", {L"a", L"b,c", L"d\"e"}},
        {L"a,b,", {L"a", L"b", L""}},
        {L"x\"y,z", {L"xy,z"}},
        {L"\"\"", {L""}},
        {L"", {}},
    };
    for (const auto& [line, fields] : cases)
        EXPECT_EQ(Env::CsvTextLineW(line).Fields(), fields) << line;

    EXPECT_EQ(Env::CsvTextLineW::ConvertToCsvFileString(L"plain"), L"plain");
    // A carriage return alone already calls for quotes, since it could end the line in a file.
    EXPECT_EQ(Env::CsvTextLineW::ConvertToCsvFileString(L"a\rb"), L"\"a\rb\"");
    EXPECT_EQ(Env::CsvTextLineW::ConvertToCsvFileString(LR"(say "hi")"), LR"("say ""hi""")");
}

TEST(StringPool, PrefersTheLanguageThenTheDefaultOne) {
    RunInChildProcess([] {
        // The byte order mark, a character that needs two UTF-16 units, and a line of 3000
        // semicolons test the reading of the file; the keys behind the long line must still be
        // found.
        const std::wstring pool =
            L"\xFEFF[Dialog]\r\nTitle_ENG=Hello\r\nOk_ENG=OK\r\nOk_JPN = 了解𠮷\r\n" + std::wstring(3000, L';') + LR"(
Blank_JPN=""
Blank_ENG=not blank
Escapes_ENG=' a\nb\\c\td\q\'
Ended_ENG=x\0y
)";
        // Before a pool is set the answer is an empty text and not null.
        EXPECT_STREQ(Env::LoadStringW(L"Dialog", L"Title"), L"");
        const auto path = Scratch(std::string(200, 'd') + "/" + std::string(200, 'e') + "/host.str");
        Env::SetStringPoolFullPath(WriteFile(path, platform::ToUtf16LeBytes(pool)).wstring().c_str());
        EXPECT_STREQ(Env::LoadStringW(L"Dialog", L"Ok"), L"OK");

        EXPECT_TRUE(Env::SetStringPoolLanguage(L"JPN"));
        // A refused language leaves JPN in force, which the Japanese text for Ok shows below.
        EXPECT_FALSE(Env::SetStringPoolLanguage(L"ENGLISHXXX"));
        EXPECT_FALSE(Env::SetStringPoolLanguage(nullptr));
        // Title has no JPN entry and falls back to ENG, but Blank has an empty one, which counts
        // as found. In Escapes the outer quotes go and the leading blank stays, `\q` becomes q,
        // and the backslash before the last quote leaves nothing. `\0` ends the text.
        const std::pair<const wchar_t*, const char*> texts[] = {{L"Ok", "了解𠮷"}, {L"Title", "Hello"},
                                                                {L"Blank", ""},    {L"Escapes", " a\nb\\c\tdq"},
                                                                {L"Ended", "x"},   {L"None", ""}};
        // The section is written in lower case here to show that case doesn't matter.
        for (const auto& [identifier, text] : texts)
            EXPECT_EQ(Env::LoadStringAStr(L"dialog", identifier), text) << identifier;
    });
}

TEST(StringPool, BuildPutsEverySourceBesideTheLibrary) {
    const std::wstring pool =
        platform::FromUtf16LeBytes(Contents(Env::GetOrvaneSDKModuleFolderPath() + L"/OrvaneBase.str"));
    const platform::SystemPath folder = platform::SystemPath(SOURCE_FOLDER) / "resources/strings";
    const auto sources = platform::ListWhatCanBeSeen(folder);
    // Without this check an empty folder would let the loop pass without testing anything.
    ASSERT_FALSE(sources.empty());
    for (const platform::FolderEntry& source : sources)
        EXPECT_THAT(platform::ToUtf8(pool), testing::HasSubstr(Contents(folder / source.name)));
}

TEST(Messages, GoToTheBoxWhenThereIsOneAndElseToTheStream) {
    // Collects what it is shown in one string, so a message that reaches the box by mistake spoils
    // the comparison.
    struct Box : OvuUserInterface {
        void ShowMessageBox(const std::wstring& text, const std::wstring& caption) override {
            shown += caption + L":" + text;
        }
        std::wstring shown;
    };
    RunInChildProcess([] {
        testing::internal::CaptureStdout();
        Env::ShowMessage(L"点群", L"title");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "点群\n");

        std::wostringstream stream;
        Env::SetShowMessageStream(&stream);
        {
            Box box;
            OvuUserInterface::Install(&box);
            Env::ShowMessage(L"boxed", L"title");
            Env::SetShowMessageMode(Env::ShowMessageMode_Stream);
            Env::ShowMessage(L"streamed", L"title");
            // The value 2 matches neither mode used here, and the message must reach neither the
            // box nor the stream.
            Env::SetShowMessageMode(static_cast<Env::ShowMessageMode>(2));
            Env::ShowMessage(L"dropped", L"title");
            EXPECT_EQ(box.shown, L"title:boxed");
        }
        Env::SetShowMessageMode(Env::ShowMessageMode_MessageBox);
        // The box ended with the block above, so even this mode now writes to the stream.
        Env::ShowMessage(L"no box", nullptr);
        // From here on `stream` must receive nothing more.
        Env::SetShowMessageStream(nullptr);
        Env::ShowMessage(L"dropped", nullptr);
        EXPECT_EQ(stream.str(), L"streamed\nno box\n");
    });
}

TEST(DisplayUnit, ConvertsMillimeters) {
    // Unit 7 is unknown: it converts like millimeters, has no name and causes the one log message
    // expected below. It has to come last, because IsUseDisplayUnit is asked after the loop.
    const struct {
        int unit;
        double millimeters;
        const wchar_t* text;
    } cases[] = {{1, 1, L"mm"}, {2, 25.4, L"inch"}, {3, 1000, L"m"}, {4, 304.8, L"feet"}, {7, 1, L""}};
    const LogCapture log;
    for (const auto& [unit, millimeters, text] : cases) {
        Env::SetDisplayUnit(static_cast<Env::DisplayUnit>(unit));
        EXPECT_DOUBLE_EQ(Env::ConvDisplayUnit(millimeters), 1);
        EXPECT_DOUBLE_EQ(Env::ConvInternalLengthUnit(1), millimeters);
        EXPECT_STREQ(Env::GetDisplayUnitString(), text);
    }
    EXPECT_FALSE(Env::IsUseDisplayUnit());
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(Uuid, IsRandomAndInTheUsualForm) {
    const std::wstring uuid = Env::CreateNewUUID();
    EXPECT_THAT(platform::ToUtf8(uuid), testing::MatchesRegex("[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"));
    EXPECT_NE(uuid, Env::CreateNewUUID());
}

TEST(VectorHelpers, CrossProductMayOverwriteAnArgument) {
    double a[3] = {1, 2, 3};
    const double b[3] = {3, 5, 9};
    // The distance of the two points: the differences 2, 3 and 6 give the root of 4 + 9 + 36,
    // which is 7.
    EXPECT_DOUBLE_EQ(Env::BfVecDst(a, b), 7);
    EXPECT_EQ(Env::BfVecDst(nullptr, b), 0);
    // The result goes into `a` itself, so all the components must be computed before one is
    // stored. They are 2*9-3*5 = 3, 3*3-1*9 = 0 and 1*5-2*3 = -1.
    EXPECT_EQ(Env::BfVecPrd(a, b, a), 0);
    EXPECT_THAT(a, testing::ElementsAre(3, 0, -1));
}

TEST(VectorHelpers, CrossProductWithoutAVectorFailsAndLogs) {
    const double a[3] = {1, 2, 3};
    double out[3] = {7, 7, 7};
    for (const auto& [first, second, answer] : {std::tuple<const double*, const double*, double*>(nullptr, a, out),
                                                std::tuple<const double*, const double*, double*>(a, nullptr, out),
                                                std::tuple<const double*, const double*, double*>(a, a, nullptr)}) {
        // A new capture for each round, so that the message of an earlier round can't satisfy this
        // one.
        const testing_support::LogCapture log;
        EXPECT_NE(Env::BfVecPrd(first, second, answer), 0);
        EXPECT_TRUE(log.Contains("cross product"));
    }
    // The two failed calls that were given `out` must not have written to it.
    EXPECT_THAT(out, testing::ElementsAre(7, 7, 7));
}

} // namespace
} // namespace ovbase
