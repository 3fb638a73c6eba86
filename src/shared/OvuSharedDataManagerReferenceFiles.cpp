/*
 * Sends the files that shared elements refer to into the store and brings them back, each as a
 * record keyed by the file's UUID. A commit gathers the UUIDs that the elements list, asks the
 * store which of them it holds, and sends the others in one go. A fetch works for one element:
 * what the data folder lacks is fetched, decoded into a temporary file and handed to the data
 * folder. Both directions use the same local record class, which keeps the bytes as Base64 text
 * between file and record.
 */
#include "ovbase/shared/OvuSharedDataManager.h"

#include "StoreFiles.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/shared/OvmSharedElement.h"
#include "ovbase/shared/OvuDatasourceConnector.h"
#include "platform/Crypto.h"
#include "platform/File.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>

namespace ovbase {
namespace {

using Kind = OvuDataFolder::FolderClassifyType;

// Decides for both directions: a file of another kind is neither sent nor added to the data
// folder.
bool Travels(Kind kind) {
    return kind == Kind::Attachment || kind == Kind::Symbol;
}

/// The name after the last separator of either kind.
std::wstring PlainFileName(const std::wstring& name) {
    // Both separators count, whatever the platform, since the name comes out of a record:
    // "a/b\c.png" gives "c.png", and a name that ends in a separator gives an empty one.
    const std::size_t separator = name.find_last_of(L"/\\");
    return separator == std::wstring::npos ? name : name.substr(separator + 1);
}

/// A file of the data folder, carried as a record of its own: its name, its bytes in Base64 and the information text
/// of its registration. It belongs to no project.
class LC_OvmSharedReferenceFile : public OvmSharedElement {
public:
    // A name set through the base class is ignored; only SetFileName and a record that is read
    // change the file name.
    void SetName(const std::wstring&) override {}

    const std::wstring& GetFileName() const { return m_fileName; }
    void SetFileName(std::wstring name) { m_fileName = std::move(name); }
    const std::wstring& GetExtraData() const { return m_extraData; }
    void SetExtraData(std::wstring text) { m_extraData = std::move(text); }

    // An empty file gives false just as an unreadable one does, which matches SaveFileData, where
    // empty bytes are refused too.
    bool LoadFileData(const std::wstring& path) {
        // Base64 takes 4 bytes for 3, and the record must stay within what a store takes.
        constexpr std::uint64_t kMaxFileBytes = store::kMaxRecordBytes / 4 * 3;
        const platform::Reading reading = platform::ReadWholeFile(path, kMaxFileBytes);
        if (reading.error == EFBIG)
            return Fail("a reference file of more than " + std::to_string(kMaxFileBytes) +
                        " bytes is too large to share");
        if (!reading.bytes || reading.bytes->empty())
            return false;
        m_fileData = platform::EncodeBase64(*reading.bytes);
        return !m_fileData.empty();
    }

    // Text that does not decode, or decodes to nothing, is refused before a file is made.
    bool SaveFileData(const std::wstring& path) const {
        const std::optional<std::string> bytes = platform::DecodeBase64(m_fileData);
        if (!bytes || bytes->empty())
            return false;
        platform::File file(path, platform::File::Mode::CreateNew, platform::Links::Refuse);
        if (!file)
            return Fail("a fetched reference file cannot be created");
        // Closing is checked as well, since a write error may show only then.
        if (!file.Append(*bytes) || !file.Close())
            return Fail("a fetched reference file cannot be written");
        return true;
    }

