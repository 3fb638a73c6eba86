#include "ovbase/datafolder/OvuDataFolder.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

// The management folder has one file for each attachment, named by its UUID and holding its file name.
namespace ovbase {
namespace {

using datafolder::FileName;
using datafolder::JoinPath;

constexpr int kMaxNameNumber = 9999;
constexpr int kMaxNameAttempts = 16;
constexpr std::uint64_t kMaxManagementFileBytes = 1 << 16;

/// Names with a leading period are left to files that are still being written.
bool IsUsableUuid(const std::wstring& uuid) {
    return platform::IsPlainName(uuid) && !uuid.starts_with(L'.');
}

/// Empty unless the UUID is registered for a file directly in the Attachment folder; the error that kept its record
/// from being read, unless it is not there or is too large to be one.
std::wstring ReadRegisteredName(const std::wstring& manageFolder, const std::wstring& uuid, int* error = nullptr) {
    if (!IsUsableUuid(uuid))
        return {};
    const platform::Reading reading =
        platform::ReadWholeFile(JoinPath(manageFolder, uuid), kMaxManagementFileBytes, platform::Links::Refuse);
    if (error && !reading.bytes && !reading.Absent() && reading.error != EFBIG)
        *error = reading.error;
    const std::vector<std::wstring> lines = datafolder::SplitLines(platform::ToWide(reading.bytes.value_or("")));
    return !lines.empty() && platform::IsPlainName(lines[0]) ? lines[0] : std::wstring();
}

/// "name.ext", or else "name (1).ext" and so on. Empty when none is free.
std::wstring FindFreeName(const std::wstring& folder, const FileName& wanted) {
    for (int number = 0; number <= kMaxNameNumber; ++number) {
        std::wstring name = datafolder::NumberedName(wanted.stem, number) + wanted.extension;
        OvuDataFolder::ReplaceFileProhibitChar(name);
        if (!platform::IsPlainName(name))
            break;
        // Only a guess: the copy keeps whatever is there, so a name that could not be looked at is merely tried.
        if (!platform::FoundInfo(JoinPath(folder, name), platform::Links::Refuse))
            return name;
    }
    return {};
}

} // namespace

const std::wstring& OvuDataFolder::GetAttachmentFileManageFolderNameW() {
    static const std::wstring name = L"__FileManage.filelist";
    return name;
}

std::wstring OvuDataFolder::GetAttachmentFileManageFolderW(bool create) const {
    std::wstring path = JoinPath(GetAttachmentFolderW(), GetAttachmentFileManageFolderNameW());
    if (path.empty() || !m_session.attachmentManageFolder.empty())
        return path;
    // Without `create` this only answers whether UUIDs are given to attachments; nothing is made or removed on it.
    if (create ? platform::MakeFolders(path) : platform::FoundFolder(path))
        m_session.attachmentManageFolder = path;
    else if (create)
        LogError("cannot create the attachment management folder");
    return m_session.attachmentManageFolder;
}

bool OvuDataFolder::IsAssignedUUIDtoAttachmentFile() const {
    return !GetAttachmentFileManageFolderW(false).empty();
}

void OvuDataFolder::CreateAttachmentFileMap() const {
    m_attachments.uuidByFileName.clear();
    const std::wstring manageFolder = GetAttachmentFileManageFolderW(true);
    if (manageFolder.empty())
        return;
    const platform::Listing records = platform::ListWholeFolder(manageFolder, platform::Links::Refuse);
    int error = records.error;
    for (const platform::FolderEntry& entry : records.entries) {
        if (entry.info.kind != platform::FileKind::Regular)
            continue;
        if (const std::wstring fileName = ReadRegisteredName(manageFolder, entry.name, &error); !fileName.empty())
            m_attachments.uuidByFileName[fileName] = entry.name;
    }
    m_attachments.stale = false;
    // A record that could not be read may be the one of a file that seems to have none, which must keep its UUID.
    m_attachments.complete = error == 0;
    if (!m_attachments.complete) {
        LogWarning("gives no attachment a new UUID, since the records in " + platform::ToUtf8(manageFolder) +
                   " cannot all be read: " + platform::ErrorText(error));
        return;
    }
    // Every record was read above, so a file that cannot be seen here only gets its UUID when it is seen.
    for (const platform::FolderEntry& entry : platform::ListWhatCanBeSeen(GetAttachmentFolderW())) {
        if (entry.info.kind == platform::FileKind::Regular && !m_attachments.uuidByFileName.contains(entry.name))
            RegisterAttachmentFileAndUUID(entry.name, OrvaneBaseEnv::CreateNewUUID());
    }
}

const OvuDataFolder::AttachmentRegistry& OvuDataFolder::Attachments() const {
    if (m_attachments.stale)
        CreateAttachmentFileMap();
    return m_attachments;
}

bool OvuDataFolder::RegisterAttachmentFileAndUUID(const std::wstring& fileName, const std::wstring& uuid) const {
    const std::wstring manageFolder = GetAttachmentFileManageFolderW(true);
    if (manageFolder.empty() || !IsUsableUuid(uuid) || !platform::IsPlainName(fileName) ||
        !platform::ReplaceFile(JoinPath(manageFolder, uuid), platform::ToUtf8(fileName)))
        return Fail("cannot record the UUID of the attachment " + platform::ToUtf8(fileName));
    m_attachments.uuidByFileName[fileName] = uuid;
    return true;
}

std::wstring OvuDataFolder::FindAttachmentFilePathW(const std::wstring& uuid) const {
    if (Attachments().stale)
        return {};
    const std::wstring fileName = ReadRegisteredName(GetAttachmentFileManageFolderW(true), uuid);
    return fileName.empty() ? fileName : JoinPath(GetAttachmentFolderW(), fileName);
}

std::wstring OvuDataFolder::FindAttachmentFileUUIDfromFileNameW(const std::wstring& fileName) const {
    const auto& uuids = Attachments().uuidByFileName;
    const auto found = uuids.find(fileName);
    return found == uuids.end() ? std::wstring() : found->second;
}

std::wstring OvuDataFolder::AddAttachmentFileW(const std::wstring& path) {
    // A source that cannot be looked at is not taken in.
    if (!platform::FoundFile(path) || Attachments().stale)
        return {};
    const std::wstring fileName = FileName(path).Whole();
    const std::wstring newUuid = OrvaneBaseEnv::CreateNewUUID();
    // A look that fails takes the file in as another one, under a free name beside it: nothing is overwritten.
    if (!platform::FoundSameFile(path, JoinPath(GetAttachmentFolderW(), fileName)))
        return ImportAttachment(newUuid, path, fileName) ? newUuid : std::wstring();
    if (!m_attachments.uuidByFileName.contains(fileName) && m_attachments.complete)
        RegisterAttachmentFileAndUUID(fileName, newUuid);
    return FindAttachmentFileUUIDfromFileNameW(fileName);
}

bool OvuDataFolder::GetAttachmentReferenceFileInfo(const std::wstring& uuid, std::wstring& path,
                                                   std::wstring& info) const {
    path = FindAttachmentFilePathW(uuid);
    info.clear();
    return !path.empty();
}

bool OvuDataFolder::AddAttachmentReferenceFile(const std::wstring& uuid, const std::wstring& sourcePath,
                                               const std::wstring& fileName, const std::wstring& /*info*/) {
    if (Attachments().stale)
        return false;
    // A record that cannot be read may name the attachment already; a new one would cut that file off from its UUID.
    const std::wstring manageFolder = GetAttachmentFileManageFolderW(true);
    int error = 0;
    const std::wstring registered = ReadRegisteredName(manageFolder, uuid, &error);
    if (error != 0) {
        LogWarning("takes in no attachment, since its record " + platform::ToUtf8(JoinPath(manageFolder, uuid)) +
                   " cannot be read: " + platform::ErrorText(error));
        return false;
    }
    return registered.empty() && ImportAttachment(uuid, sourcePath, fileName);
}

bool OvuDataFolder::ImportAttachment(const std::wstring& uuid, const std::wstring& sourcePath,
                                     const std::wstring& fileName) {
    if (!IsUsableUuid(uuid))
        return Fail("an attachment's UUID is not a plain name");
    const std::wstring folder = GetAttachmentFolderW();
    // A half-written copy among the attachments would itself be taken for one. Another process may give a file the
    // same name meanwhile, and keeps it.
    const platform::ReplaceOptions options{
        .temporaryFolder = GetAttachmentFileManageFolderW(true), .sync = true, .keepExisting = true};
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::wstring freeName = FindFreeName(folder, FileName(fileName));
        if (freeName.empty())
            return Fail("no usable name for the attachment " + platform::ToUtf8(fileName));
        const std::wstring target = JoinPath(folder, freeName);
        if (platform::CopyFile(sourcePath, target, options))
            return RegisterAttachmentFileAndUUID(freeName, uuid);
        // A name that was not taken meanwhile means that the copy itself failed.
        if (!platform::FoundInfo(target, platform::Links::Refuse))
            return false;
    }
    return Fail("the names for the attachment " + platform::ToUtf8(fileName) + " were taken as they were chosen");
}

} // namespace ovbase
