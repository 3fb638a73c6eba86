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

/// Logs why a listing, or the look of `question`, gives up: `path` could not be looked at.
std::nullopt_t CannotLook(std::string_view question, const std::wstring& path, int error) {
    LogWarning("cannot tell " + std::string(question) + ": cannot look at " + platform::ToUtf8(path) + ": " +
               platform::ErrorText(error));
    return std::nullopt;
}

constexpr std::string_view kWhichRevisions = "which revisions there are";

std::time_t SaveDateOf(const ListedEntry& entry, const OvuIniFile& info, const platform::FolderEntry& folder) {
    if (!entry.substituted) {
        if (const auto date = datafolder::ReadSaveDate(info); date && *date > 0)
            return *date;
    }
    // Only picks a date to show: a file that cannot be looked at gives that of its folder.
    if (const auto file = platform::FoundInfo(datafolder::NativeFileOf(entry.folder)); file && file->modified > 0)
        return file->modified;
    return std::max<std::time_t>(folder.info.modified, 0);
}

/// The versions of the revision's XML file, which the first listing copies into "RevInfo.dat" for the next. The copy
/// waits for a hold on the project, so that it cannot bring back the file of a revision that is being deleted.
void ReadVersions(const ListedEntry& entry, const OvuIniFile& info, OvuProjectRevision& record,
                  const std::wstring& projectFolder, std::optional<datafolder::StoreReadHold>& hold) {
    // The versions only describe a revision: one whose XML file cannot be looked at or read is listed without them
    // this once, and nothing is cached for it.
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
    // A file that could not be read would leave versions of 0 in the cache, for every later listing to take.
    if (!env.envFound)
        return;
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

/// The information file that stands in for the missing one of backup `backup` of `revision`: that of a lower backup,
/// or else of the revision. Empty for none; nothing, logged, when one of them cannot be looked at, since a lower one
/// would then stand in for it.
std::optional<std::wstring> FindSubstitute(const std::wstring& revisionProjectFolder, int revision, int backup) {
    for (int candidate = backup; candidate >= 0; --candidate) {
        const std::wstring folder = datafolder::JoinPath(
            revisionProjectFolder,
            candidate > 0 ? std::to_wstring(revision) + L'~' + std::to_wstring(candidate) : std::to_wstring(revision));
        const std::wstring file = datafolder::InfoFileOf(folder);
        const platform::LookUp look = platform::Look(file);
        if (look.Unknown())
            return CannotLook("which information file stands for that of a backup", file, look.error);
        if (look.There() && look.info.kind == platform::FileKind::Regular)
            return file;
    }
    return std::wstring();
}

/// Whether a backup folder holds its revision project file; nothing, logged, when that cannot be looked at.
std::optional<bool> HasProjectFile(const std::wstring& backupFolder) {
    const std::wstring file = datafolder::NativeFileOf(backupFolder);
    const platform::LookUp look = platform::Look(file);
    if (look.Unknown())
        return CannotLook("which backups there are", file, look.error);
    return look.There() && look.info.kind == platform::FileKind::Regular;
}

} // namespace

