/*
 * Fetches a product's release information from a file or over HTTP, classifies the current version
 * against it, and unpacks the release pages that come with it. The subject, overrides and reminder
 * must be set before FetchReleaseInformation, because ReadDocument and Classify read them. The
 * outcome stays in m_resultCode and m_release, from which CheckVersionImpl and the page and link
 * getters answer. Fetching and version checks run under m_checkMutex, and since one calls the
 * other on the same thread, that mutex has to be recursive.
 */
#include "ovbase/online/OvuUpdateNoticePrepareDialog.h"

#include "foundation/Xml.h"
#include "online/ReleaseDocument.h"
#include "online/UpdateReminder.h"
#include "online/ZipArchive.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>

namespace ovbase {
namespace {

/// The release information is published beside other content of the publisher; a host names its own server with
/// SetReleaseInformationURI or ORVANE_BASE_UPDATENOTICE_RELEASEINFOURI.
constexpr const wchar_t* kDefaultServer = L"https://update.stellmark.example";
constexpr const char* kUserAgent = "OrvaneUpdater";
constexpr std::size_t kMaxDocumentBytes = 64u << 20;
/// A release document holds a few nodes for each product and version, and its pages in one text: this leaves room for
/// thousands of versions, where the 64 MiB of empty elements that a server could send would take over 3 GB.
constexpr std::size_t kMaxDocumentNodes = 100'000;
// The first status treated as a failure: 299 passes and 300 does not, so a redirect handed back as
// the response counts as an error.
constexpr long kFirstFailingStatus = 300;

// Changes a to z alone, so the result does not depend on the locale and other letters stay as they
// are.
std::wstring UpperAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

// Only the searched language is upper-cased, so the map's keys must already be in upper case. Null
// is looked up as the empty key. The returned pointer refers into the map and lasts only as long
// as that entry is unchanged.
const wchar_t* Found(const std::map<std::wstring, std::wstring>& values, const wchar_t* language) {
    const auto found = values.find(UpperAscii(language ? language : L""));
    return found == values.end() ? nullptr : found->second.c_str();
}

// The ending must be given in upper case, as only the text is converted. The size test comes first
// because the subtraction would wrap around for a shorter text.
bool EndsWithNoCase(const std::wstring& text, std::wstring_view end) {
    return text.size() >= end.size() && UpperAscii(text.substr(text.size() - end.size())) == end;
}

bool IsHtmlPage(const std::wstring& path) {
    return EndsWithNoCase(path, L".HTML") || EndsWithNoCase(path, L".HTM");
}

bool IsWebUrl(const std::wstring& link) {
    // Eight characters are enough, the length of the longer prefix.
    const std::wstring upper = UpperAscii(link.substr(0, 8));
    return upper.starts_with(L"HTTP://") || upper.starts_with(L"HTTPS://");
}

std::wstring EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? platform::ToWide(value) : std::wstring();
}

/// Splits at "." and reads each field's leading digits (0 without any).
std::vector<long long> VersionFields(const std::wstring& version) {
    std::vector<long long> fields;
    if (version.empty())
        return fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = version.find(L'.', start);
        long long value = 0;
        // The limit is tested before each digit is added, so a value stays below 1e16 and cannot
        // overflow however long the field is. "2.10b.x" gives 2, 10 and 0.
        for (std::size_t i = start; i < std::min(end, version.size()) && iswdigit(version[i]) && value < 1e15; ++i)
            value = value * 10 + (version[i] - L'0');
        fields.push_back(value);
        // The last field is pushed before this test, so a trailing dot adds a zero: "3." gives 3
        // and 0.
        if (end == std::wstring::npos)
            return fields;
        start = end + 1;
    }
}

} // namespace

