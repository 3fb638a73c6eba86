#include "datafolder/RevisionStore.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "projectfile/ProjectFileEnv.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>

namespace ovbase::datafolder {
namespace {

using Manager = OvuProjectRevisionManagerBase;

constexpr std::wstring_view kKeptSuffix = L".prev";
constexpr std::wstring_view kNewStoresFileName = L"NewStores.prev";

/// A revision folder's name as a save gives it: a number above 0, without sign or leading zeros.
bool IsRevisionFolderName(const std::wstring& name) {
    const int number = LeadingNumber(name);
    return number > 0 && std::to_wstring(number) == name;
}

/// The name that a delete gives a revision folder before it removes it: ".removing-", a UUID and "~". A folder of
/// that name is no revision any more, however much of it a crash leaves.
constexpr std::wstring_view kRemovalPrefix = L".removing-";

/// A name of this library's own making: `prefix`, a UUID and "~".
bool IsUuidName(std::wstring_view name, std::wstring_view prefix) {
    constexpr std::size_t kUuidLength = 36;
    if (name.size() != prefix.size() + kUuidLength + 1 || !name.starts_with(prefix) || !name.ends_with(L'~'))
        return false;
    return std::ranges::all_of(name.substr(prefix.size(), kUuidLength), [](wchar_t c) {
        return c == L'-' || (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    });
}

/// The name that a replacement gives its file until it is complete.
bool IsReplacementName(std::wstring_view name) {
    return IsUuidName(name, L".tmp-");
}

bool IsRemovalName(std::wstring_view name) {
    return IsUuidName(name, kRemovalPrefix);
}

/// What a save keeps in its revision folder until it commits: the note of new stores, which it writes first, and the
/// session's project files as they were.
std::vector<std::wstring> SaveMarksOf(const std::wstring& revisionFolder,
                                      const std::vector<std::wstring>& sessionFiles) {
    std::vector<std::wstring> marks{NewStoresFileOf(revisionFolder)};
    for (const std::wstring& file : sessionFiles)
        marks.push_back(KeptFileOf(revisionFolder, file));
    return marks;
}

/// Logs that `question` cannot be answered because `path` could not be looked at, and gives the unknown answer.
std::nullopt_t CannotTell(std::string_view question, const std::wstring& path, int error) {
    LogWarning("cannot tell " + std::string(question) + ": cannot look at " + platform::ToUtf8(path) + ": " +
               platform::ErrorText(error));
    return std::nullopt;
}

/// The looks of one cleanup. The first that cannot tell what is there stops it whole, with a WARNING that says where
/// and why; from then on nothing is to be removed.
class Survey {
public:
    /// A folder's entries, none when it is not there; nothing when the listing is not whole.
    std::optional<std::vector<platform::FolderEntry>> List(const std::wstring& folder) {
        platform::Listing listing = platform::ListWholeFolder(folder);
        if (listing.FolderAbsent())
            return std::vector<platform::FolderEntry>();
        if (!listing.Whole())
            return Stop(folder, listing.error);
        return std::move(listing.entries);
    }

    /// Whether something is at the path; nothing when that cannot be told.
    std::optional<bool> IsThere(const std::wstring& path) {
        const platform::LookUp look = platform::Look(path);
        if (look.Unknown())
            return Stop(path, look.error);
        return look.There();
    }

    /// A file's text, empty when it is not there; nothing when it cannot be read.
    std::optional<std::optional<OvuIniFile>> ReadIni(const std::wstring& path) {
        platform::Reading reading = platform::ReadWholeFile(path, kMaxInfoFileBytes);
        if (reading.Absent())
            return std::optional<OvuIniFile>();
        if (!reading.bytes)
            return Stop(path, reading.error);
        return std::optional(OvuIniFile(std::move(*reading.bytes)));
    }

    std::nullopt_t Stop(const std::wstring& path, int error) {
        return StopAt("cannot look at " + platform::ToUtf8(path) + ": " + platform::ErrorText(error));
    }

    /// Stops at a file that could be read but not understood.
    std::nullopt_t Damaged(const std::wstring& path, const std::string& what) {
        return StopAt("the revision information file " + platform::ToUtf8(path) + " " + what);
    }

private:
    std::nullopt_t StopAt(const std::string& reason) {
        LogWarning("the remains of interrupted saves, opens and deletes stay where they are: " + reason);
        return std::nullopt;
    }
};

/// What saves, opens and deletes that were cut short left in a project.
struct Debris {
    /// Revision folders of saves that never committed: they carry a save's marks and no "RevInfo.dat".
    std::vector<std::wstring> unfinishedSaves;
    /// Revision folders without "RevInfo.dat" and without marks that hold nothing but replacements' temporary files: a
    /// save that died before its first mark was complete. Their files are among `replacements`.
    std::vector<std::wstring> emptySaves;
    /// Folders that a delete had taken out of the revisions and not yet removed.
    std::vector<std::wstring> removals;
    /// Temporary files of replacements that never completed.
    std::vector<std::wstring> replacements;
    /// A save's marks beside the "RevInfo.dat" that it committed; nothing reads them any more.
    std::vector<std::wstring> keptFiles;

    bool Empty() const {
        return unfinishedSaves.empty() && emptySaves.empty() && removals.empty() && replacements.empty() &&
               keptFiles.empty();
    }
};

/// Adds the temporary files of replacements in `folder`; false when the folder cannot be listed whole.
bool AddReplacements(Survey& survey, const std::wstring& folder, Debris& debris) {
    const auto entries = survey.List(folder);
    if (!entries)
        return false;
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.info.kind == platform::FileKind::Regular && IsReplacementName(entry.name))
            debris.replacements.push_back(JoinPath(folder, entry.name));
    }
    return true;
}

/// Sorts one numbered revision folder; false when something in it cannot be looked at.
bool AddRevisionFolder(Survey& survey, const std::wstring& revisionFolder,
                       const std::vector<std::wstring>& sessionFiles, Debris& debris) {
    const std::optional<bool> committed = survey.IsThere(InfoFileOf(revisionFolder));
    if (!committed)
        return false;
    std::vector<std::wstring> marks;
    for (const std::wstring& mark : SaveMarksOf(revisionFolder, sessionFiles)) {
        const std::optional<bool> there = survey.IsThere(mark);
        if (!there)
            return false;
        if (*there)
            marks.push_back(mark);
    }
    if (*committed) {
        std::ranges::move(marks, std::back_inserter(debris.keptFiles));
        return true;
    }
    if (!marks.empty()) {
        debris.unfinishedSaves.push_back(revisionFolder);
        return true;
    }
    // Without a mark the folder is a save's only while it holds nothing that a save did not begin to write.
    const auto entries = survey.List(revisionFolder);
    if (!entries)
        return false;
    const bool onlyTemporary = std::ranges::all_of(*entries, [](const platform::FolderEntry& entry) {
        return entry.info.kind == platform::FileKind::Regular && IsReplacementName(entry.name);
    });
    if (onlyTemporary) {
        debris.emptySaves.push_back(revisionFolder);
        return AddReplacements(survey, revisionFolder, debris);
    }
    return true;
}

/// The folders where files are replaced: the session's project files and the categories' files, the store and its
/// folders.
std::vector<std::wstring> ReplacementFolders(Survey& survey, const std::wstring& projectFolder,
                                             const std::vector<Category>& categories, bool& whole) {
    std::vector<std::wstring> folders{projectFolder, RevisionRoot(projectFolder)};
    for (const Category& category : categories) {
        const std::wstring source = JoinPath(projectFolder, category.sourceFolder);
        if (std::ranges::find(folders, source) == folders.end())
            folders.push_back(source);
    }
    whole = false;
    const auto stores = survey.List(RevisionRoot(projectFolder));
    if (!stores)
        return folders;
    for (const platform::FolderEntry& entry : *stores) {
        if (entry.info.kind != platform::FileKind::Folder)
            continue;
        const std::wstring store = JoinPath(RevisionRoot(projectFolder), entry.name);
        folders.push_back(store);
        const auto inner = survey.List(store);
        if (!inner)
            return folders;
        for (const platform::FolderEntry& numbered : *inner) {
            if (numbered.info.kind == platform::FileKind::Folder)
                folders.push_back(JoinPath(store, numbered.name));
        }
    }
    whole = true;
    return folders;
}

/// All that was left, or nothing when some of it could not be looked at.
std::optional<Debris> FindDebris(Survey& survey, const std::wstring& projectFolder,
                                 const std::vector<std::wstring>& sessionFiles,
                                 const std::vector<Category>& categories) {
    Debris debris;
    const std::wstring folder = RevisionProjectFolder(projectFolder);
    const auto entries = survey.List(folder);
    if (!entries)
        return std::nullopt;
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.info.kind != platform::FileKind::Folder)
            continue;
        const std::wstring revisionFolder = JoinPath(folder, entry.name);
        if (IsRemovalName(entry.name))
            debris.removals.push_back(revisionFolder);
        else if (IsRevisionFolderName(entry.name) && !AddRevisionFolder(survey, revisionFolder, sessionFiles, debris))
            return std::nullopt;
    }
    bool whole = false;
    for (const std::wstring& replaced : ReplacementFolders(survey, projectFolder, categories, whole)) {
        if (!whole || !AddReplacements(survey, replaced, debris))
            return std::nullopt;
    }
    return debris;
}

