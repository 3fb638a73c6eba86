/*
 * Runs the update check from end to end: a release document goes in from a local HTTP server or a
 * scratch file, and the tests read back the result code, the parsed release, the unpacked pages
 * and the version comparison. Limits of the archive reader and the reminder store are also tested
 * directly, where a whole check would show too little. A dialog is told its subject before it
 * fetches, since the result depends on the application and its current version. Reminders, the
 * language, the time zone and the automatic-check state reach beyond a single dialog, so the tests
 * set what they depend on.
 */
#include "online/UpdateReminder.h"
#include "online/ZipArchive.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/online/OvuUpdateNotice.h"
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/PeakMemory.h"
#include "support/TestZip.h"
#include "support/basic/Sandbox.h"
#include "support/basic/TestHttpServer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

namespace ovbase {
namespace {

using namespace testing_support;
using Dialog = OvuUpdateNoticePrepareDialog;

constexpr const wchar_t* kApp = L"viewer";

// Builds a release document whose defaults distribute 2.0, still allow 1.5 and prohibit 1.0. The
// text also holds things a reader has to pass over: another product with version 9.9, an unknown
// element before the distributed version and a Version without attributes.
struct Document {
    std::string distributed = "2.0";
    std::string available = "1.5";
    std::string prohibited = "1.0";
    std::string archive;
    // Inserted as raw markup just before the closing Product tag, so a value may even close this
    // product and open another.
    std::string extra; ///< More children of the product.
    std::string appId = "viewer";

    // The arguments fill the placeholders in order. The archive is Base64-encoded here, so tests
    // assign plain zip bytes; the other fields go in unescaped.
    std::string Text() const {
        return fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<ProductUpdateInfo>
  <Product target_app_id="other"><DistributeVersion><Version internal_version="9.9"/></DistributeVersion></Product>
  <Product target_app_id="{}">
    <DistributeVersion><Skipped/><Version internal_version="{}" product_version="Two"/></DistributeVersion>
    <AvailableVersion><Version internal_version="{}"/><Version/></AvailableVersion>
    <ProhibitedVersion><Version internal_version="{}"/></ProhibitedVersion>
    <VersionInfoData><Data>{}</Data>
      <ReleaseInfoPath lang="jpn">ja/release.html</ReleaseInfoPath>
      <ReleaseInfoPath>any/release.html</ReleaseInfoPath>
      <VersionInfoPath lang="Eng">en/version.htm</VersionInfoPath>
    </VersionInfoData>
    <DownloadUrl lang="ENG">https://example.invalid/en</DownloadUrl>
    {}
  </Product>
</ProductUpdateInfo>)",
                           appId, distributed, available, prohibited, platform::EncodeBase64(archive), extra);
    }
};

Document ForApp(std::string appId) {
    Document document;
    document.appId = std::move(appId);
    return document;
}

Document Distributing(std::string version) {
    Document document;
    document.distributed = std::move(version);
    return document;
}

// The setting outlives a dialog, and one test below leaves it disabled, so a test that compares
// versions calls this first.
void EnableAutomaticChecks() {
    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Enabled);
}

void SetReminder(const std::wstring& version, bool inForce) {
    // An hour on either side of now is far enough that a slow test cannot turn a valid reminder
    // into an expired one.
    update_reminder::Write(kApp, {version, std::time(nullptr) + (inForce ? 3600 : -3600)});
}

