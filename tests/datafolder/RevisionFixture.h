#pragma once

#include "DataFolderFixture.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include <fmt/format.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace ovbase {

/// The ids of the notes of a project file, in the order in which the file holds them; read from the text, apart from
/// the library's reader.
inline std::vector<int> NoteIdsOf(const std::string& xml) {
    static const std::regex note(R"re(<note\b[^>]*\bid="(-?[0-9]+)")re");
    std::vector<int> ids;
    for (auto found = std::sregex_iterator(xml.begin(), xml.end(), note); found != std::sregex_iterator(); ++found)
        ids.push_back(std::stoi((*found)[1].str()));
    return ids;
}

/// A host of the revision store that reads no project, and tells what the store asked of it.
class TestManager : public OvuProjectRevisionManagerBase {
public:
    explicit TestManager(OvuDataFolder* folder) : m_folder(folder) {}

    OvuDataFolder* GetDataFolder() override { return m_folder; }
    bool IsOpenableProjectRevision(const OvuProjectRevision&) override { return true; }

    using OvuProjectRevisionManagerBase::ChangeParentRevision;
    using OvuProjectRevisionManagerBase::GetLatestBackupRevisionNumber;
    using OvuProjectRevisionManagerBase::GetLatestRevisionNumber;
    using OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber;
    using OvuProjectRevisionManagerBase::MakeRevisionInfomationFile;
    using OvuProjectRevisionManagerBase::ParseBackupRevisionNumber;

    std::vector<std::wstring> messages;
    std::vector<std::wstring> copiedFrom; ///< The revision file of each open; empty when nothing was copied.
    bool readSucceeds = true;
    std::function<bool(const std::wstring&, int&)> beforeOpen;

    std::vector<std::string> calls;          ///< The hooks, in the order they ran.
    std::vector<std::string> read;           ///< The native project file that each open read, as it was then.
    std::vector<std::vector<int>> readNotes; ///< The note ids of the XML project file that each open read.

protected:
    void ShowMessage(const wchar_t* text, const wchar_t*) override { messages.emplace_back(text); }
    void OnCloseProjectRevision() override { calls.emplace_back("close"); }
    bool OnPreOpenProjectRevisionCheckRevisionInfo(const std::wstring& folder, int& revision) override {
        calls.emplace_back("check");
        return !beforeOpen || beforeOpen(folder, revision);
    }
    bool OnPreOpenProjectRevision(const std::wstring&, int) override {
        calls.emplace_back(m_folder->GetSessionFolderW().empty() ? "pre" : "pre in session");
        return true;
    }
    bool IsNeedCopyOpenRevisionData(const std::wstring& folder, int revision) override {
        calls.emplace_back(m_folder->IsSessionFolder(folder) ? "need copy" : "need copy outside");
        return OvuProjectRevisionManagerBase::IsNeedCopyOpenRevisionData(folder, revision);
    }
    bool ActualOpenProject(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        calls.emplace_back("read");
        read.push_back(testing_support::Contents(nativeFile));
        readNotes.push_back(NoteIdsOf(testing_support::Contents(xmlFile)));
        return readSucceeds;
    }
    void OnPostOpenProjectRevision(const std::wstring&, const std::wstring&, const std::wstring& revisionNativeFile,
                                   const std::wstring&) override {
        calls.emplace_back("opened");
        copiedFrom.push_back(revisionNativeFile);
    }
    void OnPostSaveProjectRevision() override { calls.emplace_back("saved"); }

private:
    OvuDataFolder* m_folder;
};

/// An XML project file that the revision store can stamp, with a marker to recognise it by.
inline std::string XmlProject(std::string_view marker) {
    return fmt::format("<orvane_project><env><aboutbox_version>2.1</aboutbox_version><pt_schema_version>7"
                       "</pt_schema_version><dr_schema_version>3</dr_schema_version></env><marker>{}</marker>"
                       "</orvane_project>",
                       marker);
}