/// Whether a line of the file heads the section that holds the store numbers; a missing section means a damaged file,
/// unlike a missing key.
bool HasReferenceSection(const OvuIniFile& info) {
    constexpr std::string_view kHeader = "[ReferenceInfo]";
    return std::ranges::any_of(info.Lines(), [&](const std::string_view line) {
        const std::string_view text = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
        return text.size() >= kHeader.size() && platform::EqualsIgnoreCase(text.substr(0, kHeader.size()), kHeader);
    });
}

/// The stores that some information file names, by store folder; nothing when one of them cannot be read, or names
/// a store in a way that cannot be read as a number.
std::optional<std::map<std::wstring, std::set<int>>> ReferencedStores(Survey& survey, const std::wstring& projectFolder,
                                                                      const std::vector<Category>& categories) {
    const std::wstring folder = RevisionProjectFolder(projectFolder);
    const auto entries = survey.List(folder);
    if (!entries)
        return std::nullopt;
    std::map<std::wstring, std::set<int>> referenced;
    // Every folder counts, backups too: each of them may name stores.
    for (const platform::FolderEntry& entry : *entries) {
        if (entry.info.kind != platform::FileKind::Folder)
            continue;
        const std::wstring infoFile = InfoFileOf(JoinPath(folder, entry.name));
        const auto info = survey.ReadIni(infoFile);
        if (!info)
            return std::nullopt;
        if (!*info)
            continue;
        // A file without the section is damaged, not one that names no store: what it named is not known.
        if (!HasReferenceSection(**info))
            return survey.Damaged(infoFile, "has no [ReferenceInfo] section");
        for (const Category& category : categories) {
            const std::string key = platform::ToUtf8(category.key);
            const std::optional<int> store = (*info)->GetInt("ReferenceInfo", key);
            if (!store && (*info)->FindText("ReferenceInfo", key))
                return survey.Damaged(infoFile, "names no store for " + key);
            // A missing key is store 0, which is never removed.
            if (store)
                referenced[category.storeFolder].insert(*store);
        }
    }
    return referenced;
}