TEST(UpdateNotice, EachResultCodeFromAServerAndFromAFile) {
    // With the default document, 1.2 is neither distributed, available nor prohibited, so it shows
    // the effect of a reminder: one for 2.0 gives RemindedSame, one for 1.9 gives RemindedOther,
    // and an expired one counts as none. Versions 1.5 and 1.0 keep their own codes although a
    // reminder for 2.0 is in force.
    struct Case {
        const char* what;
        std::wstring current;
        const wchar_t* reminderFor; ///< In force when set.
        bool expired;
        Document document;
        Dialog::ResultCode code;
    } cases[] = {
        {"no product", L"2.0", nullptr, false, ForApp("someone"), Dialog::Result_NoProduct},
        {"distributed", L"2.0", nullptr, false, {}, Dialog::Result_Distributed},
        {"available", L"1.5", L"2.0", false, {}, Dialog::Result_Available},
        {"reminded of it", L"1.2", L"2.0", false, {}, Dialog::Result_RemindedSame},
        {"newer", L"1.2", nullptr, false, {}, Dialog::Result_NewerDistributed},
        {"reminder expired", L"1.2", L"2.0", true, {}, Dialog::Result_NewerDistributed},
        {"prohibited", L"1.0", L"2.0", false, {}, Dialog::Result_Prohibited},
        {"reminded of another", L"1.2", L"1.9", false, {}, Dialog::Result_RemindedOther},
    };
    TestHttpServer server;
    for (const Case& c : cases) {
        const std::string text = c.document.Text();
        server.Serve("/info.xml", {200, text, {}, 0});
        const std::wstring file = WriteFile(Scratch(L"info.xml"), text).wstring();
        // The same text is read over HTTP and from disk, and both ways must lead to the same code.
        for (const std::wstring& uri : {platform::ToWide(server.Url("/info.xml")), file}) {
            // The stored reminder outlives the dialog, so a case without one has to delete what an
            // earlier case wrote.
            if (c.reminderFor)
                SetReminder(c.reminderFor, !c.expired);
            else
                update_reminder::Delete(kApp);
            Dialog dialog;
            dialog.SetCheckSubject(kApp, c.current, L"", L"");
            // Reminders are stored by application, so the subject has to be set before this call.
            dialog.LoadReminder();
            EXPECT_TRUE(dialog.FetchReleaseInformation(uri)) << c.what;
            EXPECT_EQ(dialog.GetResultCode(), c.code) << c.what << " from " << platform::ToUtf8(uri);
        }
    }
}

TEST(UpdateNotice, FailuresGiveTheirCodeAndKeepAnEarlierOne) {
    TestHttpServer server;
    server.Serve("/bad.xml", {200, "<ProductUpdateInfo>", {}, 0});
    server.Serve("/good.xml", {200, Document{}.Text(), {}, 0});
    std::string gone;
    {
        // When this server is destroyed, its address stays in gone with nobody to answer. That
        // gives NoInformation, whereas a running server without the page gives ServerError.
        TestHttpServer closed;
        gone = closed.Url("/info.xml");
    }
    const std::wstring badFile = WriteFile(Scratch(L"bad.xml"), "not xml").wstring();

    Dialog dialog;
    dialog.SetCheckSubject(kApp, L"2.0", L"", L"");
    EXPECT_FALSE(dialog.FetchReleaseInformation(platform::ToWide(gone)));
    EXPECT_EQ(dialog.GetResultCode(), Dialog::Result_NoInformation);
    // The same dialog is used again: between two failures the later code replaces the earlier one,
    // unlike the answered dialog below, which keeps its code.
    EXPECT_FALSE(dialog.FetchReleaseInformation(platform::ToWide(server.Url("/missing.xml"))));
    EXPECT_EQ(dialog.GetResultCode(), Dialog::Result_ServerError);

    // A document that arrives but cannot be parsed counts as a server error, even when it was read
    // from a local file.
    for (const std::wstring& uri : {platform::ToWide(server.Url("/bad.xml")), badFile}) {
        Dialog unreadable;
        EXPECT_FALSE(unreadable.FetchReleaseInformation(uri));
        EXPECT_EQ(unreadable.GetResultCode(), Dialog::Result_ServerError);
    }

    // A server error does not undo an answer, nor does a request that cannot be made.
    Dialog answered;
    answered.SetCheckSubject(kApp, L"2.0", L"", L"");
    ASSERT_TRUE(answered.FetchReleaseInformation(platform::ToWide(server.Url("/good.xml"))));
    EXPECT_FALSE(answered.FetchReleaseInformation(platform::ToWide(server.Url("/missing.xml"))));
    EXPECT_FALSE(answered.FetchReleaseInformation(platform::ToWide(gone)));
    EXPECT_EQ(answered.GetResultCode(), Dialog::Result_Distributed);
    // The release data survives the two failed fetches along with the code.
    EXPECT_EQ(answered.GetReleaseInformation().distributedProductVersion, L"Two");
}

