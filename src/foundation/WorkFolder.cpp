#include "foundation/WorkFolder.h"

#include "foundation/TextArgument.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/Process.h"
#include "platform/UserFolders.h"

#include <array>
#include <cerrno>

namespace ovbase {
namespace {

using platform::SystemPath;

constexpr std::string_view kFolderPrefix = "STM_TMP_FOLDER";
constexpr const char* kDefaultRootName = "Stellmark";
/// A work folder's owners each mark it with a file "owner-<16 random hex digits>.lock" that they hold locked while they
/// run; two processes of one id in different PID namespaces share a folder, so a folder may have several.
constexpr std::string_view kMarkPrefix = "owner-";
constexpr std::string_view kMarkSuffix = ".lock";
constexpr std::size_t kMarkRandomBytes = 8;

std::string FolderNameOf(std::int32_t processId) {
    return std::string(kFolderPrefix) + std::to_string(processId);
}

bool IsMarkName(std::string_view name) {
    return name.starts_with(kMarkPrefix) && name.ends_with(kMarkSuffix);
}

/// 16 random hex digits.
std::string RandomHex() {
    std::array<std::uint8_t, kMarkRandomBytes> random{};
    platform::FillRandom(random);
    return platform::ToHex(random);
}

std::string NewMarkName() {
    return std::string(kMarkPrefix) + RandomHex() + std::string(kMarkSuffix);
}

enum class Owners {
    None,   ///< No marks, or only this process's own.
    Gone,   ///< Marks, and every one is free.
    MayRun, ///< Some mark is held, or could not be asked, or the folder could not be listed whole.
};

/// A process id says nothing of a process in another PID namespace or on another host, so only the marks tell. The
/// mark `ownMark` of this process is left aside.
Owners AskOwners(const SystemPath& folder, std::string_view ownMark) {
    const platform::Listing listing = platform::ListWholeFolder(folder, platform::Links::Refuse);
    if (!listing.Whole()) {
        LogWarning("keeps the work folder " + folder.string() +
                   ", which cannot be listed: " + platform::ErrorText(listing.error));
        return Owners::MayRun;
    }
    Owners owners = Owners::None;
    for (const platform::FolderEntry& entry : listing.entries) {
        const std::string name = platform::ToUtf8(entry.name);
        if (!IsMarkName(name) || name == ownMark)
            continue;
        const platform::MarkAnswer answer = platform::AskLifeMark(folder / name);
        if (answer.holder == platform::MarkHolder::Unknown)
            LogWarning("keeps the work folder " + folder.string() +
                       ", since an owner's mark cannot be asked: " + platform::ErrorText(answer.error));
        if (answer.holder != platform::MarkHolder::Gone)
            return Owners::MayRun;
        owners = Owners::Gone;
    }
    return owners;
}

/// Erases a folder whose owners have been asked. A process of the same id may take it up between that answer and the
/// erasing, so the folder is first moved aside, where nobody takes it up, and its owners are asked once more: one that
/// came just before the move shows there, and one that comes after it makes a new folder. False when the folder could
/// not be erased.
bool EraseAside(const SystemPath& folder, std::string_view ownMark) {
    // The name still starts with the prefix, so a folder left here is erased later.
    const SystemPath aside = folder.string() + ".erasing-" + RandomHex();
    if (!platform::Rename(folder, aside))
        return false;
    if (AskOwners(aside, ownMark) == Owners::MayRun) {
        LogWarning("keeps the work folder " + folder.string() + " as " + aside.string() +
                   ", since a process may have taken it up as it was to be erased");
        return true;
    }
    return platform::RemoveTree(aside);
}

} // namespace

WorkFolder& WorkFolder::GetInstance() {
    static auto& instance = *new WorkFolder;
    return instance;
}

bool WorkFolder::SetRoot(const std::wstring& root) {
    const std::lock_guard lock(m_mutex);
    if (!m_folder.empty() || root.size() > kMaxPathLength)
        return false;
    return UseRoot(root) || UseDefaultRoot();
}

SystemPath WorkFolder::Get() {
    const std::lock_guard lock(m_mutex);
    if (m_folder.empty())
        UseDefaultRoot();
    else if (!m_erased)
        MakeAgain();
    return m_folder;
}

void WorkFolder::Restore() {
    const std::lock_guard lock(m_mutex);
    m_erased = false;
    if (!m_folder.empty())
        MakeAgain();
}

bool WorkFolder::EraseUnused(bool own) {
    const std::lock_guard lock(m_mutex);
    if (m_folder.empty())
        return false;
    m_erased |= own;

    const SystemPath root = m_folder.Folder();
    const std::string ownName = m_folder.Name().string();
    // A forked child inherits the folder and its held mark from its parent, whose folder it stays; the child has none
    // of its own, so it treats the parent's as any other process's.
    const bool madeHere = ownName == FolderNameOf(platform::CurrentProcessId());
    // A root that cannot be listed whole may hold folders of ended processes that stay: the erasing is not complete.
    const platform::Listing listing = platform::ListWholeFolder(root, platform::Links::Refuse);
    bool erasedAll = listing.Whole();
    if (!erasedAll)
        LogWarning("cannot list the work folders in " + root.string() + ": " + platform::ErrorText(listing.error));
    for (const platform::FolderEntry& entry : listing.entries) {
        const std::string name = platform::ToUtf8(entry.name);
        // In a path a backslash would separate, and lead to some other folder.
        const bool isWorkFolder = entry.info.kind == platform::FileKind::Folder && name.starts_with(kFolderPrefix) &&
                                  platform::IsPlainName(name);
        if (!isWorkFolder)
            continue;
        // A folder without marks stays: an older version made it, or its owner is making it just now. This process's
        // own goes when it asks for that, unless another process of its id, in another PID namespace, uses it too.
        const bool isOwn = madeHere && name == ownName;
        if (isOwn && !own)
            continue;
        const std::string ownMark = isOwn ? m_markName : std::string();
        const Owners owners = AskOwners(root / name, ownMark);
        if (isOwn ? owners == Owners::MayRun : owners != Owners::Gone)
            continue;
        const bool erased = EraseAside(root / name, ownMark);
        erasedAll &= erased;
        if (isOwn && erased)
            m_mark.Release();
    }
    return erasedAll;
}

bool WorkFolder::UseRoot(const SystemPath& root) {
    const SystemPath folder = root / FolderNameOf(platform::CurrentProcessId());
    if (!root.string().starts_with('/') || folder.wstring().size() > kMaxPathLength)
        return false;
    if (!platform::MakeFolders(root) || !platform::MakePrivateFolder(folder))
        return false;
    m_folder = folder;
    // Without its mark the folder is erased by nobody but this process.
    m_markName = NewMarkName();
    if (!m_mark.Place(folder / m_markName))
        LogWarning("cannot mark the work folder " + folder.string() +
                   " as this process's: " + platform::ErrorText(errno));
    return true;
}

bool WorkFolder::UseDefaultRoot() {
    const std::optional<SystemPath> root = platform::MakeUserTemporaryFolder(kDefaultRootName);
    if (!root || !UseRoot(*root))
        return false;
    m_hasDefaultRoot = true;
    return true;
}

void WorkFolder::MakeAgain() {
    // A folder that could not be looked at may still be there with this process's files and mark in it.
    const platform::LookUp look = platform::Look(m_folder);
    if (look.There() && look.info.kind == platform::FileKind::Folder)
        return;
    if (look.Unknown()) {
        LogWarning("cannot look at the work folder " + m_folder.string() + ": " + platform::ErrorText(look.error));
        return;
    }
    if (m_hasDefaultRoot)
        UseDefaultRoot();
    else
        UseRoot(m_folder.Folder());
}

} // namespace ovbase