/// The stores that unfinished saves noted and made, and that no information file names.
std::optional<std::vector<std::wstring>> UnusedNewStores(Survey& survey, const std::wstring& projectFolder,
                                                         const std::vector<std::wstring>& unfinishedSaves,
                                                         const std::vector<Category>& categories) {
    std::vector<std::wstring> unused;
    if (unfinishedSaves.empty())
        return unused;
    const auto referenced = ReferencedStores(survey, projectFolder, categories);
    if (!referenced)
        return std::nullopt;
    for (const std::wstring& revisionFolder : unfinishedSaves) {
        const auto note = survey.ReadIni(NewStoresFileOf(revisionFolder));
        if (!note)
            return std::nullopt;
        for (const Category& category : *note ? categories : std::vector<Category>()) {
            const std::optional<int> store = (*note)->GetInt("NewStores", platform::ToUtf8(category.storeFolder));
            const auto found = referenced->find(category.storeFolder);
            if (!store || *store <= 0 || (found != referenced->end() && found->second.contains(*store)))
                continue;
            const std::wstring stored =
                JoinPath(JoinPath(RevisionRoot(projectFolder), category.storeFolder), std::to_wstring(*store));
            const std::optional<bool> there = survey.IsThere(stored);
            if (!there)
                return std::nullopt;
            if (*there)
                unused.push_back(stored);
        }
    }
    return unused;
}

/// Removes what the cleanup found, logging what stays with the system's reason.
void RemoveLogged(const std::wstring& path, bool tree, const std::string& what) {
    errno = 0;
    if (tree ? platform::RemoveTree(path) : platform::RemoveFile(path))
        return;
    const int error = errno;
    LogWarning("cannot remove " + what + " " + platform::ToUtf8(path) +
               (error != 0 ? ": " + platform::ErrorText(error) : std::string()));
}

struct DateKey {
    const char* key;
    int std::tm::*field;
};