TEST(UpdateNotice, ADocumentOfMoreNodesThanAReleaseNeedsIsRefused) {
    // Thousands of versions are read; a server's flood of empty elements is not built in memory.
    const auto listing = [](int versions) {
        Document document;
        document.extra = "<AvailableVersion>";
        for (int i = 0; i < versions; ++i)
            document.extra += "<Version internal_version='0.1'/>";
        document.extra += "</AvailableVersion>";
        return document.Text();
    };
    TestHttpServer server;
    // Each listed version makes two nodes, the element and its attribute. So 40,000 versions give
    // about 80,000 nodes and are read, while 60,000 give about 120,000 and are refused; the limit
    // lies between the two.
    for (const auto& [versions, read] : {std::pair{40000, true}, std::pair{60000, false}}) {
        const std::string text = listing(versions);
        server.Serve("/info.xml", {200, text, {}, 0});
        for (const std::wstring& uri :
             {platform::ToWide(server.Url("/info.xml")), WriteFile(Scratch(L"info.xml"), text).wstring()}) {
            SCOPED_TRACE(platform::ToUtf8(uri));
            const testing_support::LogCapture log;
            Dialog dialog;
            dialog.SetCheckSubject(kApp, L"2.0", L"", L"");
            bool fetched = false;
            // The fetch runs inside the measured call, and its answer is carried out through the
            // captured variable.
            const testing_support::Cost cost =
                testing_support::CostOf([&] { fetched = dialog.FetchReleaseInformation(uri); });
            EXPECT_EQ(fetched, read);
            if (read)
                std::cout << "release information of 80,000 nodes, " << text.size()
                          << " bytes: " << cost.Describe(text.size()) << "\n";
            EXPECT_EQ(dialog.GetResultCode(), read ? Dialog::Result_Distributed : Dialog::Result_ServerError);
            // The extra one is version 1.5 of the base document, so 40,001 are expected; the
            // Version without attributes beside it is not counted. A refused document leaves no
            // partial list behind.
            EXPECT_EQ(dialog.GetReleaseInformation().availableVersions.size(), read ? versions + 1u : 0u);
            // The log entry ties the ServerError to the node limit, since a parse error would give
            // the same code.
            EXPECT_EQ(log.Contains("more nodes"), !read);
        }
    }
}

TEST(UpdateNotice, CheckVersionComparesFieldByField) {
    // The result says how the current version stands to the distributed one. Fields compare as
    // numbers, so 1.10 is newer than 1.9 and 2 is older than 10. A version with fewer fields is
    // older even if the extra field is zero, as 2.0 is against 2.0.0. A field counts by its
    // leading digits: 3a reads as 3, and x as 0.
    struct Case {
        std::wstring current;
        std::string distributed;
        OrvaneBaseEnv::CheckVersionResult result;
    } cases[] = {
        {L"1.10", "1.9", OrvaneBaseEnv::CheckVersion_Newer},  {L"2.0", "2.0.0", OrvaneBaseEnv::CheckVersion_Older},
        {L"2.0.1", "2.0", OrvaneBaseEnv::CheckVersion_Newer}, {L"3a.1", "3.1", OrvaneBaseEnv::CheckVersion_Equal},
        {L"x.1", "0.1", OrvaneBaseEnv::CheckVersion_Equal},   {L"", "1", OrvaneBaseEnv::CheckVersion_Older},
        {L"2", "10", OrvaneBaseEnv::CheckVersion_Older},      {L"1.2", "", OrvaneBaseEnv::CheckVersion_Unknown},
    };
    EnableAutomaticChecks();
    for (const Case& c : cases) {
        // A dialog keeps its first answer, so each case needs a new one to see the rewritten file.
        Dialog dialog;
        dialog.SetReleaseInformationURI(WriteFile(Scratch(L"info.xml"), Distributing(c.distributed).Text()).wstring());
        EXPECT_EQ(dialog.CheckVersionImpl(kApp, c.current, L"", L""), c.result)
            << platform::ToUtf8(c.current) << " against " << c.distributed;
    }

    // An answer is kept: the file may go, the comparison stays.
    TestHttpServer server;
    server.Serve("/info.xml", {200, Document{}.Text(), {}, 0});
    Dialog dialog;
    dialog.SetReleaseInformationURI(platform::ToWide(server.Url("/info.xml")));
    EXPECT_EQ(dialog.CheckVersionImpl(kApp, L"1.2", L"", L""), OrvaneBaseEnv::CheckVersion_Older);
    EXPECT_EQ(dialog.CheckVersionImpl(kApp, L"2.1", L"", L""), OrvaneBaseEnv::CheckVersion_Newer);
    // A single request for two comparisons shows that the second, 2.1 against 2.0, used the
    // information already held.
    EXPECT_EQ(server.Requests("/info.xml"), 1);

    Dialog unreachable;
    unreachable.SetReleaseInformationURI(platform::ToWide(server.Url("/missing.xml")));
    // The missing page that FetchReleaseInformation records as ServerError comes out of a
    // comparison as NoInformation.
    EXPECT_EQ(unreachable.CheckVersionImpl(kApp, L"1", L"", L""), OrvaneBaseEnv::CheckVersion_NoInformation);

    OrvaneBaseEnv::SetAutoUpdateCheckEnableState(OrvaneBaseEnv::AutoUpdateCheck_Disabled);
    // The disabled state is looked at before the kept answer: this dialog already holds the
    // release and gave Older for the same version above.
    EXPECT_EQ(dialog.CheckVersionImpl(kApp, L"1.2", L"", L""), OrvaneBaseEnv::CheckVersion_CheckNotEnabled);
}

