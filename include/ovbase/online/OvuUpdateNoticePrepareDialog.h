#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

/// The state of update checks: what was asked, where the release information comes from, and what it said. The
/// progress window that runs a check on a worker is drawn by the user-interface library; the fetch, the
/// classification and the version comparison are here. A check and a comparison never run at the same time.
class OVBASE_API OvuUpdateNoticePrepareDialog {
public:
    /// Outcome of the latest check that reached the release information. Never set back to NoInformation.
    enum ResultCode : int {
        Result_NoInformation = 0,
        Result_ServerError = 1,      ///< HTTP status 300 or above, or an unreadable document.
        Result_NoProduct = 2,        ///< Nothing for this application id.
        Result_Distributed = 3,      ///< The current version is the one distributed.
        Result_Available = 4,        ///< The current version is still offered.
        Result_RemindedSame = 5,     ///< The user asked to be reminded later of this very distribution.
        Result_NewerDistributed = 6, ///< Another version is distributed and no reminder holds it back.
        Result_Prohibited = 7,       ///< The current version must not be used any longer.
        Result_RemindedOther = 8,    ///< A reminder holds back another distribution than this one.
    };

    /// What the release information says of one application.
    struct LC_ReleaseInformation {
        using Versions = std::vector<std::pair<std::wstring, std::wstring>>; ///< Internal and product version.

        LC_ReleaseInformation() = default;
        LC_ReleaseInformation(const LC_ReleaseInformation&) = delete;
        LC_ReleaseInformation& operator=(const LC_ReleaseInformation&) = delete;
        ~LC_ReleaseInformation() { Reset(); }
        /// Removes the unpacked pages unless `deleteOnReset` was cleared, then empties everything.
        void Reset();

        std::wstring distributedInternalVersion;
        std::wstring distributedProductVersion;
        Versions availableVersions;
        Versions prohibitedVersions;
        std::string archiveBytes;
        std::wstring extractionFolder;
        std::map<std::wstring, std::wstring> releasePagePaths; ///< By upper-case language code; "" for any.
        std::map<std::wstring, std::wstring> versionInfoPagePaths;
        std::map<std::wstring, std::wstring> downloadUrls;
        bool deleteOnReset = true; ///< Cleared once a page was handed to a browser, which may still read it.
    };

    static constexpr const wchar_t* kReleaseInformationPath = L"/Orvane/VersionInfo/Orvane_version_info.xml";
    static std::wstring DefaultReleaseInformationURI();

    OvuUpdateNoticePrepareDialog();
    OvuUpdateNoticePrepareDialog(const OvuUpdateNoticePrepareDialog&) = delete;
    OvuUpdateNoticePrepareDialog& operator=(const OvuUpdateNoticePrepareDialog&) = delete;
    virtual ~OvuUpdateNoticePrepareDialog();

    /// The check's subject, copied from the caller of each check.
    void SetCheckSubject(const std::wstring& appId, const std::wstring& currentInternalVersion,
                         const std::wstring& currentVersion, const std::wstring& productName);
    /// The variables ORVANE_BASE_UPDATENOTICE_APPID, _CURRENTINTERNAL and _RELEASEINFOURI, where set and not empty,
    /// replace the application id, the current internal version and the URI.
    void ApplyEnvironmentOverrides();
    /// Reads the user's reminder for the application id into the check state.
    void LoadReminder();

    void SetReleaseInformationURI(const std::wstring& uri) {
        m_uri = uri.empty() ? DefaultReleaseInformationURI() : uri;
    }
    const std::wstring& GetReleaseInformationURI() const { return m_uri; }
    void SetModal(bool modal) { m_modal = modal; }

    /// Reads the release information from a file of that name, or else over HTTP(S), and classifies it. False when
    /// nothing could be read; the result code then says whether the server answered with an error.
    bool FetchReleaseInformation(const std::wstring& uri);
    ResultCode GetResultCode() const { return m_resultCode; }
    const LC_ReleaseInformation& GetReleaseInformation() const { return m_release; }
    LC_ReleaseInformation& ModifyReleaseInformation() { return m_release; }

    /// Compares the current version with the distributed one, fetching only when no check has given an answer yet.
    OrvaneBaseEnv::CheckVersionResult CheckVersionImpl(const std::wstring& appId,
                                                       const std::wstring& currentInternalVersion,
                                                       const std::wstring& currentVersion,
                                                       const std::wstring& productName);

    /// Pages of the unpacked release pages, for the string pool's language, else for any, else for the default
    /// language. Empty when there is none, or when the document names one outside the folder or not an HTML page.
    std::wstring GetReleasePagePath() const;
    std::wstring GetVersionInfoPagePath() const;
    /// For the current language, else for any; the default language is not tried.
    std::wstring GetDownloadURL() const;

    /// Whether a link from the release pages may be handed to the system's browser: an http(s) URL, or an HTML page
    /// inside the unpacked folder.
    bool IsOpenableLink(const std::wstring& link) const;

    const std::wstring& GetAppId() const { return m_appId; }
    const std::wstring& GetCurrentInternalVersion() const { return m_currentInternalVersion; }
    const std::wstring& GetCurrentVersion() const { return m_currentVersion; }
    const std::wstring& GetProductName() const { return m_productName; }
    bool IsReminderActive() const { return m_reminderActive; }
    const std::wstring& GetHiddenDistributeVersion() const { return m_hiddenDistributeVersion; }

private:
    bool ReadDocument(const std::string* body, const std::wstring& path);
    ResultCode Classify() const;
    bool ExtractArchive();
    std::wstring PagePath(const std::map<std::wstring, std::wstring>& paths) const;

    std::recursive_mutex m_checkMutex; ///< Held through a fetch and a comparison.
    std::wstring m_appId;
    std::wstring m_currentInternalVersion;
    std::wstring m_currentVersion;
    std::wstring m_productName;
    std::wstring m_uri;
    bool m_reminderActive = false;
    std::wstring m_hiddenDistributeVersion;
    ResultCode m_resultCode = Result_NoInformation;
    LC_ReleaseInformation m_release;
    bool m_modal = false;
};

} // namespace ovbase