constexpr DateKey kDateKeys[]{
    {"SaveDate_Year", &std::tm::tm_year}, {"SaveDate_Month", &std::tm::tm_mon}, {"SaveDate_Day", &std::tm::tm_mday},
    {"SaveDate_Hour", &std::tm::tm_hour}, {"SaveDate_Min", &std::tm::tm_min},   {"SaveDate_Sec", &std::tm::tm_sec},
};

} // namespace

std::wstring RevisionRoot(const std::wstring& projectFolder) {
    return JoinPath(projectFolder, OvuDataFolder::GetFolderNameW(OvuDataFolder::FolderClassifyType::Revision));
}

std::wstring RevisionProjectFolder(const std::wstring& projectFolder) {
    return JoinPath(RevisionRoot(projectFolder), kRevisionProjectFolderName);
}

std::wstring RevisionFolder(const std::wstring& projectFolder, int revision) {
    return JoinPath(RevisionProjectFolder(projectFolder), std::to_wstring(revision));
}

std::wstring InfoFileOf(const std::wstring& revisionFolder) {
    return JoinPath(revisionFolder, kInformationFileName);
}

std::wstring NativeFileOf(const std::wstring& revisionFolder) {
    return JoinPath(revisionFolder, std::wstring(kRevisionProjectFileName).append(kRevisionProjectFileExtension));
}

std::wstring XmlFileOf(const std::wstring& revisionFolder) {
    return JoinPath(revisionFolder, std::wstring(kRevisionProjectFileName).append(kRevisionProjectXmlFileExtension));
}

int LeadingNumber(std::wstring_view name) {
    std::size_t digits = name.starts_with(L'-') || name.starts_with(L'+') ? 1 : 0;
    while (digits < name.size() && name[digits] >= L'0' && name[digits] <= L'9')
        ++digits;
    std::string text = platform::ToUtf8(name.substr(name.starts_with(L'+') ? 1 : 0, digits));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? value : 0;
}

std::optional<int> LatestNumberedFolder(const std::wstring& folder) {
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole() && !listing.FolderAbsent())
        return CannotTell("which number is the latest taken", folder, listing.error);
    int latest = 0;
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind == platform::FileKind::Folder)
            latest = std::max(latest, LeadingNumber(entry.name));
    }
    return latest;
}

std::optional<std::vector<std::wstring>> SelectNames(const std::wstring& folder, const std::wstring& pattern,
                                                     bool filesOnly) {
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole() && !listing.FolderAbsent()) {
        errno = listing.error;
        return std::nullopt;
    }
    std::vector<std::wstring> names;
    for (const platform::FolderEntry& entry : listing.entries) {
        const bool wanted =
            filesOnly ? entry.info.kind == platform::FileKind::Regular : entry.info.kind != platform::FileKind::Other;
        if (wanted && entry.name.ends_with(pattern))
            names.push_back(entry.name);
    }
    return names;
}

bool CopyCategoryFiles(const std::wstring& from, const std::wstring& to, const std::wstring& pattern) {
    const auto names = SelectNames(from, pattern, true);
    return names && std::ranges::all_of(*names, [&](const std::wstring& name) {
               return platform::CopyFile(JoinPath(from, name), JoinPath(to, name));
           });
}

std::optional<bool> CompareFiles(const std::wstring& a, const std::wstring& b) {
    const platform::File first(a, platform::File::Mode::Read);
    if (!first)
        return std::nullopt;
    const platform::File second(b, platform::File::Mode::Read);
    if (!second)
        return std::nullopt;
    // Each size is read once: the loop below must neither end early on a size that could not be read nor step by 0.
    const std::optional<std::uint64_t> size = first.Size();
    if (!size)
        return std::nullopt;
    const std::optional<std::uint64_t> otherSize = second.Size();
    if (!otherSize)
        return std::nullopt;
    if (*size != *otherSize)
        return false;
    constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
    const std::size_t block = std::min<std::uint64_t>(*size, kBlockBytes);
    std::vector<char> blockA(block);
    std::vector<char> blockB(block);
    for (std::uint64_t offset = 0; offset < *size; offset += block) {
        const std::size_t length = std::min<std::uint64_t>(block, *size - offset);
        if (!first.ReadAt(offset, blockA.data(), length) || !second.ReadAt(offset, blockB.data(), length))
            return std::nullopt;
        if (std::memcmp(blockA.data(), blockB.data(), length) != 0)
            return false;
    }
    return true;
}