// The environment ends once in a process, and takes its work folder with it: in a process of its own.
TEST(UpdateNotice, TheEnvironmentForwardsToItsNotice) {
    RunInChildProcess([&] {
        EnableAutomaticChecks();
        const std::wstring file = WriteFile(Scratch(L"info.xml"), Document{}.Text()).wstring();
        OrvaneBaseEnv& environment = OrvaneBaseEnv::GetInstance();
        environment.Initialize(L"", false);
        environment.SetUpdateNoticeReleaseInformationURI(file);
        EXPECT_EQ(environment.CheckVersion(kApp, L"2.0", L"", L""), OrvaneBaseEnv::CheckVersion_Equal);
        environment.Finalize();
        // The question that gave Equal before now gives Unknown, so a caller that may run during
        // shutdown has to expect it.
        EXPECT_EQ(environment.CheckVersion(kApp, L"2.0", L"", L""), OrvaneBaseEnv::CheckVersion_Unknown);
    });
}

TEST(UpdateNotice, LaterProductsExtendTheListsAndLanguagesFallBackInOrder) {
    Document document;
    // Closes the template's product and opens a second one with the same id; the template's own
    // closing tag then ends that one. The later distributed version replaces the earlier, 3.0 for
    // 2.0, while the available versions add up to two, 1.5 and 2.5.
    document.extra = R"(</Product><Product target_app_id="viewer">
        <DistributeVersion><Version internal_version="3.0"/></DistributeVersion>
        <AvailableVersion><Version internal_version="2.5"/></AvailableVersion>
        <DownloadUrl>https://example.invalid/any</DownloadUrl>)";
    // Each page contains the name of its own folder, so the contents tell which page was picked.
    document.archive = MakeZip({{"ja/release.html", "ja"}, {"any/release.html", "any"}, {"en/version.htm", "en"}});
    Dialog dialog;
    dialog.SetCheckSubject(kApp, L"1.2", L"", L"");
    dialog.SetModal(true);
    ASSERT_TRUE(dialog.FetchReleaseInformation(WriteFile(Scratch(L"info.xml"), document.Text()).wstring()));
    const Dialog::LC_ReleaseInformation& release = dialog.GetReleaseInformation();
    EXPECT_EQ(release.distributedInternalVersion, L"3.0");
    EXPECT_EQ(release.availableVersions.size(), 2u);
    ASSERT_FALSE(release.extractionFolder.empty());
    // The archive bytes are dropped after unpacking; from then on the pages come from the
    // extraction folder.
    EXPECT_TRUE(release.archiveBytes.empty());

    // Languages match without regard to case, as JPN does with jpn. Without a match the entry that
    // names no language is used: FRA gets the any download although an English one is listed. The
    // version page exists in English alone, so all three languages get it.
    struct Case {
        const wchar_t* language;
        std::string releasePage;
        std::string versionPage;
        std::wstring download;
    } cases[] = {
        {L"JPN", "ja", "en", L"https://example.invalid/any"},
        {L"ENG", "any", "en", L"https://example.invalid/en"},
        {L"FRA", "any", "en", L"https://example.invalid/any"},
    };
    // The language is a setting of the environment, not of the dialog, so it is saved here and put
    // back after the loop.
    const std::wstring language = OrvaneBaseEnv::GetStringPoolLanguage();
    for (const Case& c : cases) {
        OrvaneBaseEnv::SetStringPoolLanguage(c.language);
        EXPECT_EQ(Contents(dialog.GetReleasePagePath()), c.releasePage);
        EXPECT_EQ(Contents(dialog.GetVersionInfoPagePath()), c.versionPage);
        EXPECT_EQ(dialog.GetDownloadURL(), c.download);
    }
    OrvaneBaseEnv::SetStringPoolLanguage(language.c_str());

    // This has to be a copy: release refers to data inside the dialog, and the Reset below clears
    // it before the folder is looked up once more.
    const std::wstring folder = release.extractionFolder;
    // Openable are a page inside the extraction folder and a web address. Refused are a path that
    // climbs out through "..", a shell script below the folder and a file URL.
    EXPECT_TRUE(dialog.IsOpenableLink(dialog.GetReleasePagePath()));
    EXPECT_TRUE(dialog.IsOpenableLink(L"https://example.invalid/page"));
    EXPECT_FALSE(dialog.IsOpenableLink(folder + L"/../outside.html"));
    EXPECT_FALSE(dialog.IsOpenableLink(folder + L"/any/setup.sh"));
    EXPECT_FALSE(dialog.IsOpenableLink(L"file:///etc/passwd"));
    // Reset also deletes the extraction folder from disk, so page paths obtained earlier no longer
    // lead anywhere.
    dialog.ModifyReleaseInformation().Reset();
    EXPECT_FALSE(platform::FoundThere(folder));
}