void OvuUpdateNoticePrepareDialog::LC_ReleaseInformation::Reset() {
    // Must run before extractionFolder is cleared below, or the path of the folder to remove would
    // be lost. With deleteOnReset false the folder stays on disk.
    if (!extractionFolder.empty() && deleteOnReset)
        platform::RemoveTree(extractionFolder);
    distributedInternalVersion.clear();
    distributedProductVersion.clear();
    availableVersions.clear();
    prohibitedVersions.clear();
    archiveBytes.clear();
    extractionFolder.clear();
    releasePagePaths.clear();
    versionInfoPagePaths.clear();
    downloadUrls.clear();
    // Keeping a folder applies to one result; the next one is removed again unless the flag is
    // cleared anew.
    deleteOnReset = true;
}

std::wstring OvuUpdateNoticePrepareDialog::DefaultReleaseInformationURI() {
    return std::wstring(kDefaultServer) + kReleaseInformationPath;
}

OvuUpdateNoticePrepareDialog::OvuUpdateNoticePrepareDialog() : m_uri(DefaultReleaseInformationURI()) {}

OvuUpdateNoticePrepareDialog::~OvuUpdateNoticePrepareDialog() = default;

void OvuUpdateNoticePrepareDialog::SetCheckSubject(const std::wstring& appId,
                                                   const std::wstring& currentInternalVersion,
                                                   const std::wstring& currentVersion,
                                                   const std::wstring& productName) {
    m_appId = appId;
    m_currentInternalVersion = currentInternalVersion;
    m_currentVersion = currentVersion;
    m_productName = productName;
}

void OvuUpdateNoticePrepareDialog::ApplyEnvironmentOverrides() {
    // Pairs each variable with the field it replaces. A variable that is unset or empty leaves its
    // field alone.
    const std::pair<const char*, std::wstring*> overrides[] = {
        {"ORVANE_BASE_UPDATENOTICE_APPID", &m_appId},
        {"ORVANE_BASE_UPDATENOTICE_CURRENTINTERNAL", &m_currentInternalVersion},
        {"ORVANE_BASE_UPDATENOTICE_RELEASEINFOURI", &m_uri},
    };
    for (const auto& [name, field] : overrides) {
        if (std::wstring value = EnvironmentValue(name); !value.empty())
            *field = std::move(value);
    }
}

void OvuUpdateNoticePrepareDialog::LoadReminder() {
    // Looks the reminder up by m_appId, so the subject and the overrides have to be in place
    // first.
    const std::optional<update_reminder::Reminder> reminder = update_reminder::Read(m_appId);
    m_reminderActive = update_reminder::IsInForce(reminder, std::time(nullptr));
    // Kept even when the reminder is not in force; Classify reads it only while m_reminderActive
    // is true.
    m_hiddenDistributeVersion = reminder ? reminder->distributeVersion : std::wstring();
}

bool OvuUpdateNoticePrepareDialog::FetchReleaseInformation(const std::wstring& uri) {
    const std::lock_guard lock(m_checkMutex);
    // Picks how the address is fetched: one that cannot be looked at as a file is tried as a URL, which fails.
    if (OrvaneBaseEnv::IsFileExist(uri.c_str()))
        return ReadDocument(nullptr, uri);

    platform::HttpRequest request;
    request.url = platform::ToUtf8(uri);
    request.userAgent = kUserAgent;
    request.maxBodyBytes = kMaxDocumentBytes;
    const platform::HttpResponse response = platform::HttpGet(request);
    // A failed transfer leaves m_resultCode as it was, unlike a failing status below.
    if (response.outcome != platform::HttpResponse::Outcome::Ok) {
        LogWarning("the release information cannot be fetched: " + response.error);
        return false;
    }
    if (response.status >= kFirstFailingStatus) {
        // Replaces only the initial lack of information, so a result from an earlier check
        // survives a failing status.
        if (m_resultCode == Result_NoInformation)
            m_resultCode = Result_ServerError;
        return false;
    }
    return ReadDocument(&response.body, {});
}