bool EqualCategoryFiles(const std::wstring& source, const std::wstring& store, const std::wstring& pattern) {
    const auto names = SelectNames(source, pattern, false);
    const auto stored = SelectNames(store, pattern, false);
    if (!names || !stored || names->size() != stored->size())
        return false;
    // Files that could not be compared count as changed: the save then copies them into a store of its own.
    return std::ranges::all_of(*names, [&](const std::wstring& name) {
        return CompareFiles(JoinPath(source, name), JoinPath(store, name)).value_or(false);
    });
}

/// A reader takes blanks around a value, and one pair of quotes, for decoration.
bool NeedsQuotes(std::wstring_view text) {
    constexpr std::wstring_view kBlanks = L" \t\v\f";
    return !text.empty() &&
           (kBlanks.find(text.front()) != std::wstring_view::npos ||
            kBlanks.find(text.back()) != std::wstring_view::npos ||
            (text.size() >= 2 && text.front() == text.back() && (text.front() == L'"' || text.front() == L'\'')));
}

std::wstring StorableComment(std::wstring_view comment) {
    std::wstring text = platform::ReplaceAll(comment, L"\r\n", L" ");
    std::ranges::replace_if(
        text, [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    text.resize(std::min(text.size(), kMaxCommentLength));
    // Quotes would make it longer than a reader takes.
    if (NeedsQuotes(text))
        text.resize(std::min(text.size(), kMaxCommentLength - 2));
    return text;
}

std::string CommentValue(std::wstring_view comment) {
    const std::wstring text = StorableComment(comment);
    return platform::ToUtf8(NeedsQuotes(text) ? L'"' + text + L'"' : text);
}

StoreReadHold::StoreReadHold(const std::wstring& projectFolder) {
    m_locker.SetShowErrorMessage(false);
    m_held = m_locker.LockProject(projectFolder, OvuDataFolder::LockMode::Read);
}

bool UpdateInfoFile(const std::wstring& infoFile, const std::function<bool(OvuIniFile&)>& edit) {
    // A file that is not there is no revision, and must not become one; one that cannot be read must not be made anew.
    // Every writer of an information file, in any process, takes its turn here: a comment change and the versions
    // that a listing caches would otherwise each write back the file as it was before the other's change.
    return OvuIniFile::UpdateExisting(infoFile, edit, kMaxInfoFileBytes);
}

bool RewriteParent(const std::wstring& infoFile, int parent) {
    return UpdateInfoFile(infoFile,
                          [&](OvuIniFile& info) { return info.SetInt("Information", "ParentRevision", parent); });
}

bool RewriteComment(const std::wstring& infoFile, const std::wstring& comment) {
    const std::string text = CommentValue(comment);
    return UpdateInfoFile(infoFile, [&](OvuIniFile& info) { return info.SetText("Information", "Comment", text); });
}

bool SetSaveDate(OvuIniFile& info, std::time_t date) {
    std::tm broken{};
    if (!gmtime_r(&date, &broken))
        return false;
    return std::ranges::all_of(
        kDateKeys, [&](const DateKey& key) { return info.SetInt("Information", key.key, broken.*key.field); });
}

std::optional<std::time_t> ReadSaveDate(const OvuIniFile& info) {
    std::tm broken{};
    for (const DateKey& date : kDateKeys) {
        const std::optional<int> value = info.GetInt("Information", date.key);
        if (!value)
            return std::nullopt;
        broken.*date.field = *value;
    }
    return timegm(&broken);
}

bool MaySave(const OvuDataFolder& dataFolder) {
    return dataFolder.GetProjectLockMode() == OvuDataFolder::LockMode::None || dataFolder.IsSessionLockedForWriting();
}

std::wstring KeptFileOf(const std::wstring& revisionFolder, const std::wstring& sessionFile) {
    return JoinPath(revisionFolder, FileName(sessionFile).Whole() + std::wstring(kKeptSuffix));
}

bool KeepSessionFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles,
                      const std::wstring& keptBy) {
    return std::ranges::all_of(sessionFiles, [&](const std::wstring& file) {
        const std::wstring source = keptBy.empty() ? file : KeptFileOf(keptBy, file);
        const platform::LookUp look = platform::Look(source);
        // A file that could not be looked at must not be kept as one that was not there: putting that back removes it.
        if (look.Unknown())
            LogWarning("cannot look at " + platform::ToUtf8(source) + ": " + platform::ErrorText(look.error));
        return look.Absent() || (look.There() && platform::CopyFile(source, KeptFileOf(revisionFolder, file)));
    });
}

bool PutBackSessionFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles) {
    bool allBack = true;
    for (const std::wstring& file : sessionFiles) {
        const std::wstring kept = KeptFileOf(revisionFolder, file);
        const platform::LookUp look = platform::Look(kept);
        if (look.Unknown())
            LogWarning("cannot look at " + platform::ToUtf8(kept) + ": " + platform::ErrorText(look.error));
        if (!look.Absent())
            allBack = look.There() && platform::CopyFile(kept, file) && allBack;
    }
    // Only when all are back: a kept file that outlived its save would later put an old project back.
    return allBack && DiscardKeptFiles(revisionFolder, sessionFiles);
}