// A writer may put any text in CDATA, and a comment may stand in it: each value is the element's whole text.
TEST(UpdateNotice, TextsInCdataOrBesideACommentReadWhole) {
    Document document;
    document.archive = MakeZip({{"ja/release.html", "ja"}, {"any/release.html", "any"}, {"en/version.htm", "en"}});
    std::string text = document.Text();
    const std::string data = platform::EncodeBase64(document.archive);
    // The first replacement splits the Base64 text after 8 characters, which decode to just 6
    // bytes, so a reader that stops at the first piece gets no usable archive. The second puts a
    // page name into CDATA, and the third sets an empty comment in the middle of an address.
    for (const auto& [from, to] :
         {std::pair{"<Data>" + data + "</Data>",
                    "<Data><![CDATA[" + data.substr(0, 8) + "]]><!-- cut -->" + data.substr(8) + "</Data>"},
          std::pair<std::string, std::string>{"ja/release.html<", "<![CDATA[ja/release.html]]><"},
          std::pair<std::string, std::string>{"example.invalid/en", "example.<!---->invalid/en"}}) {
        // The pattern must be present: replace throws std::out_of_range when it is given npos as
        // its position.
        ASSERT_NE(text.find(from), std::string::npos) << from;
        text.replace(text.find(from), from.size(), to);
    }
    Dialog dialog;
    dialog.SetCheckSubject(kApp, L"1.2", L"", L"");
    dialog.SetModal(true);
    ASSERT_TRUE(dialog.FetchReleaseInformation(WriteFile(Scratch(L"info.xml"), text).wstring()));
    // An extraction folder exists only if the pieces of the archive were joined in full and in
    // order.
    ASSERT_FALSE(dialog.GetReleaseInformation().extractionFolder.empty());
    const std::wstring language = OrvaneBaseEnv::GetStringPoolLanguage();
    OrvaneBaseEnv::SetStringPoolLanguage(L"JPN");
    EXPECT_EQ(Contents(dialog.GetReleasePagePath()), "ja");
    OrvaneBaseEnv::SetStringPoolLanguage(L"ENG");
    EXPECT_EQ(dialog.GetDownloadURL(), L"https://example.invalid/en");
    OrvaneBaseEnv::SetStringPoolLanguage(language.c_str());
}

