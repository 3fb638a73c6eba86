#pragma once

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OvuIniFile.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The layout of a project's revision store, and the file work that opening, saving and deleting share.
namespace ovbase {
class OvuIniFile;
}

namespace ovbase::datafolder {

using Category = OvuProjectRevisionManagerBase::RevisionReferenceFileInfo;

inline constexpr std::wstring_view kRevisionProjectFolderName = L"project";
inline constexpr std::wstring_view kRevisionProjectFileName = L"Top";
inline constexpr std::wstring_view kRevisionProjectFileExtension = L".qvrev";
inline constexpr std::wstring_view kRevisionProjectXmlFileExtension = L".xml";
inline constexpr std::wstring_view kInformationFileName = L"RevInfo.dat";
inline constexpr std::wstring_view kThumbnailFileName = L"Thumbnail.png";

/// The most that is read of "RevInfo.dat" or a note of new stores, in bytes. Each holds a few keys of one revision, a
/// comment of at most `kMaxCommentLength` characters among them, and may come from another user.
constexpr std::uint64_t kMaxInfoFileBytes = std::uint64_t{256} << 10;

/// What "RevInfo.dat" can hold of a comment; longer values would be cut on reading.
constexpr std::size_t kMaxCommentLength = 1023;

std::wstring RevisionRoot(const std::wstring& projectFolder);
std::wstring RevisionProjectFolder(const std::wstring& projectFolder);
std::wstring RevisionFolder(const std::wstring& projectFolder, int revision);
std::wstring InfoFileOf(const std::wstring& revisionFolder);
std::wstring NativeFileOf(const std::wstring& revisionFolder);
std::wstring XmlFileOf(const std::wstring& revisionFolder);

/// The leading signed decimal number of a name, 0 when it has none or it does not fit.
int LeadingNumber(std::wstring_view name);

/// The largest leading number among the names of the sub-folders; 0 for none, also when the folder is not there.
/// Nothing, with a WARNING, when the folder cannot be listed whole: a number left out could be the largest.
std::optional<int> LatestNumberedFolder(const std::wstring& folder);

/// The names of the entries of `folder` that end in `pattern`; none when the folder is not there. With `filesOnly`,
/// regular files alone. Nothing, with errno set, when the folder cannot be listed whole: a name left out could be one.
std::optional<std::vector<std::wstring>> SelectNames(const std::wstring& folder, const std::wstring& pattern,
                                                     bool filesOnly);

/// Whether two files hold the same bytes. Nothing, with errno set, when either cannot be opened or read: files that
/// could not be compared are neither the same nor different.
std::optional<bool> CompareFiles(const std::wstring& a, const std::wstring& b);

/// Copies every selected file, each by rename over its old self. False at the first that fails, or when the files
/// cannot all be listed.
bool CopyCategoryFiles(const std::wstring& from, const std::wstring& to, const std::wstring& pattern);
/// The selected entries are the same in number and, file by file, in bytes.
bool EqualCategoryFiles(const std::wstring& source, const std::wstring& store, const std::wstring& pattern);

/// What a comment reads back as: line breaks become blanks, and it is cut to fit. Line breaks would forge keys, and a
/// longer line would end a reader's scan before the store numbers.
std::wstring StorableComment(std::wstring_view comment);
/// The value that reads back as StorableComment.
std::string CommentValue(std::wstring_view comment);

/// A shared hold on a project for changing its store from outside a session: while it lasts, no process can delete
/// revisions there. Not held while somebody has the project to himself.
class StoreReadHold {
public:
    explicit StoreReadHold(const std::wstring& projectFolder);
    bool Held() const { return m_held; }

private:
    OvuDataFolder m_owner;
    OvuDataFolder::ProjectLocker m_locker{&m_owner};
    bool m_held = false;
};

/// Lets `edit` change an existing "RevInfo.dat", replacing the file whole, while no other process changes it. False,
/// with the file as it was, when it is not there, cannot be read (logged), or `edit` refuses.
bool UpdateInfoFile(const std::wstring& infoFile, const std::function<bool(OvuIniFile&)>& edit);
/// Writes [Information] "ParentRevision" or "Comment" of an existing "RevInfo.dat", replacing the file whole.
bool RewriteParent(const std::wstring& infoFile, int parent);
bool RewriteComment(const std::wstring& infoFile, const std::wstring& comment);

/// The six date keys hold the fields of the UTC broken-down time as they are: years since 1900, months from 0.
bool SetSaveDate(OvuIniFile& info, std::time_t date);
/// The six date keys, or nothing when one cannot be read.
std::optional<std::time_t> ReadSaveDate(const OvuIniFile& info);

/// Whether the session of `dataFolder` can save: it holds its project for writing, or keeps the project lock out of
/// its sessions.
bool MaySave(const OvuDataFolder& dataFolder);

/// Where a save keeps the session's project file `sessionFile` in revision folder `revisionFolder`.
std::wstring KeptFileOf(const std::wstring& revisionFolder, const std::wstring& sessionFile);
/// Before a save: the session's project files as they are, or no file when there is none, the XML project file (the
/// last of `sessionFiles`) last. When `keptBy` names the
/// folder of an earlier save whose kept files stand for the session's (SaveToUndo), those are kept instead: the
/// session's own may be what that save left half written.
bool KeepSessionFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles,
                      const std::wstring& keptBy = {});