/// Fails with EIO the `n`th look at a path that contains `fragment`, and no other.
class FailingNthLook {
public:
    FailingNthLook(std::string fragment, int n) {
        s_fragment = std::move(fragment);
        s_left = n;
        platform::SetFileLookHook(Fail);
    }
    FailingNthLook(const FailingNthLook&) = delete;
    FailingNthLook& operator=(const FailingNthLook&) = delete;
    ~FailingNthLook() { platform::SetFileLookHook(nullptr); }

    /// Whether that look came.
    bool Reached() const { return s_left <= 0; }

private:
    static int Fail(const char* path) {
        if (std::string_view(path).find(s_fragment) == std::string_view::npos)
            return 0;
        return --s_left == 0 ? EIO : 0;
    }

    static inline std::string s_fragment;
    static inline std::atomic<int> s_left{0};
};

/// Writes the session's project files as a host would: the native one holds `marker`, and so does the XML one.
struct TestController : OvuSaveProjectControllerBase {
    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        return platform::ReplaceFile(nativeFile, "native " + marker) &&
               platform::ReplaceFile(xmlFile, XmlProject(marker)) && succeeds;
    }
    std::string marker = "first";
    bool succeeds = true;
};

/// Starts another process, which dies with this one, that opens `revision` of `project` through a session of type
/// `Session` and then runs `save` with its manager. The process ends with code 1 when the open fails, and with the
/// answer of `save` otherwise.
template <class Session>
pid_t StartSaver(const std::wstring& project, int revision, const std::function<int(TestManager&)>& save) {
    const pid_t saver = fork();
    if (saver != 0)
        return saver;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Session session;
    TestManager host(&session);
    _exit(host.OpenProjectRevision(project, revision) ? save(host) : 1);
}

/// The bytes below the project folder that opens set aside beside the session or staged in its temporary folder, and
/// left there.
inline std::uintmax_t BytesBesideTheSession(const std::filesystem::path& projectFolder) {
    namespace fs = std::filesystem;
    std::uintmax_t bytes = 0;
    for (const fs::path& folder : {projectFolder, projectFolder / ".temp"}) {
        if (!fs::exists(folder))
            continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (!entry.is_directory() || !(name.starts_with("aside-") || name.starts_with("open-")))
                continue;
            for (const auto& file : fs::recursive_directory_iterator(entry.path()))
                bytes += file.is_regular_file() ? file.file_size() : 0;
        }
    }
    return bytes;
}

/// The side files of a session that revisions keep, by path below the project folder.
using SideFiles = std::map<std::wstring, std::string>;

/// A project folder as a session, with side files in every category of the store.
class RevisionFixture : public DataFolderFixture {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ChangeSession(project)); }

    void WriteSideFiles(const SideFiles& files) {
        for (const auto& [path, bytes] : files)
            Write(project + L'/' + path, bytes);
    }

    /// What the session holds of `files`, and of every other file of the categories that are cleared on opening.
    SideFiles ReadSideFiles(const SideFiles& files) const {
        SideFiles found;
        for (const auto& [path, bytes] : files)
            found[path] = testing_support::Contents(project + L'/' + path);
        const std::pair<const wchar_t*, const wchar_t*> cleared[]{{L"Database", L"db"},
                                                                  {L"TextureImage", L"TextureMap.dat"}};
        for (const auto& [category, pattern] : cleared) {
            for (const std::wstring& name : Names(project + L'/' + category)) {
                if (name.ends_with(pattern))
                    found.try_emplace(category + (L'/' + name),
                                      testing_support::Contents(project + L'/' + category + L'/' + name));
            }
        }
        return found;
    }

    /// The revisions as listed, sorted, with their parents.
    std::map<int, int> Listed() const {
        std::vector<OvuProjectRevision> revisions;
        OvuProjectRevisionManagerBase::GetProjectRevisionList(project, revisions);
        std::map<int, int> parents;
        for (const OvuProjectRevision& revision : revisions)
            parents[revision.GetRevisionNumber()] = revision.GetParentRevisionNumber();
        return parents;
    }

    std::wstring RevisionFolder(int revision) const {
        return project + L"/Revision/project/" + std::to_wstring(revision);
    }

    const std::wstring nativeFile = project + L"/Top.qvproj";
    const std::wstring xmlFile = project + L"/Top.qvprojx";
    TestManager manager{&folder};
    TestController controller;
};

} // namespace ovbase