bool DiscardKeptFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles) {
    bool discarded = true;
    // The XML project file, kept last, goes first: without it the others are no longer a save's to put back.
    for (auto file = sessionFiles.rbegin(); file != sessionFiles.rend(); ++file)
        discarded = platform::RemoveFile(KeptFileOf(revisionFolder, *file)) && discarded;
    // Kept files that a power loss brought back would be put back once more, over newer project files.
    return discarded && platform::SyncFolder(revisionFolder);
}

std::optional<std::vector<std::wstring>> FindInterruptedSaves(const std::wstring& projectFolder,
                                                              const std::vector<std::wstring>& sessionFiles) {
    const std::wstring folder = RevisionProjectFolder(projectFolder);
    const auto cannotLook = [](const std::wstring& path, int error) {
        return CannotTell("whether a save was cut short", path, error);
    };
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole() && !listing.FolderAbsent())
        return cannotLook(folder, listing.error);
    std::vector<std::pair<int, std::wstring>> found;
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind != platform::FileKind::Folder || !IsRevisionFolderName(entry.name))
            continue;
        const std::wstring revisionFolder = JoinPath(folder, entry.name);
        const std::wstring infoFile = InfoFileOf(revisionFolder);
        const platform::LookUp info = platform::Look(infoFile);
        if (info.Unknown())
            return cannotLook(infoFile, info.error);
        if (info.There())
            continue;
        // The XML project file is kept last and discarded first, so the others count only beside it: without it they
        // are what a save killed while it kept them, or a removal cut short, left; the session's files are then its
        // own.
        const std::wstring keptXml = KeptFileOf(revisionFolder, sessionFiles.back());
        const platform::LookUp look = platform::Look(keptXml);
        if (look.Unknown())
            return cannotLook(keptXml, look.error);
        if (look.There())
            found.emplace_back(LeadingNumber(entry.name), revisionFolder);
    }
    std::ranges::sort(found, std::greater());
    std::vector<std::wstring> folders;
    folders.reserve(found.size());
    for (auto& [number, revisionFolder] : found)
        folders.push_back(std::move(revisionFolder));
    return folders;
}

std::optional<bool> LaterRevisionCommitted(const std::wstring& projectFolder, const std::wstring& revisionFolder) {
    const std::wstring folder = RevisionProjectFolder(projectFolder);
    const int number = LeadingNumber(FileName(revisionFolder).Whole());
    const auto cannotLook = [](const std::wstring& path, int error) {
        return CannotTell("whether a revision was committed after a save that was cut short", path, error);
    };
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole())
        return cannotLook(folder, listing.error);
    for (const platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind != platform::FileKind::Folder || !IsRevisionFolderName(entry.name) ||
            LeadingNumber(entry.name) <= number)
            continue;
        const std::wstring infoFile = InfoFileOf(JoinPath(folder, entry.name));
        const platform::LookUp info = platform::Look(infoFile);
        if (info.Unknown())
            return cannotLook(infoFile, info.error);
        if (info.There())
            return true;
    }
    return false;
}

std::optional<std::wstring> SaveToUndo(const std::wstring& projectFolder, const std::vector<std::wstring>& interrupted,
                                       const std::wstring& xmlFile) {
    if (interrupted.empty())
        return std::wstring();
    const std::wstring& latest = interrupted.front();
    const std::optional<bool> committedLater = LaterRevisionCommitted(projectFolder, latest);
    if (!committedLater)
        return std::nullopt;
    if (*committedLater)
        return std::wstring();
    const std::optional<bool> apply = KeptFilesStillApply(projectFolder, latest, xmlFile);
    if (!apply)
        return std::nullopt;
    return *apply ? latest : std::wstring();
}

