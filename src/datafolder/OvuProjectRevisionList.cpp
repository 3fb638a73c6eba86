#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <locale>
#include <sstream>

namespace ovbase {
namespace {

using datafolder::JoinPath;

struct ListedEntry {
    int revision = 0;
    int backup = -1;
    std::wstring folder;
    std::wstring infoFile;
    bool substituted = false;
};

std::uint32_t UnsignedOf(const std::string& text) {
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::time_t SaveDateOf(const ListedEntry& entry, const platform::FolderEntry& folder) {
    if (!entry.substituted) {
        if (const auto date = datafolder::ReadSaveDate(entry.infoFile); date && *date > 0)
            return *date;
    }
    if (const auto file = platform::FoundInfo(datafolder::NativeFileOf(entry.folder)); file && file->modified > 0)
        return file->modified;
    return std::max<std::time_t>(folder.info.modified, 0);
}

/// The versions of the revision's XML file, which the first listing copies into "RevInfo.dat" for the next. The copy
/// waits for a hold on the project, so that it cannot bring back the file of a revision that is being deleted.
void ReadVersions(const ListedEntry& entry, const OvuIniFile& info, OvuProjectRevision& record,
                  const std::wstring& projectFolder, std::optional<datafolder::StoreReadHold>& hold) {
    const std::wstring xmlFile = datafolder::XmlFileOf(entry.folder);
    if (entry.substituted || !platform::FoundFile(xmlFile))
        return;
    const auto pt = info.FindText("XmlInfo", "PtSchemaVer");
    const auto dr = info.FindText("XmlInfo", "DrSchemaVer");
    const auto about = info.FindText("XmlInfo", "AboutBoxVer");
    if (pt && dr && about) {
        record.SetPtSchemaVersion(UnsignedOf(*pt));
        record.SetDrSchemaVersion(UnsignedOf(*dr));
        record.SetAboutBoxVersion(platform::ToWide(*about));
        return;
    }
    const OvuProjectFile::QvprojxEnvInfo env = OvuProjectFile::ReadEnvInfoFromQvprojx(xmlFile);
    record.SetPtSchemaVersion(env.pointCloudSchemaVersion);
    record.SetDrSchemaVersion(env.drawingSchemaVersion);
    record.SetAboutBoxVersion(env.aboutBoxVersion);
    // Only a cache: a listing that cannot write it still lists.
    if (!hold)
        hold.emplace(projectFolder);
    if (!hold->Held())
        return;
    datafolder::UpdateInfoFile(entry.infoFile, [&](OvuIniFile& file) {
        return file.SetInt("XmlInfo", "PtSchemaVer", env.pointCloudSchemaVersion) &&
               file.SetInt("XmlInfo", "DrSchemaVer", env.drawingSchemaVersion) &&
               file.SetText("XmlInfo", "AboutBoxVer", platform::ToUtf8(env.aboutBoxVersion));
    });
}

/// The entry's information file, or nothing when it is not there or cannot be read; the latter is logged, since
/// the revision is then left out of the list although it may be whole.
std::optional<OvuIniFile> ReadInfoFile(const std::wstring& infoFile) {
    const platform::Reading reading = platform::ReadWholeFile(infoFile, datafolder::kMaxInfoFileBytes);
    if (reading.bytes)
        return OvuIniFile(*reading.bytes);
    if (!reading.Absent())
        LogWarning("leaves a revision out of the list: cannot read " + platform::ToUtf8(infoFile) + ": " +
                   platform::ErrorText(reading.error));
    return std::nullopt;
}

} // namespace

bool OvuProjectRevisionManagerBase::GetProjectRevisionListImpl(const std::wstring& projectFolder, bool backups,
                                                               std::vector<OvuProjectRevision>& revisions) {
    revisions.clear();
    const std::wstring folder = datafolder::RevisionProjectFolder(projectFolder);
    if (!platform::FoundFolder(folder))
        return false;
    std::optional<datafolder::StoreReadHold> hold;
    for (const platform::FolderEntry& found : platform::ListWhatCanBeSeen(folder)) {
        if (found.info.kind != platform::FileKind::Folder)
            continue;
        ListedEntry entry;
        entry.folder = JoinPath(folder, found.name);
        const bool isBackup = ParseBackupRevisionNumber(found.name, entry.revision, entry.backup);
        if (!backups) {
            entry.revision = datafolder::LeadingNumber(found.name);
            entry.backup = -1;
            if (isBackup || entry.revision <= 0)
                continue;
        } else if (!isBackup || !platform::FoundFile(datafolder::NativeFileOf(entry.folder))) {
            continue;
        }
        entry.infoFile = datafolder::InfoFileOf(entry.folder);
        const platform::LookUp look = platform::Look(entry.infoFile);
        if (!look.There()) {
            // One that cannot be looked at is not missing, and no other file stands in for it.
            if (look.Unknown() || !backups ||
                !SearchSubstituteBackupRevisionInfoFilePath(folder, entry.revision, entry.backup, entry.infoFile)) {
                if (look.Unknown())
                    LogWarning("leaves " + platform::ToUtf8(entry.folder) + " out of the revisions: cannot look at " +
                               platform::ToUtf8(entry.infoFile) + ": " + platform::ErrorText(look.error));
                continue;
            }
            entry.substituted = true;
        }

        // A revision whose file cannot be read is left out rather than shown without its parent and comment.
        const std::optional<OvuIniFile> info = ReadInfoFile(entry.infoFile);
        if (!info)
            continue;
        OvuProjectRevision& record = revisions.emplace_back();
        record.SetRevisionNumber(entry.revision);
        record.SetBackupRevisionNumber(entry.backup);
        record.SetParentRevisionNumber(info->GetInt("Information", "ParentRevision").value_or(0));
        record.SetRevisionComment(platform::ToWide(info->GetText("Information", "Comment")));
        record.SetRevisionSaveData(SaveDateOf(entry, found));
        record.SetRevisionFolderPath(entry.folder);
        record.SetRevisionProjectFilePath(datafolder::NativeFileOf(entry.folder));
        record.SetRevisionProjectXmlFilePath(datafolder::XmlFileOf(entry.folder));
        ReadVersions(entry, *info, record, projectFolder, hold);
    }
    return true;
}

bool OvuProjectRevisionManagerBase::GetProjectRevisionList(const std::wstring& projectFolder,
                                                           std::vector<OvuProjectRevision>& revisions) {
    return GetProjectRevisionListImpl(projectFolder, false, revisions);
}

bool OvuProjectRevisionManagerBase::GetProjectRevisionList(const std::string& projectFolder,
                                                           std::vector<OvuProjectRevision>& revisions) {
    return GetProjectRevisionList(platform::ToWide(projectFolder), revisions);
}

bool OvuProjectRevisionManagerBase::GetBackupProjectRevisionList(const std::wstring& projectFolder,
                                                                 std::vector<OvuProjectRevision>& backups) {
    return GetProjectRevisionListImpl(projectFolder, true, backups);
}

bool OvuProjectRevisionManagerBase::GetBackupProjectRevisionList(const std::string& projectFolder,
                                                                 std::vector<OvuProjectRevision>& backups) {
    return GetBackupProjectRevisionList(platform::ToWide(projectFolder), backups);
}

bool OvuProjectRevisionManagerBase::IsLeafProjectRevision(const std::wstring& projectFolder, int revision) {
    std::vector<OvuProjectRevision> revisions;
    if (!GetProjectRevisionList(projectFolder, revisions))
        return false;
    const auto has = [&](auto projection) {
        return std::ranges::find(revisions, revision, projection) != revisions.end();
    };
    return has(&OvuProjectRevision::GetRevisionNumber) && !has(&OvuProjectRevision::GetParentRevisionNumber);
}

bool OvuProjectRevisionManagerBase::IsExistBackupRevision(const std::wstring& projectFolder) {
    const std::wstring folder = datafolder::RevisionProjectFolder(projectFolder);
    for (const platform::FolderEntry& found : platform::ListWhatCanBeSeen(folder)) {
        int revision = 0;
        int backup = 0;
        const std::wstring path = JoinPath(folder, found.name);
        std::wstring infoFile;
        if (found.info.kind == platform::FileKind::Folder && ParseBackupRevisionNumber(found.name, revision, backup) &&
            platform::FoundFile(datafolder::NativeFileOf(path)) &&
            (platform::FoundFile(datafolder::InfoFileOf(path)) ||
             SearchSubstituteBackupRevisionInfoFilePath(folder, revision, backup, infoFile)))
            return true;
    }
    return false;
}

bool OvuProjectRevisionManagerBase::IsExistBackupRevision(const std::string& projectFolder) {
    return IsExistBackupRevision(platform::ToWide(projectFolder));
}

bool OvuProjectRevisionManagerBase::ParseBackupRevisionNumber(std::wstring name, int& revision, int& backup) {
    revision = backup = -1;
    std::ranges::replace(name, L'~', L' ');
    std::wistringstream stream(name);
    stream.imbue(std::locale::classic()); // The host's locale might group digits.
    long long first = 0;
    long long second = 0;
    if (!(stream >> first) || stream.eof() || !(stream >> second) || !(stream >> std::ws).eof())
        return false;
    if (first < 0 || second <= 0 || first > std::numeric_limits<int>::max() || second > std::numeric_limits<int>::max())
        return false;
    revision = static_cast<int>(first);
    backup = static_cast<int>(second);
    return true;
}

bool OvuProjectRevisionManagerBase::SearchSubstituteBackupRevisionInfoFilePath(
    const std::wstring& revisionProjectFolder, int revision, int backup, std::wstring& infoFile) {
    infoFile.clear();
    for (int candidate = backup; candidate >= 0; --candidate) {
        const std::wstring folder = candidate > 0
                                        ? GetBackupRevisionNumberFolderPath(revisionProjectFolder, revision, candidate)
                                        : GetRevisionNumberFolderPath(revisionProjectFolder, revision);
        if (const std::wstring file = datafolder::InfoFileOf(folder); platform::FoundFile(file)) {
            infoFile = file;
            return true;
        }
    }
    return false;
}

bool OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber(const std::wstring& revisionRoot, int revision,
                                                                   int backup,
                                                                   const RevisionReferenceFileInfo& category,
                                                                   int& store) {
    const std::wstring folder = JoinPath(revisionRoot, GetRevisionProjectFolderName());
    std::wstring infoFile;
    if (backup > 0)
        infoFile = datafolder::InfoFileOf(GetBackupRevisionNumberFolderPath(folder, revision, backup));
    if (backup <= 0 || !platform::FoundFile(infoFile)) {
        if (revision == 0) {
            store = 0;
            return true;
        }
        infoFile = datafolder::InfoFileOf(GetRevisionNumberFolderPath(folder, revision));
    }
    return GetReferenceFileRevisionNumber(infoFile, category, store);
}

bool OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber(const std::wstring& revisionRoot, int revision,
                                                                   const RevisionReferenceFileInfo& category,
                                                                   int& store) {
    return GetReferenceFileRevisionNumber(revisionRoot, revision, -1, category, store);
}

bool OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber(const std::wstring& infoFile,
                                                                   const RevisionReferenceFileInfo& category,
                                                                   int& store) {
    const std::optional<OvuIniFile> info = platform::FoundFile(infoFile) ? OvuIniFile::Read(infoFile) : std::nullopt;
    if (!info)
        return false;
    store = info->GetInt("ReferenceInfo", platform::ToUtf8(category.key)).value_or(0);
    return true;
}

} // namespace ovbase
