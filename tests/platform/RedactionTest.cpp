#include "platform/Redaction.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cctype>

namespace platform {
namespace {

std::string Lowered(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A password that the library was given stays out of every text, however a client spells it: raw, percent-encoded
// with either case of hex digits, with its letters in another case, or as a password that is a URL itself. Each
// password tried starts with "Kw" and ends with "Zq", so that a part of one shows as well as the whole.
TEST(Redaction, AGivenPasswordIsLeftOutHoweverItIsSpelt) {
    RememberUrlPassword("svn://alice:Kw3x=y://zZq7@127.0.0.1:1/repo");
    RememberUrlPassword("svn://bob:Kw4svn://v:pw@h/rZq8@[::1]:3690/repo");
    RememberUrlPassword("https://carol:Kw5%27s%20it%2FZq9@tiles.example/");
    for (const std::string text : {
             "svn: E170013: Unable to connect to a repository at URL 'svn://alice:Kw3x=y://zZq7@127.0.0.1:1/repo'",
             "svn: E170013: Unable to connect to a repository at URL 'svn://alice:Kw3x%3Dy%3A%2F%2FzZq7@127.0.0.1:1'",
             "the folder svn://alice:KW3X%3dY://ZZQ7@127.0.0.1:1/repo/p/box cannot be updated",
             "svn: E170013: Unable to connect to a repository at URL 'svn://bob:Kw4svn://v:pw@h/rZq8@[::1]:3690'",
             "Kw4svn%3A%2F%2Fv%3Apw%40h%2FrZq8",
             "a map tile cannot be downloaded: https://carol:Kw5's it/Zq9@tiles.example/3/4/5.png",
             "a map tile cannot be downloaded: https://carol:Kw5%27s%20it%2fZq9@tiles.example/3/4/5.png",
         }) {
        const std::string redacted = Lowered(Redacted(text));
        EXPECT_EQ(redacted.find("kw"), std::string::npos) << text << "\n" << redacted;
        EXPECT_EQ(redacted.find("zq"), std::string::npos) << text << "\n" << redacted;
    }
}

// A password of one letter is left out wherever that letter stands, in either case or encoded: the log reads worse,
// but shows nothing of the password.
TEST(Redaction, APasswordOfOneLetterIsLeftOutWhereverItStands) {
    RememberUrlPassword("https://u:Q@tiles.example/");
    EXPECT_EQ(Redacted("Quick query %51 %71"), "***uick ***uery *** ***");
}

// However many passwords the library was given before, a new one stays out of the log, also one that holds what reads
// as the start of another URL and so cannot be told by its URL's form.
TEST(Redaction, APasswordGivenAfterManyOthersIsLeftOutToo) {
    for (int i = 0; i < 600; ++i)
        RememberUrlPassword("svn://u:earlier" + std::to_string(i) + "@127.0.0.1:1/repo");
    for (const std::string core : {" b://", "=y://", ",b://", "(b://", ";b://"}) {
        const std::string url = "svn://u:Kw6" + core + "Zq1@127.0.0.1:1/repo";
        RememberUrlPassword(url);
        const std::string redacted =
            Lowered(Redacted("svn: E170013: Unable to connect to a repository at URL '" + url + "'"));
        EXPECT_EQ(redacted.find("kw6"), std::string::npos) << redacted;
        EXPECT_EQ(redacted.find("zq1"), std::string::npos) << redacted;
    }
}

// A URL that the library was not given, such as a server's redirect, has its password guessed from its form.
TEST(Redaction, ThePasswordOfAUrlFromElsewhereIsLeftOut) {
    EXPECT_EQ(Redacted("redirected to \"https://eve:T0p@s3cret@other.example:8443/x\" and (svn://m:n@host/r)"),
              "redirected to \"https://eve:***@other.example:8443/x\" and (svn://m:***@host/r)");
    EXPECT_EQ(Redacted("the element url@5 of svn://host/r@5"), "the element url@5 of svn://host/r@5");
}

// The user information that a URL is handed in with comes out of it whole, whatever its password holds, and a URL
// without one, also one whose path holds an "@", is left as it is.
TEST(Redaction, AUrlsUserInformationIsTakenOutOfIt) {
    struct Case {
        const char* url;
        const char* without;
        const char* user;
        std::optional<std::string> password;
    };
    const Case cases[] = {
        {"svn://alice:s3cret@127.0.0.1:3690/repo", "svn://127.0.0.1:3690/repo", "alice", "s3cret"},
        {"svn://alice@host/repo", "svn://host/repo", "alice", std::nullopt},
        {"svn://u1:at@home@[::1]:3690/r", "svn://[::1]:3690/r", "u1", "at@home"},
        {"svn://u1:sl/ash?x#y@host:1/repo", "svn://host:1/repo", "u1", "sl/ash?x#y"},
        {"https://bob%40work:it%27s%20me@h.example/p", "https://h.example/p", "bob@work", "it's me"},
        {"svn://:only@host/r", "svn://host/r", "", "only"},
        {"svn://host:3690/repo/a@b/c", "svn://host:3690/repo/a@b/c", "", std::nullopt},
        {"svn://[::1]:3690/repo", "svn://[::1]:3690/repo", "", std::nullopt},
        {"file:///srv/repo", "file:///srv/repo", "", std::nullopt},
        {"no URL at all", "no URL at all", "", std::nullopt},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url);
        const UrlLogin login = SplitUrlLogin(test.url);
        EXPECT_EQ(login.url, test.without);
        EXPECT_EQ(login.user, test.user);
        EXPECT_EQ(login.password, test.password);
    }
}

} // namespace
} // namespace platform
