/*
 * Keeps processes from writing one project folder at the same time, by locking two files inside
 * it. A ProjectLocker opens both into a Hold: readers and writers lock the first one shared, and a
 * writer also locks the second exclusively. An ExclusiveLockProject raises the shared lock of an
 * existing Hold to exclusive for a while, then lowers it again. Before saving, OvuDataFolder asks
 * its locker whether the session folder is held, and otherwise tries for a lock if project locks
 * are in use. Releasing a lock clears the mode and the Hold together.
 */
#include "ovbase/datafolder/OvuDataFolder.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/FileLock.h"
#include "platform/Identity.h"
#include "platform/Process.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

namespace ovbase {
namespace {

using datafolder::FormatPoolText;
using datafolder::JoinPath;
using platform::FileLock;

constexpr const wchar_t* kPoolSection = L"DataFolder";

std::wstring NativeProjectFileName() {
    return L"Top." + OrvaneBaseEnv::GetNativeProjectFileExtension();
}

// ReadLockUser looks up these same section and key names, so both must change together. A failed
// lookup is written as "Unknown" because one empty value makes ReadLockUser report no holder at
// all.
std::string DescribeThisProcess() {
    return fmt::format("[LockInfo]\nComputerName={}\nPID={}\nUserName={}\n",
                       platform::ComputerName().value_or("Unknown"), platform::CurrentProcessId(),
                       platform::UserName().value_or("Unknown"));
}

/// Only names the holder in a message: a file that cannot be read gives the message without a name.
std::optional<std::wstring> ReadLockUser(const std::wstring& lockFilePath) {
    // Three short values that another user's program wrote.
    constexpr std::uint64_t kMaxLockFileBytes = 64u << 10;
    const std::optional<OvuIniFile> file = OvuIniFile::Read(lockFilePath, kMaxLockFileBytes);
    if (!file)
        return std::nullopt;
    const auto read = [&](const char* key) { return platform::ToWide(file->GetText("LockInfo", key)); };
    const std::wstring user = read("UserName");
    const std::wstring computer = read("ComputerName");
    const std::wstring process = read("PID");
    if (user.empty() || computer.empty() || process.empty())
        return std::nullopt;
    return FormatPoolText(kPoolSection, L"LockUserName", {user, computer, process});
}

} // namespace

/// Everybody who has the project open shares the lock on `shareFile`. The writer alone locks `lockFile`, and signs it.
struct OvuDataFolder::ProjectLocker::Hold {
    std::wstring folder;
    std::wstring lockFilePath;
    FileLock shareFile;
    FileLock lockFile;
    // Changes only after a successful TryLock, so a refused attempt leaves the state that was last
    // obtained.
    ShareFileLockType shareState = ShareFileLockType::None;
};

OvuDataFolder::ProjectLocker::ProjectLocker(OvuDataFolder* owner) : m_owner(owner) {}

// The lock stays with the source: the copy has the same owner and message setting, but no Hold.
OvuDataFolder::ProjectLocker::ProjectLocker(const ProjectLocker& other)
    : m_owner(other.m_owner), m_showErrorMessage(other.m_showErrorMessage) {}

OvuDataFolder::ProjectLocker& OvuDataFolder::ProjectLocker::operator=(const ProjectLocker& other) {
    // Assigning a locker to itself must not drop the lock it holds.
    if (this != &other) {
        ReleaseLock();
        m_owner = other.m_owner;
        m_showErrorMessage = other.m_showErrorMessage;
    }
    return *this;
}

// Defaulted here because deleting the Hold through its unique_ptr needs the complete type, which
// this file defines.
OvuDataFolder::ProjectLocker::~ProjectLocker() = default;

// Any earlier lock is given up first, even if the new one is then refused; a refusal leaves the
// mode at None. Mode None, or a locker without an owner, succeeds without opening a file, so
// success does not imply a Hold.
bool OvuDataFolder::ProjectLocker::LockProject(const std::wstring& folder, LockMode mode) {
    ReleaseLock();
    if (mode != LockMode::None && m_owner) {
        const std::string refusal = OpenLockFiles(folder, mode);
        if (!refusal.empty()) {
            LogWarning("cannot lock " + platform::ToUtf8(folder) +
                       (mode == LockMode::Write ? " for writing: " : " for reading: ") + refusal);
            // Released first: the message may stay on screen for long, and must not keep anybody out meanwhile.
            ReleaseLock();
            ShowLockErrorMessage(folder);
            return false;
        }
    }
    m_mode = mode;
    return true;
}

// The open files move over as they are, so the project is not unlocked in between. The other
// locker ends with mode None and nothing to release.
void OvuDataFolder::ProjectLocker::TakeOver(ProjectLocker& other) {
    ReleaseLock();
    m_mode = std::exchange(other.m_mode, LockMode::None);
    m_hold = std::move(other.m_hold);
}

// Returns the reason for a refusal, or an empty string on success. On refusal m_hold may be half
// filled, and the caller must release it. With one writer active, a reader gets in, since it opens
// the second file without locking it; a second writer passes the shared lock but fails on the
// exclusive one.
std::string OvuDataFolder::ProjectLocker::OpenLockFiles(const std::wstring& folder, LockMode mode) {
    const auto cannotOpen = [](const std::wstring& file) {
        // Saved before the string conversions below, which could change errno.
        const int error = errno;
        return "cannot open " + platform::ToUtf8(file) +
               (error != 0 ? ": " + std::error_code(error, std::generic_category()).message() : std::string());
    };
    constexpr const char* kHeld = "another process holds the project";
    m_hold = std::make_unique<Hold>();
    m_hold->folder = folder;
    m_hold->lockFilePath = JoinPath(folder, m_owner->GetProjectLockFileNameW());
    const std::wstring shareFilePath = JoinPath(folder, m_owner->GetProjectShareLockFileNameW());
    // Cleared so that an open that fails without setting errno is not reported with an older
    // error.
    errno = 0;
    if (!m_hold->shareFile.Open(shareFilePath))
        return cannotOpen(shareFilePath);
    if (!LockProjectShareFile(ShareFileLockType::Shared))
        return std::string(kHeld) + " alone";
    errno = 0;
    if (!m_hold->lockFile.Open(m_hold->lockFilePath))
        return cannotOpen(m_hold->lockFilePath);
    if (mode != LockMode::Write)
        return mode == LockMode::Read ? std::string() : "no such lock mode";
    if (!m_hold->lockFile.TryLock(FileLock::Kind::Exclusive))
        return std::string(kHeld) + " for writing";
    // Only messages use the contents, so a full disk need not keep the project from opening.
    m_hold->lockFile.WriteContents(DescribeThisProcess());
    return {};
}

bool OvuDataFolder::ProjectLocker::LockProjectShareFile(ShareFileLockType type) {
    const auto kind = type == ShareFileLockType::Exclusive ? FileLock::Kind::Exclusive : FileLock::Kind::Shared;
    if (!m_hold || !m_hold->shareFile.TryLock(kind))
        return false;
    m_hold->shareState = type;
    return true;
}

// Succeeds when nothing is held. Otherwise the result is true only if both files closed.
bool OvuDataFolder::ProjectLocker::ReleaseLock() {
    m_mode = LockMode::None;
    const std::unique_ptr<Hold> hold = std::move(m_hold);
    if (!hold)
        return true;
    const bool lockFileClosed = hold->lockFile.Close();
    // The share file's Close stands on the left of && so that it runs even when closing the lock
    // file failed.
    return hold->shareFile.Close() && lockFileClosed;
}

bool OvuDataFolder::ProjectLocker::IsLockedFolder(const std::wstring& folder) const {
    // The locked path itself needs no look: the session asks with the path it locked, and a writer that could not
    // tell its lock its own would read a save cut short as a reader does. Another spelling, which only a host passes,
    // answers "not locked here" when a look fails.
    return m_hold && !folder.empty() && (m_hold->folder == folder || platform::FoundSameFile(m_hold->folder, folder));
}

// Leaves the text untouched when no name is found.
bool OvuDataFolder::ProjectLocker::GetLockUserName(std::wstring& text) const {
    const std::optional<std::wstring> user = m_hold ? ReadLockUser(m_hold->lockFilePath) : std::nullopt;
    if (user)
        text = *user;
    return user.has_value();
}

// Needs an owner unless messages are off. It takes the folder as a parameter because LockProject
// has already dropped the Hold by the time it calls this.
void OvuDataFolder::ProjectLocker::ShowLockErrorMessage(const std::wstring& folder) const {
    if (!m_showErrorMessage)
        return;
    const std::optional<std::wstring> user = ReadLockUser(JoinPath(folder, m_owner->GetProjectLockFileNameW()));
    const std::wstring text = user ? FormatPoolText(kPoolSection, L"CannotLockProject", {*user})
                                   : FormatPoolText(kPoolSection, L"CannotLockProjectUserUnknown");
    m_owner->ShowMessage(text.c_str(), nullptr);
}

OvuDataFolder::ProjectLocker::ExclusiveLockProject::~ExclusiveLockProject() {
    ReleaseLock();
}

void OvuDataFolder::ProjectLocker::ExclusiveLockProject::SetProjectLocker(ProjectLocker* locker) {
    if (locker == m_locker)
        return;
    ReleaseLock();
    m_locker = locker;
}

void OvuDataFolder::ProjectLocker::ExclusiveLockProject::SetProjectLocker(OvuDataFolder* folder) {
    SetProjectLocker(folder ? &folder->m_locker : nullptr);
}

// If the share lock is already exclusive, this succeeds without marking this object as its holder.
// With two objects on one locker, the first raises the lock and the second merely joins, so ending
// the second does not lower it.
bool OvuDataFolder::ProjectLocker::ExclusiveLockProject::LockProject() {
    if (m_locker && m_locker->m_hold && m_locker->m_hold->shareState == ShareFileLockType::Exclusive)
        return true;
    m_holdsLock = m_locker && m_locker->LockProjectShareFile(ShareFileLockType::Exclusive);
    return m_holdsLock;
}

bool OvuDataFolder::ProjectLocker::ExclusiveLockProject::ReleaseLock() {
    if (!m_locker)
        return false;
    // The mark is cleared before the lock is lowered, so a second call does nothing and returns
    // true.
    return !std::exchange(m_holdsLock, false) || m_locker->LockProjectShareFile(ShareFileLockType::Shared);
}

// For an extension "abc" this gives "Top.abc~", and the share lock file is "Top.abc$".
std::wstring OvuDataFolder::GetProjectLockFileNameW() const {
    return NativeProjectFileName() + L'~';
}

std::wstring OvuDataFolder::GetProjectShareLockFileNameW() const {
    return NativeProjectFileName() + L'$';
}

bool OvuDataFolder::DoLockProject(const std::wstring& folder, ProjectLocker& locker) {
    return locker.LockProject(folder, OrvaneBaseEnv::IsProjectReadOnlyApplication() ? LockMode::Read : LockMode::Write);
}

bool OvuDataFolder::LockSessionForSaving() {
    if (m_session.folder.empty())
        return false;
    if (IsSessionLocked() || m_session.lockTaken || !IsUseProjectLock())
        return true;
    // Tried on a locker of its own, so that a refusal takes nothing from this one.
    ProjectLocker trial(this);
    trial.SetShowErrorMessage(false);
    // A read lock does not permit saving; the trial locker drops it on return.
    if (!DoLockProject(m_session.folder, trial) || trial.GetLockMode() == LockMode::Read)
        return false;
    // DoLockProject can succeed without a Hold. The current locker then keeps what it has, and
    // lockTaken alone records the success for later calls.
    if (trial.m_hold)
        m_locker.TakeOver(trial);
    m_session.lockTaken = true;
    EraseLocalTempFiles();
    return true;
}

bool OvuDataFolder::IsSessionLocked() const {
    return GetProjectLockMode() != LockMode::None && m_locker.IsLockedFolder(m_session.folder);
}

bool OvuDataFolder::IsSessionLockedForWriting() const {
    return GetProjectLockMode() == LockMode::Write && IsSessionLocked();
}

bool OvuDataFolder::GetLockUserName(std::wstring& text) const {
    return m_locker.GetLockUserName(text);
}

// Unlike the wide overload, this one empties the text when no name is found.
bool OvuDataFolder::GetLockUserName(std::string& text) const {
    std::wstring wide;
    const bool known = GetLockUserName(wide);
    text = platform::ToUtf8(wide);
    return known;
}

} // namespace ovbase
