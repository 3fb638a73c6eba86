/*
 * Writes and reads settings through OrvaneBaseEnv and compares the resulting ini files byte by
 * byte in a scratch folder. Tests that change the locale, the environment or the names of the host
 * do so inside RunInChildProcess, because these settings hold for a whole process. Where such a
 * test checks a file, the parent often reads it after the child has ended.
 */
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "platform/File.h"
#include "platform/Process.h"
#include "support/ChildProcess.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <sstream>

namespace ovbase {
namespace {

using namespace testing_support;
using Env = OrvaneBaseEnv;

// The C library and C++ streams keep separate locales, so both are switched. LOCPATH has to be set
// first, because setlocale looks for de_DE there.
void UseCommaLocale() {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet and deletes it with its last user.
    std::locale::global(std::locale(std::locale::classic(), new Comma));
    setenv("LOCPATH", LOCALE_FOLDER, 1);
    // A failed ASSERT leaves this function only; the calling test goes on.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE"), nullptr);
}

/// One and a half, from the C library and from a stream.
std::string PrintedNumbers() {
    std::ostringstream text;
    // to_string gives 1.500000 with the separator of the C locale, cut here to three characters,
    // while the new stream takes the global C++ locale. A difference between the two halves shows
    // which one was missed.
    text << std::to_string(1.5).substr(0, 3) << ' ' << 1.5;
    return text.str();
}

// Together these names lead to the file .settings/Maker/Viewer/Viewer.ini in the scratch folder.
void NameTheHost() {
    Env::SetCompanyName(L"Maker");
    Env::SetApplicationName(L"Viewer");
    Env::SetApplicationConfigFileName(L"Viewer.ini");
}

template <class T>
void ExpectRoundTrip(const wchar_t* key, T value) {
    // Starts from zero, so a read that stores nothing shows up with the values used here, none of
    // which is zero.
    T read{};
    EXPECT_TRUE(Env::WriteUserConfig(L"S", key, value));
    EXPECT_TRUE(Env::ReadUserConfig(L"S", key, read));
    EXPECT_EQ(read, value) << key;
}

TEST(Settings, SurviveALocaleWithADecimalComma) {
    RunInChildProcess([] {
        UseCommaLocale();
        NameTheHost();
        ExpectRoundTrip(L"double", -1234.5);
        ExpectRoundTrip(L"float", 0.1f);
        ExpectRoundTrip(L"bool", true);
        ExpectRoundTrip(L"int", INT_MIN);
        ExpectRoundTrip(L"long", 7L);
        ExpectRoundTrip(L"unsigned", ULLONG_MAX);
        // The value needs more than 32 bits, so it is refused, and `long=7` from the call above
        // stays in the file.
        EXPECT_FALSE(Env::WriteUserConfig(L"S", L"long", 1L << 40));

        EXPECT_TRUE(Env::WriteUserConfig(L"S", L"名前", L",5"));
        wchar_t text[Env::ConfigValueLengthMax] = {};
        EXPECT_TRUE(Env::ReadUserConfig(L"S", L"名前", text));
        EXPECT_STREQ(text, L",5");
        double half = 0;
        // Numbers are written with a period, but under this locale a leading comma is also read as
        // the decimal sign: `,5` gives 0.5. Without the locale the same text is no number, as
        // NumbersAreReadFromTheStartOfAValue shows.
        EXPECT_TRUE(Env::ReadUserConfig(L"S", L"名前", half));
        EXPECT_EQ(half, 0.5);
    });
    EXPECT_EQ(Contents(Scratch(".settings/Maker/Viewer/Viewer.ini")),
              "[S]\ndouble=-1234.5\nfloat=0.100000001490116\nbool=true\nint=-2147483648\nlong=7\n"
              "unsigned=18446744073709551615\n名前=,5\n");
}

TEST(Settings, LocaleGuardSwitchesToAPeriodAndBack) {
    RunInChildProcess([] {
        UseCommaLocale();
        {
            const Env::SetDecimalPointToPeriodAndAutoRestore outer;
            { const Env::SetDecimalPointToPeriodAndAutoRestore inner; }
            EXPECT_EQ(PrintedNumbers(), "1.5 1.5");
            // Other parts of the locale, such as the format of dates, keep their setting under the
            // guard.
            EXPECT_STREQ(std::setlocale(LC_TIME, nullptr), "de_DE");
        }
        EXPECT_EQ(PrintedNumbers(), "1,5 1,5");
    });
}

TEST(Settings, LocaleGuardsThatOverlapRestoreOnlyWhenTheLastEnds) {
    RunInChildProcess([] {
        UseCommaLocale();
        using Guard = Env::SetDecimalPointToPeriodAndAutoRestore;
        // An optional lets a guard end at a chosen moment, which nested blocks can't do out of
        // order.
        std::optional<Guard> first(std::in_place);
        std::optional<Guard> second(std::in_place);
        first.reset();
        EXPECT_EQ(PrintedNumbers(), "1.5 1.5") << "the second guard still needs the period";
        // A copy counts as a guard of its own: it keeps the period after the guard it was made
        // from has ended.
        std::optional<Guard> copy(*second);
        second.reset();
        EXPECT_EQ(PrintedNumbers(), "1.5 1.5");
        copy.reset();
        EXPECT_EQ(PrintedNumbers(), "1,5 1,5");
    });
}

TEST(Settings, NumbersAreReadFromTheStartOfAValue) {
    // An empty optional means that the read must fail. Reading stops at the first character that
    // doesn't fit, so `+1.5e3` is 1 as an integer and 1500 as a real number. Values that are too
    // large end at INT_MAX or HUGE_VAL.
    const struct {
        const wchar_t* text;
        std::optional<int> integer;
        std::optional<double> real;
    } cases[] = {
        {L"12abc", 12, 12},
        {L"+1.5e3", 1, 1500},
        {L".5", {}, 0.5},
        {L",5", {}, {}},
        {L"-", 0, {}},
        {L".", {}, {}},
        {L"-.e5", 0, {}},
        {L"1e999", 1, HUGE_VAL},
        {L"YES", 1, {}},
        {L"off", 0, {}},
        {L"abc", {}, {}},
        {L"", {}, {}},
        {L"99999999999", INT_MAX, 99999999999.0},
    };
    const std::wstring file = Scratch("a.ini").wstring();
    for (const auto& [text, expectedInteger, expectedReal] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_TRUE(Env::WriteConfig(L"S", L"k", text, file.c_str()));
        // No case expects -1, so a variable that was left alone is noticed. A failed read of a
        // number has to store 0.
        int integer = -1;
        double real = -1;
        EXPECT_EQ(Env::ReadConfig(L"S", L"k", integer, file.c_str()), expectedInteger.has_value());
        EXPECT_EQ(Env::ReadConfig(L"S", L"k", real, file.c_str()), expectedReal.has_value());
        EXPECT_EQ(integer, expectedInteger.value_or(0));
        EXPECT_EQ(real, expectedReal.value_or(0));
    }
}

TEST(Settings, TextReadFailsOnlyWithoutAFileOrAName) {
    const std::wstring file = WriteFile(Scratch("a.ini"), "[S]\n").wstring();
    std::wstring value = L"before";
    EXPECT_FALSE(Env::ReadConfig(L"S", L"k", value, nullptr));
    EXPECT_FALSE(Env::ReadConfig(L"S", L"k", value, (file + L"x").c_str()));
    EXPECT_FALSE(Env::ReadConfig(L"", L"k", value, file.c_str()));
    EXPECT_EQ(value, L"before");
    // A key that is missing from an existing file is no failure: the read succeeds and empties the
    // text. The failures above leave it as it was.
    EXPECT_TRUE(Env::ReadConfig(L"S", L"k", value, file.c_str()));
    EXPECT_EQ(value, L"");
}

TEST(Settings, FailedWriteIsReportedAndKeepsTheFile) {
    const platform::SystemPath file = WriteFile(Scratch("a.ini"), "[S]\nk=1\n");
    // A null key has to fail before anything in the file changes.
    EXPECT_FALSE(Env::WriteConfig(L"S", nullptr, 2, file.wstring().c_str()));
    std::filesystem::permissions(file.string(), std::filesystem::perms::owner_read);
    EXPECT_FALSE(Env::WriteConfig(L"S", L"k", 2, file.wstring().c_str()));
    EXPECT_EQ(Contents(file), "[S]\nk=1\n");
}

/// Longer than any fixed buffer of a path.
const std::string kLongFolder = std::string(200, 'm') + "/" + std::string(200, 'e');

TEST(Settings, UserFolderMovesOnlyWhenAskedTo) {
    RunInChildProcess([] {
        Env::SetCompanyName(L"Maker");
        // An empty name is ignored, so Maker stays; a null application name selects the program's
        // own, here foundation-tests.
        Env::SetCompanyName(L"");
        Env::SetApplicationName(nullptr);
        EXPECT_FALSE(Env::IsSetUserConfigPath());
        // No user file is known until the name of the config file is set, even if that name is
        // null.
        EXPECT_FALSE(Env::WriteUserConfig(L"S", L"k", 0));
        Env::SetApplicationConfigFileName(nullptr);
        EXPECT_TRUE(Env::IsSetUserConfigPath());

        Env::SetApplicationName(L"Viewer");
        unsetenv("APPDATA");
        // Each of the two folder names has 200 characters, below the usual limit of 255 for one
        // name, while the path grows beyond 400.
        setenv("USERPROFILE", Scratch(kLongFolder).c_str(), 1);
        // The new name and environment don't move the folder yet: k=1 still goes to the first
        // file. The next call moves it and ignores its argument, so k=2 lands below USERPROFILE,
        // as APPDATA is unset.
        EXPECT_TRUE(Env::WriteUserConfig(L"S", L"k", 1));
        EXPECT_TRUE(Env::SetUserConfigPath(L"/ignored"));
        EXPECT_TRUE(Env::WriteUserConfig(L"S", L"k", 2, L"other.ini"));
    });
    EXPECT_EQ(Contents(Scratch(".settings/Maker/foundation-tests/foundation-tests.ini")), "[S]\nk=1\n");
    EXPECT_EQ(Contents(Scratch(kLongFolder) / "Application Data/Maker/Viewer/other.ini"), "[S]\nk=2\n");
}

TEST(Settings, AbsentOrEmptyUserValueFallsBackToTheProgramsFile) {
    RunInChildProcess([] {
        NameTheHost();
        // This file lies beside the program and not in the scratch folder, so the process id keeps
        // runs at the same time apart.
        const std::wstring name = L"test-" + std::to_wstring(platform::CurrentProcessId()) + L".ini";
        const auto shipped =
            WriteFile(platform::ExecutablePath().value().Folder() / "Config" / name, "[S]\nempty=1\nown=2\nword=3\n");
        WriteFile(Scratch(".settings/Maker/Viewer") / name, "[S]\nempty=\nown=20\nword=yes\n");
        const auto read = [&](const wchar_t* key, bool fallBack) {
            // Stays -1 if nothing is stored, which is how the checks below recognise a read
            // without a value.
            int value = -1;
            Env::ReadUserConfig(L"S", key, value, name.c_str(), fallBack);
            return value;
        };
        EXPECT_EQ(read(L"empty", false), -1);
        EXPECT_EQ(read(L"empty", true), 1);
        EXPECT_EQ(read(L"own", true), 20);
        EXPECT_EQ(read(L"word", true), -1);
        // The file is outside the scratch folder, so the test has to remove it itself.
        platform::RemoveFile(shipped);
        platform::RemoveEmptyFolder(shipped.Folder());
    });
}

TEST(Settings, ChoiceAboutUpdateChecksIsKeptPerUser) {
    // Holds only as long as the scratch folder has no stored choice yet.
    EXPECT_EQ(Env::GetAutoUpdateCheckEnableState(), Env::AutoUpdateCheck_NotDecided);
    Env::SetAutoUpdateCheckEnableState(Env::AutoUpdateCheck_Enabled);
    EXPECT_EQ(Env::GetAutoUpdateCheckEnableState(), Env::AutoUpdateCheck_Enabled);
    EXPECT_EQ(Contents(Scratch(".settings/STELLMARK/Registry.ini")),
              "[Software\\STELLMARK\\Orvane\\UpdateNoticeSetting]\nEnableAutoUpdateCheck=2\n");
}

} // namespace
} // namespace ovbase
