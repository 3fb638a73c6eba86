#include "foundation/WorkFolder.h"

#include "foundation/TextArgument.h"
#include "platform/File.h"
#include "platform/Number.h"
#include "platform/Process.h"
#include "platform/UserFolders.h"

namespace ovbase {
namespace {

using platform::SystemPath;

constexpr std::string_view kFolderPrefix = "STM_TMP_FOLDER";
constexpr const char* kDefaultRootName = "Stellmark";

std::string FolderNameOf(std::int32_t processId) {
    return std::string(kFolderPrefix) + std::to_string(processId);
}

/// `name` starts with the prefix.
bool IsInUse(std::string_view name, bool eraseOwn) {
    const auto processId = platform::ParseNumber<std::int32_t>(name.substr(kFolderPrefix.size())).value_or(0);
    if (processId <= 0 || name != FolderNameOf(processId))
        return false;
    return processId == platform::CurrentProcessId() ? !eraseOwn : platform::IsProcessRunning(processId);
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
    bool erasedAll = true;
    for (const platform::FolderEntry& entry : platform::ListFolder(root, platform::Links::Refuse)) {
        const std::string name = platform::ToUtf8(entry.name);
        // In a path a backslash would separate, and lead to some other folder.
        const bool isWorkFolder = entry.info.kind == platform::FileKind::Folder && name.starts_with(kFolderPrefix) &&
                                  platform::IsPlainName(name);
        if (isWorkFolder && !IsInUse(name, own))
            erasedAll &= platform::RemoveTree(root / name);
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
    return true;
}

bool WorkFolder::UseDefaultRoot() {
    if (!UseRoot(platform::MakeUserTemporaryFolder(kDefaultRootName)))
        return false;
    m_hasDefaultRoot = true;
    return true;
}

void WorkFolder::MakeAgain() {
    if (platform::IsFolder(m_folder))
        return;
    if (m_hasDefaultRoot)
        UseDefaultRoot();
    else
        UseRoot(m_folder.Folder());
}

} // namespace ovbase
