#include "datafolder/RevisionStore.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace ovbase::datafolder {
namespace {

using Manager = OvuProjectRevisionManagerBase;

constexpr std::wstring_view kKeptSuffix = L".prev";

struct DateKey {
    const char* key;
    int std::tm::*field;
};

constexpr DateKey kDateKeys[]{
    {"SaveDate_Year", &std::tm::tm_year}, {"SaveDate_Month", &std::tm::tm_mon}, {"SaveDate_Day", &std::tm::tm_mday},
    {"SaveDate_Hour", &std::tm::tm_hour}, {"SaveDate_Min", &std::tm::tm_min},   {"SaveDate_Sec", &std::tm::tm_sec},
};

bool RewriteInfo(const std::wstring& infoFile, const std::function<bool(OvuIniFile&)>& edit) {
    // Update would make a missing file; a revision without one is no revision, and must not become one.
    return platform::IsFile(infoFile) && OvuIniFile::Update(infoFile, edit);
}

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

int LatestNumberedFolder(const std::wstring& folder) {
    int latest = 0;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        if (entry.info.kind == platform::FileKind::Folder)
            latest = std::max(latest, LeadingNumber(entry.name));
    }
    return latest;
}

std::vector<std::wstring> SelectNames(const std::wstring& folder, const std::wstring& pattern, bool filesOnly) {
    std::vector<std::wstring> names;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        const bool wanted =
            filesOnly ? entry.info.kind == platform::FileKind::Regular : entry.info.kind != platform::FileKind::Other;
        if (wanted && entry.name.ends_with(pattern))
            names.push_back(entry.name);
    }
    return names;
}

bool CopyCategoryFiles(const std::wstring& from, const std::wstring& to, const std::wstring& pattern) {
    return std::ranges::all_of(SelectNames(from, pattern, true), [&](const std::wstring& name) {
        return platform::CopyFile(JoinPath(from, name), JoinPath(to, name));
    });
}

bool EqualCategoryFiles(const std::wstring& source, const std::wstring& store, const std::wstring& pattern) {
    const std::vector<std::wstring> names = SelectNames(source, pattern, false);
    if (names.size() != SelectNames(store, pattern, false).size())
        return false;
    return std::ranges::all_of(names, [&](const std::wstring& name) {
        return Manager::IsSameFile(JoinPath(source, name), JoinPath(store, name));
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

bool RewriteParent(const std::wstring& infoFile, int parent) {
    return RewriteInfo(infoFile,
                       [&](OvuIniFile& info) { return info.SetInt("Information", "ParentRevision", parent); });
}

bool RewriteComment(const std::wstring& infoFile, const std::wstring& comment) {
    const std::string text = CommentValue(comment);
    return RewriteInfo(infoFile, [&](OvuIniFile& info) { return info.SetText("Information", "Comment", text); });
}

bool SetSaveDate(OvuIniFile& info, std::time_t date) {
    std::tm broken{};
    if (!gmtime_r(&date, &broken))
        return false;
    return std::ranges::all_of(
        kDateKeys, [&](const DateKey& key) { return info.SetInt("Information", key.key, broken.*key.field); });
}

std::optional<std::time_t> ReadSaveDate(const std::wstring& infoFile) {
    const std::optional<OvuIniFile> info = OvuIniFile::Read(infoFile);
    if (!info)
        return std::nullopt;
    std::tm broken{};
    for (const DateKey& date : kDateKeys) {
        const std::optional<int> value = info->GetInt("Information", date.key);
        if (!value)
            return std::nullopt;
        broken.*date.field = *value;
    }
    return timegm(&broken);
}

std::wstring KeptFileOf(const std::wstring& revisionFolder, const std::wstring& sessionFile) {
    return JoinPath(revisionFolder, FileName(sessionFile).Whole() + std::wstring(kKeptSuffix));
}

bool KeepSessionFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles) {
    return std::ranges::all_of(sessionFiles, [&](const std::wstring& file) {
        return !platform::Exists(file) || platform::CopyFile(file, KeptFileOf(revisionFolder, file));
    });
}

bool PutBackSessionFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles) {
    bool allBack = true;
    for (const std::wstring& file : sessionFiles) {
        const std::wstring kept = KeptFileOf(revisionFolder, file);
        if (platform::IsFile(kept))
            allBack = platform::CopyFile(kept, file) && allBack;
    }
    // Only when all are back: a kept file that outlived its save would later put an old project back.
    return allBack && DiscardKeptFiles(revisionFolder, sessionFiles);
}

bool DiscardKeptFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles) {
    bool discarded = true;
    for (const std::wstring& file : sessionFiles)
        discarded = platform::RemoveFile(KeptFileOf(revisionFolder, file)) && discarded;
    // Kept files that a power loss brought back would be put back once more, over newer project files.
    return discarded && platform::SyncFolder(revisionFolder);
}

std::vector<std::wstring> FindInterruptedSaves(const std::wstring& projectFolder,
                                               const std::vector<std::wstring>& sessionFiles) {
    const std::wstring folder = RevisionProjectFolder(projectFolder);
    std::vector<std::pair<int, std::wstring>> found;
    for (const platform::FolderEntry& entry : platform::ListFolder(folder)) {
        const std::wstring revisionFolder = JoinPath(folder, entry.name);
        const int number = LeadingNumber(entry.name);
        const auto holdsKeptFile = [&](const std::wstring& file) {
            return platform::IsFile(KeptFileOf(revisionFolder, file));
        };
        if (entry.info.kind == platform::FileKind::Folder && number > 0 && std::to_wstring(number) == entry.name &&
            !platform::Exists(InfoFileOf(revisionFolder)) && std::ranges::any_of(sessionFiles, holdsKeptFile))
            found.emplace_back(number, revisionFolder);
    }
    std::ranges::sort(found, std::greater());
    std::vector<std::wstring> folders;
    folders.reserve(found.size());
    for (auto& [number, revisionFolder] : found)
        folders.push_back(std::move(revisionFolder));
    return folders;
}

} // namespace ovbase::datafolder