TEST(UpdateNotice, PagesAndEntriesThatLeaveTheirFolderAreRefused) {
    const std::string payload = "#!/bin/sh\n";
    Document document;
    // Four names lead out of the target by a parent part, a root, backslashes or a drive letter.
    // They are skipped one by one, and ok/page.html is still unpacked.
    document.archive = MakeZip({{"../escaped.html", payload},
                                {"/absolute.html", payload},
                                {"a\\..\\..\\back.html", payload},
                                {"C:\\drive.html", payload},
                                {"ok/page.html", "page"},
                                {"ok/run.sh", payload}});
    // Adds page names without a language after those of the base document: one climbs out of the
    // folder, the other names a script that is in the archive. Neither may be offered as a page.
    document.extra = R"(<VersionInfoData><ReleaseInfoPath>../escaped.html</ReleaseInfoPath>
                        <VersionInfoPath>ok/run.sh</VersionInfoPath></VersionInfoData>)";
    Dialog dialog;
    dialog.SetCheckSubject(kApp, L"1.2", L"", L"");
    ASSERT_TRUE(dialog.FetchReleaseInformation(WriteFile(Scratch(L"info.xml"), document.Text()).wstring()));
    ASSERT_EQ(dialog.GetResultCode(), Dialog::Result_NewerDistributed); // Unpacked in an automatic check too.
    const platform::SystemPath folder = dialog.GetReleaseInformation().extractionFolder;
    EXPECT_EQ(Contents(folder / L"ok/page.html"), "page");
    // The parent of the extraction folder is where ../escaped.html would have landed.
    EXPECT_FALSE(platform::FoundThere(folder.Folder() / L"escaped.html"));
    EXPECT_FALSE(platform::FoundThere(L"/absolute.html"));
    // Counting the top level also catches a refused entry that was written under a shortened name,
    // such as back.html.
    EXPECT_EQ(platform::ListWhatCanBeSeen(folder).size(), 1u); // Only "ok".
    EXPECT_EQ(dialog.GetReleasePagePath(), L"");
    EXPECT_EQ(dialog.GetVersionInfoPagePath(), L"");

    // Both slash directions separate parts, and a parent part is refused wherever it stands, even
    // in a/../b, which would end up inside the folder.
    for (const char* name : {"..", "a/../b", "a\\..", "/x", "\\x", "c:x", ""})
        EXPECT_FALSE(zip::IsSafeEntryName(name)) << name;
    // Dots matter only when a whole part is "..", so a..b and three dots pass. A trailing slash
    // marks a folder.
    for (const char* name : {"a", "a/b.html", "a..b/c", "...", "dir/"})
        EXPECT_TRUE(zip::IsSafeEntryName(name)) << name;
}