// Reads from the body when there is one and from the path otherwise. True means the document was
// parsed, even if it does not list the product or its pages could not be unpacked.
bool OvuUpdateNoticePrepareDialog::ReadDocument(const std::string* body, const std::wstring& path) {
    // Comes before parsing, so a document that cannot be read leaves an empty release instead of
    // the previous one.
    m_release.Reset();
    // Declared before the document so that it is destroyed after it: the XML library must stay up
    // while the document exists.
    const OvxXMLPlatformUtils::UseXML guard;
    if (!guard.IsInitialized())
        return Fail("the XML library is not running");
    std::string error;
    const xml::Document document = body ? xml::ParseBytes(*body, "release information", &error, kMaxDocumentNodes)
                                        : xml::ParseFile(path, &error, kMaxDocumentNodes);
    if (!document) {
        m_resultCode = Result_ServerError;
        return Fail("the release information cannot be read: " + error);
    }
    m_resultCode = release_document::Read(*document, m_appId, m_release) ? Classify() : Result_NoProduct;
    // These results unpack the pages, and a modal check does so whatever the result.
    if (m_resultCode == Result_NewerDistributed || m_resultCode == Result_Prohibited ||
        m_resultCode == Result_RemindedOther || m_modal)
        ExtractArchive();
    return true;
}

// Versions are matched as whole strings, so "1.0" and "1.00" differ here although CheckVersionImpl
// finds them equal. The order decides overlaps: the distributed version wins over both lists, and
// a version in both lists is prohibited.
OvuUpdateNoticePrepareDialog::ResultCode OvuUpdateNoticePrepareDialog::Classify() const {
    const auto listed = [this](const LC_ReleaseInformation::Versions& versions) {
        return std::any_of(versions.begin(), versions.end(),
                           [this](const auto& version) { return version.first == m_currentInternalVersion; });
    };
    if (m_currentInternalVersion == m_release.distributedInternalVersion)
        return Result_Distributed;
    if (listed(m_release.prohibitedVersions))
        return Result_Prohibited;
    if (listed(m_release.availableVersions))
        return Result_Available;
    // Reached by a version in neither list; no numeric order is checked here. Without a reminder
    // in force it is reported as newer. With one, the result tells whether the reminder was set
    // for this same distributed version or for another.
    if (!m_reminderActive)
        return Result_NewerDistributed;
    return m_hiddenDistributeVersion == m_release.distributedInternalVersion ? Result_RemindedSame
                                                                             : Result_RemindedOther;
}

bool OvuUpdateNoticePrepareDialog::ExtractArchive() {
    if (m_release.archiveBytes.empty())
        return false;
    // The tick in the name separates this folder from those of other checks, and the archive is
    // written beside it under the same name plus ".zip".
    const platform::SystemPath folder =
        platform::SystemPath(OrvaneBaseEnv::GetWorkFolderPath()) / fmt::format("updateNotice_{}", platform::Tick());
    const platform::SystemPath archive(folder.string() + ".zip");
    if (!platform::ReplaceFile(archive, m_release.archiveBytes))
        return Fail("cannot write the archive of release pages");
    const bool extracted = platform::MakeFolders(folder) && zip::ExtractAll(archive, folder);
    if (extracted) {
        // Set only after a complete extraction, because PagePath and IsOpenableLink take an empty
        // folder to mean there are no pages.
        m_release.extractionFolder = folder.wstring();
        m_release.archiveBytes = {};
    } else {
        // Removes whatever a failed extraction left behind.
        platform::RemoveTree(folder);
    }
    platform::RemoveFile(archive);
    return extracted;
}