    /// Marks the fresh element as added, as the user's action would.
    void MarkAdded() { AddAsSharedElement(); }

protected:
    const wchar_t* OnGetElementTypeName() const override { return L"RefFile"; }
    int OnGetRecordSchemaVersion() const override { return 1; }
    int OnGetRecordRequireVersion() const override { return 1; }
    // A reference file refers to no further files, so fetching one never leads to another fetch.
    void OnGetReferenceFileList(std::vector<ReferenceFileData>&) const override {}
    // Not expected to run, as FetchReferenceFile passes no record fetcher; it still hands out a
    // real object, which the dispose method below deletes.
    void CreateTemporarySharedElement(OvmSharedElement** element) const override {
        LogError("a reference file has no conflict check");
        *element = new LC_OvmSharedReferenceFile;
    }
    void DisposeTemporarySharedElement(OvmSharedElement** element) const override {
        LogError("a reference file has no conflict check");
        delete *element;
        *element = nullptr;
    }
    // Must stay the same word that OnGetElementTypeName gives.
    bool IsAcceptableElementType(const std::wstring& type) const override { return type == L"RefFile"; }
    bool SerializeRecordData(JsonObject& contents) const override {
        WriteString(contents, L"fileName", m_fileName);
        WriteStringUtf8(contents, L"fileData", m_fileData);
        WriteString(contents, L"extraData", m_extraData);
        return true;
    }
    // Returns true whatever was found. In a fresh object, a record without file data leaves
    // m_fileData empty, and SaveFileData then refuses it.
    bool DeserializeRecordData(const JsonObject& contents, const std::wstring&, int) override {
        ReadString(contents, L"fileName", m_fileName);
        ReadStringUtf8(contents, L"fileData", m_fileData);
        ReadString(contents, L"extraData", m_extraData);
        return true;
    }
    void OnCompareSharedElement(const OvmSharedElement*, ComparisonList&) const override {}
    void OnFetchedReferenceFile() override {}

private:
    std::wstring m_fileName;
    std::string m_fileData;
    std::wstring m_extraData;
};

} // namespace

// True does not mean that every file went out: files of other kinds, those the data folder does
// not know and those that cannot be read are passed over. False means no connector, no project
// UUID or a failed commit.
bool OvuSharedDataManager::CommitReferenceFile(const OvuDataFolder& folder,
                                               const std::vector<OvmSharedElement*>& elements) {
    const std::wstring project = folder.GetProjectUUIDW();
    if (!m_connector || project.empty())
        return false;

    // When two elements list the same file, the second insert fails, so the store is asked once
    // and the file is sent once.
    std::set<std::wstring> seen;
    std::map<std::wstring, Kind> missing;
    for (const OvmSharedElement* element : elements) {
        if (!element)
            continue;
        std::vector<OvmSharedElement::ReferenceFileData> files;
        element->GetReferenceFileList(files);
        for (const OvmSharedElement::ReferenceFileData& file : files) {
            if (!seen.insert(file.GetReferenceFileUUID()).second)
                continue;
            std::vector<CommitLog> logs;
            // One log entry is enough to prove that the record exists. A failed query counts as
            // not held, so in doubt the file is sent again rather than left out.
            const bool held =
                GetElementCommitLog(folder, Reference, file.GetReferenceFileUUID(), kNewestRevision, 1, logs) &&
                !logs.empty();
            if (!held)
                missing.emplace(file.GetReferenceFileUUID(), file.GetManageFolder());
        }
    }
    if (missing.empty())
        return true;

    // Owns the records; the plain pointers collected from it below are valid only while it lives,
    // which covers the commit.
    std::vector<std::unique_ptr<LC_OvmSharedReferenceFile>> made;
    for (const auto& [uuid, kind] : missing) {
        std::wstring path;
        std::wstring info;
        if (!Travels(kind) || !folder.GetReferenceFileInfo(kind, uuid, path, info))
            continue;
        auto file = std::make_unique<LC_OvmSharedReferenceFile>();
        file->SetUUID(uuid);
        std::wstring location;
        std::wstring name;
        // Only the last part of the path goes into the record, not the local folder.
        OrvaneBaseEnv::SplitFileName(path.c_str(), location, name);
        file->SetFileName(name);
        file->SetExtraData(info);
        if (!file->LoadFileData(path)) {
            LogError("a reference file cannot be read, and is not sent");
            continue;
        }
        file->MarkAdded();
        made.push_back(std::move(file));
    }
    if (made.empty())
        return true;
    std::vector<OvmSharedElement*> records;
    records.reserve(made.size());
    for (const auto& file : made)
        records.push_back(file.get());
    // Must live through the commit, because a connector turns the elements into text there and
    // numbers need a period whatever the locale.
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore periods;
    return m_connector->Commit(project, Reference, records, {}).IsSuccess();
}

// A file that cannot be fetched, read or stored is skipped and the result is still true; false
// means only that an argument or the connector is absent.
bool OvuSharedDataManager::FetchReferenceFile(OvmFiles* files, OvmSharedElement* element) {
    if (!files || !element || !m_connector)
        return false;
    OvuDataFolder& folder = files->ModifyDataFolder();
    const std::wstring project = folder.GetProjectUUIDW();
    std::vector<OvmSharedElement::ReferenceFileData> list;
    element->GetReferenceFileList(list);
    for (const OvmSharedElement::ReferenceFileData& entry : list) {
        const Kind kind = entry.GetManageFolder();
        const std::wstring& uuid = entry.GetReferenceFileUUID();
        // A file already in the data folder is never fetched again or overwritten, so its content
        // counts as fixed for its UUID.
        if (folder.ExistReferenceFile(kind, uuid))
            continue;
        std::string record;
        bool deleted = false;
        if (!FetchRecord(project, Reference, uuid, kNewestRevision, record, deleted) || deleted)
            continue;
        LC_OvmSharedReferenceFile file;
        // Every result from this value upwards drops the file, even those for which the update of
        // elements keeps a new element, since this object is local and nothing is lost with it.
        if (file.UpdateByRecord(record, kNewestRevision, true, nullptr) >= OvmSharedElement::FailedToCheckConflict) {
            LogError("a reference file's record cannot be read");
            continue;
        }
        const std::wstring temporary = OrvaneBaseEnv::GetWorkFolderPath() + L"/" + OrvaneBaseEnv::CreateNewUUID();
        if (!file.SaveFileData(temporary)) {
            LogError("a fetched reference file cannot be stored");
            // A write that failed halfway may have left a part of the file.
            platform::RemoveFile(temporary);
            continue;
        }
        if (Travels(kind))
            folder.AddReferenceFile(kind, uuid, temporary, PlainFileName(file.GetFileName()), file.GetExtraData());
        // The data folder must be done with the temporary file when AddReferenceFile returns.
        platform::RemoveFile(temporary);
    }
    // Told once after the whole list, even when nothing had to be fetched or some files failed.
    if (!list.empty())
        element->OnFetchedReferenceFile();
    return true;
}

} // namespace ovbase