TEST(UpdateNotice, ArchivesThatUnpackTooFarOrAreDamagedStopCleanly) {
    const platform::SystemPath archive =
        WriteFile(Scratch(L"big.zip"), MakeZip({{"a.html", std::string(100000, 'a')}}));
    // The limit counts unpacked bytes, 100,000 against 50,000 here, and no part of the page may
    // remain.
    EXPECT_FALSE(zip::ExtractAll(archive, Scratch(L"big"), {.maxTotalBytes = 50000, .maxEntries = 10}));
    EXPECT_FALSE(platform::FoundThere(Scratch(L"big/a.html")));

    // Damaged data behind an intact directory: the half-written page goes.
    std::string damaged = MakeZip({{"b.html", std::string(100000, 'b')}, {"c.html", "c"}});
    // A local zip header takes 30 bytes plus the name, 6 for b.html. Without an extra field the
    // data starts at 36, so bytes 40 to 59 lie within it. Inverting them changes every one.
    for (std::size_t i = 40; i < 60; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    // One damaged entry does not fail the extraction: b.html is removed, c.html is still written,
    // and the result is true. Callers cannot take true to mean that every page is there.
    EXPECT_TRUE(zip::ExtractAll(WriteFile(Scratch(L"damaged.zip"), damaged), Scratch(L"damaged")));
    EXPECT_FALSE(platform::FoundThere(Scratch(L"damaged/b.html")));
    EXPECT_EQ(Contents(Scratch(L"damaged/c.html")), "c");
    EXPECT_FALSE(zip::ExtractAll(Scratch(L"none.zip"), Scratch(L"none")));

    // A directory damaged after its first entry hides the others: that is no success.
    std::string broken = MakeZip({{"d.html", "d"}, {"e.html", "e"}, {"f.html", "f"}});
    // Each record of the central directory starts with this signature. The second search begins
    // one byte after the first match and so finds the record of e.html; changing its third byte
    // leaves a single readable entry.
    const std::size_t second = broken.find("PK\x01\x02", broken.find("PK\x01\x02") + 1);
    ASSERT_NE(second, std::string::npos);
    broken[second + 2] = '\x09';
    const LogCapture log;
    EXPECT_FALSE(zip::ExtractAll(WriteFile(Scratch(L"broken.zip"), broken), Scratch(L"broken")));
    EXPECT_TRUE(log.Contains("directory is damaged after 1 entries"));
}

/// Every folder below `folder`, however deep.
std::size_t CountFolders(const platform::SystemPath& folder) {
    std::error_code error;
    std::size_t count = 0;
    // The error_code forms do not throw here. A folder that cannot be opened gives the end
    // iterator and a count of 0, and a failing step ends the walk with the count reached so far.
    for (auto it = std::filesystem::recursive_directory_iterator(folder.string(), error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        count += it->is_directory() ? 1 : 0;
    return count;
}

// Folders("d", 3) gives "d/d/d/"; the trailing slash makes it a folder entry in the archive.
std::string Folders(const std::string& part, int depth) {
    std::string name;
    for (int i = 0; i < depth; ++i)
        name += part + "/";
    return name;
}

TEST(UpdateNotice, ArchivesOfFoldersAreHeldToTheFolderLimits) {
    using Entries = std::vector<std::pair<std::string, std::string>>;
    // Depth counts folders and not the file: a/b/c/page.html is 3 deep. Empty parts and "." add
    // nothing, and a\b\c is the same folder as a/b/c. An entry that is too deep is refused before
    // any of its folders is made, hence 0. In the last case a, a/b, a/b/c, d, d/e and d/e/f fill
    // the 6, and g/ fails as the seventh.
    struct Case {
        const char* what;
        Entries entries;
        bool extracted;
        std::size_t folders; ///< Made below the target.
    } cases[] = {
        {"as deep as allowed", {{"a/b/c/", ""}, {"a/b/c/page.html", "p"}}, true, 3},
        {"a folder one too deep", {{"a/b/c/d/", ""}}, false, 0},
        {"a file one too deep", {{"a/b/c/d/page.html", "p"}}, false, 0},
        {"empty and current parts add no depth", {{"a//b/./c/", ""}, {"./a/b/c/page.html", "p"}}, true, 3},
        {"as many as allowed, each counted once",
         {{"a/b/c/", ""}, {"a/b/", ""}, {"a\\b\\c\\page.html", "p"}, {"d/e/f/page.html", "p"}},
         true,
         6},
        {"one folder too many", {{"a/b/c/", ""}, {"d/e/f/", ""}, {"g/", ""}}, false, 6},
    };
    const zip::Limits limits{.maxFolders = 6, .maxDepth = 3};
    int index = 0;
    for (const Case& c : cases) {
        const platform::SystemPath folder = Scratch(platform::ToWide(fmt::format("folders{}", index++)));
        ASSERT_TRUE(platform::MakeFolders(folder));
        const platform::SystemPath archive = WriteFile(Scratch(L"folders.zip"), MakeZip(c.entries));
        EXPECT_EQ(zip::ExtractAll(archive, folder, limits), c.extracted) << c.what;
        // After a failure the folders made so far are still there, 6 in the last case: ExtractAll
        // leaves the cleaning up to its caller.
        EXPECT_EQ(CountFolders(folder), c.folders) << c.what;
    }

    // Through a check, with the limits of the library: the many folders go with the rest of the extraction.
    const std::wstring work = OrvaneBaseEnv::GetWorkFolderPath();
    const std::size_t before = CountFolders(work);
    // Each archive goes just past one default limit: the first is a chain of folders one level too
    // deep, the second a flat list.
    for (const Entries& entries : {Entries{{Folders("d", zip::Limits{}.maxDepth + 1), ""}}, [] {
                                       Entries many;
                                       // The comparison includes the limit itself, so there is one
                                       // folder more than allowed.
                                       for (int i = 0; i <= zip::Limits{}.maxFolders; ++i)
                                           many.emplace_back(fmt::format("f{}/", i), "");
                                       return many;
                                   }()}) {
        Document document;
        document.archive = MakeZip(entries);
        Dialog dialog;
        dialog.SetCheckSubject(kApp, L"1.2", L"", L"");
        ASSERT_TRUE(dialog.FetchReleaseInformation(WriteFile(Scratch(L"info.xml"), document.Text()).wstring()));
        // An archive that cannot be unpacked does not spoil the check: 1.2 against 2.0 still gets
        // its answer, only without pages.
        EXPECT_EQ(dialog.GetResultCode(), Dialog::Result_NewerDistributed);
        EXPECT_EQ(dialog.GetReleaseInformation().extractionFolder, L"");
        // The count is back where it was, so the check has removed the folders that the failed
        // extraction left.
        EXPECT_EQ(CountFolders(work), before);
    }
}

TEST(UpdateNotice, RemindersAreStoredPerApplicationAndExpireOnTheCalendar) {
    EXPECT_FALSE(update_reminder::Read(kApp));
    // This time does not fit in 32 bits, so it comes back intact only if the store keeps the full
    // width.
    ASSERT_TRUE(update_reminder::Write(kApp, {L"2.0", 1234567890123}));
    ASSERT_TRUE(update_reminder::Write(L"other", {L"7", 1}));
    const auto reminder = update_reminder::Read(kApp);
    ASSERT_TRUE(reminder);
    EXPECT_EQ(reminder->distributeVersion, L"2.0");
    EXPECT_EQ(reminder->expireTime, 1234567890123);
    ASSERT_TRUE(update_reminder::Delete(kApp));
    EXPECT_FALSE(update_reminder::Read(kApp));
    // Deleting one application's reminder leaves the other's in place.
    EXPECT_TRUE(update_reminder::Read(L"other"));

    // A fixed zone makes the result independent of the machine, and tzset makes the change take
    // effect. Tokyo has no daylight saving time, so the seven days checked below are exactly 7 *
    // 86400 seconds.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    std::tm local{};
    // The year in std::tm counts from 1900 and the month from 0, so this is 31 January 2026.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 31;
    local.tm_hour = 9;
    local.tm_min = 30;
    const std::time_t january31 = std::mktime(&local);
    const std::time_t next = static_cast<std::time_t>(update_reminder::ExpireTimeAfterDays(january31, 1));
    std::tm after{};
    localtime_r(&next, &after);
    // One day after 31 January is 1 February, month 1 counted from zero, at the same 9:30.
    EXPECT_EQ(after.tm_mon, 1);
    EXPECT_EQ(after.tm_mday, 1);
    EXPECT_EQ(after.tm_hour, 9);
    EXPECT_EQ(after.tm_min, 30);
    EXPECT_EQ(update_reminder::ExpireTimeAfterDays(january31, 7) - january31, 7 * 86400);
    unsetenv("TZ");
    tzset();
}

TEST(UpdateNotice, EnvironmentValuesReplaceTheSubjectAndTheSource) {
    Dialog dialog;
    dialog.SetCheckSubject(kApp, L"1.0", L"One", L"Viewer");
    setenv("ORVANE_BASE_UPDATENOTICE_APPID", "tester", 1);
    setenv("ORVANE_BASE_UPDATENOTICE_CURRENTINTERNAL", "", 1);
    setenv("ORVANE_BASE_UPDATENOTICE_RELEASEINFOURI", "http://127.0.0.1:1/info.xml", 1);
    dialog.ApplyEnvironmentOverrides();
    // The dialog has taken over the values by now, so the variables can go before the checks and
    // do not reach later tests.
    unsetenv("ORVANE_BASE_UPDATENOTICE_APPID");
    unsetenv("ORVANE_BASE_UPDATENOTICE_CURRENTINTERNAL");
    unsetenv("ORVANE_BASE_UPDATENOTICE_RELEASEINFOURI");
    EXPECT_EQ(dialog.GetAppId(), L"tester");
    EXPECT_EQ(dialog.GetCurrentInternalVersion(), L"1.0");
    EXPECT_EQ(dialog.GetReleaseInformationURI(), L"http://127.0.0.1:1/info.xml");
    dialog.SetReleaseInformationURI(L"");
    EXPECT_EQ(dialog.GetReleaseInformationURI(), Dialog::DefaultReleaseInformationURI());
    EXPECT_TRUE(dialog.GetReleaseInformationURI().ends_with(Dialog::kReleaseInformationPath));
}

TEST(UpdateNotice, AComparisonWaitsForACheckInProgress) {
    EnableAutomaticChecks();
    TestHttpServer server;
    Document document;
    // With an archive, each fetch also unpacks pages, so more than the version numbers is replaced
    // while the other thread compares.
    document.archive = MakeZip({{"any/release.html", "page"}});
    server.Serve("/info.xml", {200, document.Text(), {}, 0});
    const std::wstring uri = platform::ToWide(server.Url("/info.xml"));
    Dialog dialog;
    dialog.SetReleaseInformationURI(uri);
    dialog.SetCheckSubject(kApp, L"1.2", L"", L"");
    // Both threads use one dialog, the same subject and the same address, so the answer does not
    // depend on whose turn comes first.
    std::thread automatic([&] {
        for (int i = 0; i < 5; ++i)
            dialog.FetchReleaseInformation(uri);
    });
    // 1.2 against 2.0 is Older in any order of the two threads. Another result would mean that a
    // comparison had read the release while a fetch was replacing it.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog.CheckVersionImpl(kApp, L"1.2", L"", L""), OrvaneBaseEnv::CheckVersion_Older);
    // The thread refers to the dialog and the address declared above, so it has to end before they
    // are destroyed; a std::thread destroyed while still joinable also ends the program.
    automatic.join();
}

} // namespace
} // namespace ovbase