OrvaneBaseEnv::CheckVersionResult
OvuUpdateNoticePrepareDialog::CheckVersionImpl(const std::wstring& appId, const std::wstring& currentInternalVersion,
                                               const std::wstring& currentVersion, const std::wstring& productName) {
    if (OrvaneBaseEnv::GetAutoUpdateCheckEnableState() != OrvaneBaseEnv::AutoUpdateCheck_Enabled)
        return OrvaneBaseEnv::CheckVersion_CheckNotEnabled;
    const std::lock_guard lock(m_checkMutex);
    // Relies on the order of the enum: values up to Result_ServerError mean nothing usable was
    // obtained, so each call tries again. With a higher value the stored release is reused, and of
    // the arguments only the internal version matters.
    if (m_resultCode <= Result_ServerError) {
        SetCheckSubject(appId, currentInternalVersion, currentVersion, productName);
        m_modal = false;
        // The return value is not needed, since m_resultCode is tested next.
        FetchReleaseInformation(m_uri);
        if (m_resultCode <= Result_ServerError)
            return OrvaneBaseEnv::CheckVersion_NoInformation;
    }
    if (m_release.distributedInternalVersion.empty())
        return OrvaneBaseEnv::CheckVersion_Unknown;
    const std::vector<long long> current = VersionFields(currentInternalVersion);
    const std::vector<long long> distributed = VersionFields(m_release.distributedInternalVersion);
    // Fields are compared as numbers from the left, so 2.9 is older than 2.10, which a text
    // comparison would reverse.
    for (std::size_t i = 0; i < std::min(current.size(), distributed.size()); ++i) {
        if (current[i] != distributed[i])
            return current[i] < distributed[i] ? OrvaneBaseEnv::CheckVersion_Older : OrvaneBaseEnv::CheckVersion_Newer;
    }
    if (current.size() == distributed.size())
        return OrvaneBaseEnv::CheckVersion_Equal;
    // All shared fields are equal here, so the version with more fields counts as newer: 2.0.0 is
    // newer than 2.0.
    return current.size() > distributed.size() ? OrvaneBaseEnv::CheckVersion_Newer : OrvaneBaseEnv::CheckVersion_Older;
}

std::wstring OvuUpdateNoticePrepareDialog::PagePath(const std::map<std::wstring, std::wstring>& paths) const {
    if (m_release.extractionFolder.empty())
        return {};
    // Tries the current language, then the entry without a language, then the default language.
    const wchar_t* path = Found(paths, OrvaneBaseEnv::GetStringPoolLanguage());
    if (!path)
        path = Found(paths, L"");
    if (!path)
        path = Found(paths, OrvaneBaseEnv::GetStringPoolDefaultLanguage());
    if (!path)
        return {};
    // The path comes from the document, so it has to be an acceptable archive entry name and an
    // HTML page before it is joined to the folder.
    if (!zip::IsSafeEntryName(platform::ToUtf8(path)) || !IsHtmlPage(path)) {
        LogWarning("the release information names a page that is not an HTML page of its own folder");
        return {};
    }
    return m_release.extractionFolder + L"/" + path;
}

std::wstring OvuUpdateNoticePrepareDialog::GetReleasePagePath() const {
    return PagePath(m_release.releasePagePaths);
}

std::wstring OvuUpdateNoticePrepareDialog::GetVersionInfoPagePath() const {
    return PagePath(m_release.versionInfoPagePaths);
}

std::wstring OvuUpdateNoticePrepareDialog::GetDownloadURL() const {
    // Falls back to the entry without a language but, unlike PagePath, not to the default
    // language.
    const wchar_t* url = Found(m_release.downloadUrls, OrvaneBaseEnv::GetStringPoolLanguage());
    if (!url)
        url = Found(m_release.downloadUrls, L"");
    return url ? url : std::wstring();
}

bool OvuUpdateNoticePrepareDialog::IsOpenableLink(const std::wstring& link) const {
    if (IsWebUrl(link))
        return true;
    if (m_release.extractionFolder.empty() || !IsHtmlPage(link))
        return false;
    const platform::SystemPath folder = platform::AbsolutePath(m_release.extractionFolder);
    const platform::SystemPath page = platform::AbsolutePath(link);
    // The added slash keeps out sibling folders that share a prefix: "updateNotice_5" does not
    // match a page in "updateNotice_57".
    return page.string().starts_with(folder.string() + "/");
}

} // namespace ovbase