bool OvuProjectRevisionManagerBase::GetProjectRevisionListImpl(const std::wstring& projectFolder, bool backups,
                                                               std::vector<OvuProjectRevision>& revisions) {
    revisions.clear();
    // A revision left out of the list would let a host take an older one for the newest, and copy it over the work
    // of the session: a list that cannot be whole is none.
    const auto cannotList = [&](const std::wstring& path, int error) {
        CannotLook(kWhichRevisions, path, error);
        revisions.clear();
        return false;
    };
    const std::wstring folder = datafolder::RevisionProjectFolder(projectFolder);
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (listing.FolderAbsent())
        return false;
    if (!listing.Whole())
        return cannotList(folder, listing.error);
    std::optional<datafolder::StoreReadHold> hold;
    for (const platform::FolderEntry& found : listing.entries) {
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
        } else if (!isBackup) {
            continue;
        } else if (const std::optional<bool> hasFile = HasProjectFile(entry.folder); !hasFile) {
            revisions.clear();
            return false;
        } else if (!*hasFile) {
            continue;
        }
        entry.infoFile = datafolder::InfoFileOf(entry.folder);
        // Read at once: a file that is not there is a save that has not committed, and is no revision yet.
        platform::Reading reading = platform::ReadWholeFile(entry.infoFile, datafolder::kMaxInfoFileBytes);
        if (!reading.bytes && !reading.Absent())
            return cannotList(entry.infoFile, reading.error);
        std::optional<OvuIniFile> info;
        if (reading.bytes) {
            info.emplace(std::move(*reading.bytes));
        } else if (backups) {
            const std::optional<std::wstring> substitute = FindSubstitute(folder, entry.revision, entry.backup);
            if (!substitute) {
                revisions.clear();
                return false;
            }
            if (substitute->empty())
                continue;
            platform::Reading other = platform::ReadWholeFile(*substitute, datafolder::kMaxInfoFileBytes);
            if (!other.bytes && !other.Absent())
                return cannotList(*substitute, other.error);
            if (!other.bytes)
                continue;
            entry.infoFile = *substitute;
            entry.substituted = true;
            info.emplace(std::move(*other.bytes));
        } else {
            continue;
        }

        OvuProjectRevision record;
        record.SetRevisionNumber(entry.revision);
        record.SetBackupRevisionNumber(entry.backup);
        record.SetParentRevisionNumber(info->GetInt("Information", "ParentRevision").value_or(0));
        record.SetRevisionComment(platform::ToWide(info->GetText("Information", "Comment")));
        record.SetRevisionSaveData(SaveDateOf(entry, *info, found));
        record.SetRevisionFolderPath(entry.folder);
        record.SetRevisionProjectFilePath(datafolder::NativeFileOf(entry.folder));
        record.SetRevisionProjectXmlFilePath(datafolder::XmlFileOf(entry.folder));
        ReadVersions(entry, *info, record, projectFolder, hold);
        revisions.push_back(std::move(record));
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
    const platform::Listing listing = platform::ListWholeFolder(folder);
    // What cannot be seen is no backup that is known; the listing of backups then fails too.
    if (!listing.Whole() && !listing.FolderAbsent()) {
        CannotLook("which backups there are", folder, listing.error);
        return false;
    }
    for (const platform::FolderEntry& found : listing.entries) {
        int revision = 0;
        int backup = 0;
        if (found.info.kind != platform::FileKind::Folder || !ParseBackupRevisionNumber(found.name, revision, backup))
            continue;
        const std::wstring path = JoinPath(folder, found.name);
        if (HasProjectFile(path).value_or(false) && !FindSubstitute(folder, revision, backup).value_or(L"").empty())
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
    infoFile = FindSubstitute(revisionProjectFolder, revision, backup).value_or(std::wstring());
    return !infoFile.empty();
}

bool OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber(const std::wstring& revisionRoot, int revision,
                                                                   int backup,
                                                                   const RevisionReferenceFileInfo& category,
                                                                   int& store) {
    const std::wstring folder = JoinPath(revisionRoot, GetRevisionProjectFolderName());
    if (backup > 0) {
        const std::wstring infoFile =
            datafolder::InfoFileOf(GetBackupRevisionNumberFolderPath(folder, revision, backup));
        // The revision's own numbers stand in only for a backup's file that is not there.
        const platform::LookUp look = platform::Look(infoFile);
        if (look.Unknown()) {
            CannotLook("which stores a backup uses", infoFile, look.error);
            return false;
        }
        if (look.There())
            return GetReferenceFileRevisionNumber(infoFile, category, store);
    }
    if (revision == 0) {
        store = 0;
        return true;
    }
    return GetReferenceFileRevisionNumber(datafolder::InfoFileOf(GetRevisionNumberFolderPath(folder, revision)),
                                          category, store);
}

bool OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber(const std::wstring& revisionRoot, int revision,
                                                                   const RevisionReferenceFileInfo& category,
                                                                   int& store) {
    return GetReferenceFileRevisionNumber(revisionRoot, revision, -1, category, store);
}

bool OvuProjectRevisionManagerBase::GetReferenceFileRevisionNumber(const std::wstring& infoFile,
                                                                   const RevisionReferenceFileInfo& category,
                                                                   int& store) {
    const platform::Reading reading = platform::ReadWholeFile(infoFile, datafolder::kMaxInfoFileBytes);
    if (!reading.bytes) {
        if (!reading.Absent())
            CannotLook("which stores a revision uses", infoFile, reading.error);
        return false;
    }
    store = OvuIniFile(*reading.bytes).GetInt("ReferenceInfo", platform::ToUtf8(category.key)).value_or(0);
    return true;
}

} // namespace ovbase