std::optional<bool> KeptFilesStillApply(const std::wstring& projectFolder, const std::wstring& revisionFolder,
                                        const std::wstring& xmlFile) {
    const auto cannotLook = [](const std::wstring& path, int error) {
        return CannotTell("whether the project files that a save cut short kept still apply", path, error);
    };
    // Whether the session's XML project file is `other` byte for byte; nothing when either cannot be read.
    const auto sameAsSession = [&](const std::wstring& other) -> std::optional<bool> {
        const platform::LookUp look = platform::Look(other);
        if (look.Unknown())
            return cannotLook(other, look.error);
        if (!look.There() || look.info.kind != platform::FileKind::Regular)
            return false;
        errno = 0;
        const std::optional<bool> same = CompareFiles(xmlFile, other);
        if (!same)
            return cannotLook(other, errno != 0 ? errno : EIO);
        return *same;
    };
    const platform::LookUp session = platform::Look(xmlFile);
    if (session.Unknown())
        return cannotLook(xmlFile, session.error);
    if (!session.There() || session.info.kind != platform::FileKind::Regular)
        return true;
    const std::optional<bool> unchanged = sameAsSession(KeptFileOf(revisionFolder, xmlFile));
    if (!unchanged || *unchanged)
        return unchanged;
    // A copy leaves the XML project file of the revision it copied, byte for byte; the save itself may leave that of
    // its own unfinished revision.
    const std::optional<int> readHeld = HeldRevision(xmlFile);
    if (!readHeld)
        return std::nullopt;
    const int held = *readHeld;
    const std::wstring heldFolder = RevisionFolder(projectFolder, held);
    // A look that fails here goes on to the exact look at the held revision's information file below, which the
    // save's own folder lacks: the answer is the same.
    if (held <= 0 || platform::FoundSameFile(heldFolder, revisionFolder))
        return true;
    const platform::LookUp heldInfo = platform::Look(InfoFileOf(heldFolder));
    if (heldInfo.Unknown())
        return cannotLook(InfoFileOf(heldFolder), heldInfo.error);
    if (!heldInfo.There())
        return true;
    const std::optional<bool> copied = sameAsSession(XmlFileOf(heldFolder));
    return copied ? std::optional<bool>(!*copied) : std::nullopt;
}

std::optional<int> HeldRevision(const std::wstring& xmlFile) {
    const platform::Reading reading = platform::ReadWholeFile(xmlFile);
    if (reading.Absent())
        return -1;
    if (!reading.bytes)
        return CannotTell("which revision the session holds", xmlFile, reading.error);
    return projectfile::ReadEnvInfoFromBytes(*reading.bytes, xmlFile).projectRevision;
}

bool RemoveUnfinishedSave(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles) {
    const platform::Listing listing = platform::ListWholeFolder(revisionFolder, platform::Links::Refuse);
    if (listing.FolderAbsent())
        return true;
    if (!listing.Whole()) {
        LogWarning("cannot remove the unfinished revision folder " + platform::ToUtf8(revisionFolder) +
                   ": cannot list it: " + platform::ErrorText(listing.error));
        return false;
    }
    // The marks in the order they go: the kept files, the XML project file's first, then the note.
    std::vector<std::wstring> marks = SaveMarksOf(revisionFolder, sessionFiles);
    std::rotate(marks.begin(), marks.begin() + 1, marks.end());
    std::reverse(marks.begin(), marks.end() - 1);
    // A removal that answered failure may have been made: only what is still there stays.
    const auto remove = [](const std::wstring& path, const std::function<bool()>& removal) {
        errno = 0;
        if (removal())
            return true;
        const int error = errno;
        if (platform::Look(path, platform::Links::Refuse).Absent())
            return true;
        LogWarning("cannot remove " + platform::ToUtf8(path) + " of an unfinished save: " + platform::ErrorText(error));
        return false;
    };
    bool removed = true;
    for (const platform::FolderEntry& entry : listing.entries) {
        const std::wstring path = JoinPath(revisionFolder, entry.name);
        if (std::ranges::find(marks, path) == marks.end())
            removed = remove(path, [&] { return platform::RemoveTree(path); }) && removed;
    }
    // A mark goes only once everything else of the folder has gone.
    for (const std::wstring& mark : marks) {
        if (!removed || !remove(mark, [&] { return platform::RemoveFile(mark); }))
            return false;
    }
    return remove(revisionFolder, [&] { return platform::RemoveEmptyFolder(revisionFolder); });
}

std::wstring RemovalFolderFor(const std::wstring& projectFolder) {
    return JoinPath(RevisionProjectFolder(projectFolder),
                    std::wstring(kRemovalPrefix) + platform::ToWide(platform::RandomUuid()) + L'~');
}