/// Puts the kept files back and removes them. False when one could not be put back; it then stays.
bool PutBackSessionFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles);
/// Removes the kept files; false when one is still there.
bool DiscardKeptFiles(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles);
/// The folders of interrupted saves, which have kept the XML project file and have no "RevInfo.dat", the latest first.
/// Nothing, with a WARNING, when a look at the store failed: a save whose kept files were not seen could not be told
/// from none.
std::optional<std::vector<std::wstring>> FindInterruptedSaves(const std::wstring& projectFolder,
                                                              const std::vector<std::wstring>& sessionFiles);
/// Whether a revision numbered above that of the save in `revisionFolder` was committed, that is began after it and
/// went through; its kept files are then older than what that revision saved. Nothing, with a WARNING, when a look
/// failed.
std::optional<bool> LaterRevisionCommitted(const std::wstring& projectFolder, const std::wstring& revisionFolder);
/// Of the saves cut short, `interrupted` (the latest first), the one whose kept files hold what the session held
/// before its project files were last written: the latest, unless a revision committed after it (the session's files
/// are then that revision's, or newer) or another revision was copied in after it kept them. Empty for none; nothing
/// when a look failed.
std::optional<std::wstring> SaveToUndo(const std::wstring& projectFolder, const std::vector<std::wstring>& interrupted,
                                       const std::wstring& xmlFile);
/// False when the session's XML project file shows that another revision was copied into the session after the save
/// of `revisionFolder` kept its files: they would then bring back a project over side files that are not its own.
/// Nothing, with a WARNING, when a look or a read failed.
std::optional<bool> KeptFilesStillApply(const std::wstring& projectFolder, const std::wstring& revisionFolder,
                                        const std::wstring& xmlFile);

/// The revision that a session's XML project file names as the one it holds; -1 when it names none, does not parse or
/// is not there. Nothing, with a WARNING, when it cannot be read: a copy made on that answer would discard a file that
/// may well hold the revision, with work on it.
std::optional<int> HeldRevision(const std::wstring& xmlFile);

/// Where a save notes, before it makes them, the numbers that new stores of its categories will take.
std::wstring NewStoresFileOf(const std::wstring& revisionFolder);
/// The note of the stores that the next save into `projectFolder` makes, for each category the next free number.
bool NoteNewStores(const std::wstring& projectFolder, const std::wstring& revisionFolder,
                   const std::vector<Category>& categories);
/// The reason why revision `revision` cannot have the category's files restored, or empty when it can.
std::string StoreProblem(const std::wstring& projectFolder, int revision, const Category& category);

/// Removes the folder of a save that did not commit, its marks last and the note of new stores very last: a removal
/// cut short leaves a folder that is still known for a save's. False, logged, when something stays.
bool RemoveUnfinishedSave(const std::wstring& revisionFolder, const std::vector<std::wstring>& sessionFiles);

/// Where a delete moves a revision folder before it removes it, so that the revision is gone at once and whatever a
/// crash leaves of it is known for the remains of a delete.
std::wstring RemovalFolderFor(const std::wstring& projectFolder);

/// Whether saves, opens or deletes that were cut short left anything behind: revision folders with a save's marks and
/// no "RevInfo.dat", or with nothing but temporary files; the remains of deleted revisions; the temporary files of
/// replacements in the store, beside the session's project files `sessionFiles` or among the categories' files; or
/// what a save kept for undoing itself in a revision that it committed. False when anything of it cannot be looked at.
bool HasSaveDebris(const std::wstring& projectFolder, const std::vector<std::wstring>& sessionFiles,
                   const std::vector<Category>& categories = {});
/// Removes that, with the stores that unfinished saves noted and no revision refers to. Only while nobody else has
/// the project open: another process may be writing such a folder or file. When anything cannot be looked at, or an
/// information file cannot be read, it removes nothing and logs why.
void RemoveSaveDebris(const std::wstring& projectFolder, const std::vector<std::wstring>& sessionFiles,
                      const std::vector<Category>& categories);

} // namespace ovbase::datafolder