std::wstring NewStoresFileOf(const std::wstring& revisionFolder) {
    return JoinPath(revisionFolder, kNewStoresFileName);
}

bool NoteNewStores(const std::wstring& projectFolder, const std::wstring& revisionFolder,
                   const std::vector<Category>& categories) {
    OvuIniFile note;
    for (const Category& category : categories) {
        // A number noted too low would name a store that this save did not make, for a cleanup to remove.
        const std::optional<int> latest =
            LatestNumberedFolder(JoinPath(RevisionRoot(projectFolder), category.storeFolder));
        if (!latest || !note.SetInt("NewStores", platform::ToUtf8(category.storeFolder), *latest + 1))
            return false;
    }
    return platform::ReplaceFile(NewStoresFileOf(revisionFolder), note.Text());
}

std::string StoreProblem(const std::wstring& projectFolder, int revision, const Category& category) {
    const std::wstring infoFile = InfoFileOf(RevisionFolder(projectFolder, revision));
    const platform::Reading reading = platform::ReadWholeFile(infoFile, kMaxInfoFileBytes);
    if (!reading.bytes)
        return "cannot read the revision information file " + platform::ToUtf8(infoFile) + ": " +
               platform::ErrorText(reading.error);
    const OvuIniFile info(*reading.bytes);
    const std::string key = platform::ToUtf8(category.key);
    if (!HasReferenceSection(info))
        return "the revision information file " + platform::ToUtf8(infoFile) + " has no [ReferenceInfo] section";
    // A file written before a category existed lacks its key: the revision has no files of it, store 0.
    const std::optional<int> store =
        info.FindText("ReferenceInfo", key) ? info.GetInt("ReferenceInfo", key) : std::optional<int>(0);
    if (!store)
        return "the revision information file " + platform::ToUtf8(infoFile) + " names no store for " + key;
    const std::wstring stored =
        JoinPath(JoinPath(RevisionRoot(projectFolder), category.storeFolder), std::to_wstring(*store));
    if (*store == 0)
        return {};
    const platform::LookUp look = platform::Look(stored);
    if (look.Unknown())
        return "cannot look at the store " + platform::ToUtf8(stored) + " of revision " + std::to_string(revision) +
               ": " + platform::ErrorText(look.error);
    if (!look.There() || look.info.kind != platform::FileKind::Folder)
        return "the store " + platform::ToUtf8(stored) + " of revision " + std::to_string(revision) + " is missing";
    return {};
}

bool HasSaveDebris(const std::wstring& projectFolder, const std::vector<std::wstring>& sessionFiles,
                   const std::vector<Category>& categories) {
    Survey survey;
    const std::optional<Debris> debris = FindDebris(survey, projectFolder, sessionFiles, categories);
    return debris && !debris->Empty();
}

void RemoveSaveDebris(const std::wstring& projectFolder, const std::vector<std::wstring>& sessionFiles,
                      const std::vector<Category>& categories) {
    // Everything is looked at before anything goes, so that a look that fails anywhere changes nothing.
    Survey survey;
    const std::optional<Debris> debris = FindDebris(survey, projectFolder, sessionFiles, categories);
    if (!debris)
        return;
    // A store is only taken when every information file could be read, so that none of them can still refer to it.
    const auto unusedStores = UnusedNewStores(survey, projectFolder, debris->unfinishedSaves, categories);
    if (!unusedStores)
        return;
    for (const std::wstring& store : *unusedStores)
        RemoveLogged(store, true, "the unused store");
    // The folder with its note goes after the stores, so that a store whose removal was cut short stays known.
    for (const std::wstring& revisionFolder : debris->unfinishedSaves)
        RemoveUnfinishedSave(revisionFolder, sessionFiles);
    for (const std::wstring& removal : debris->removals)
        RemoveLogged(removal, true, "the remains of the deleted revision");
    for (const std::wstring& file : debris->replacements)
        RemoveLogged(file, false, "the unfinished replacement");
    for (const std::wstring& revisionFolder : debris->emptySaves) {
        if (!platform::RemoveEmptyFolder(revisionFolder))
            LogWarning("cannot remove the unfinished revision folder " + platform::ToUtf8(revisionFolder) + ": " +
                       platform::ErrorText(errno));
    }
    for (const std::wstring& file : debris->keptFiles)
        RemoveLogged(file, false, "the file that a finished save left");
}

} // namespace ovbase::datafolder
