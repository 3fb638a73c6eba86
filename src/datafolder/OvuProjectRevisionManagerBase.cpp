/*
 * Supplies the shared ground of revision handling: the names and paths of revision folders, the
 * next free numbers, and edits to a revision's information file. A path query goes from project
 * folder to revision folder to information file, whose "ReferenceInfo" section gives the numbered
 * store folder that the revision uses. Edits to a comment or parent first take a read hold on the
 * project, so that they cannot run into a delete, which holds it exclusively. Narrow overloads
 * convert to wide strings and call the wide ones. The On... hooks do nothing or agree by default,
 * for derived classes to override.
 */
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/RevisionStore.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuIniFile.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace ovbase {
namespace {

using datafolder::JoinPath;

std::wstring Wide(const std::string& text) {
    return platform::ToWide(text);
}

std::string Narrow(const std::wstring& text) {
    return platform::ToUtf8(text);
}

/// The store folder of the category that `revision` uses, which need not exist; empty without its information file,
/// and, logged, when that cannot be read.
std::wstring StoreFolderOf(const OvuProjectRevisionManagerBase::RevisionReferenceFileInfo* category,
                           const std::wstring& projectFolder, int revision) {
    const std::wstring infoFile = datafolder::InfoFileOf(datafolder::RevisionFolder(projectFolder, revision));
    const platform::Reading reading = platform::ReadWholeFile(infoFile, datafolder::kMaxInfoFileBytes);
    if (!reading.bytes && !reading.Absent())
        LogWarning("cannot tell which store revision " + std::to_string(revision) + " uses: cannot read " +
                   Narrow(infoFile) + ": " + platform::ErrorText(reading.error));
    // The information file is what proves the revision: without it there is no store to name, and
    // falling back to store 0 would hand out another revision's data.
    if (!category || !reading.bytes)
        return {};
    // A file without this key counts as store 0. A value of 3 gives the folder "3" below the
    // category's store folder.
    const int store = OvuIniFile(*reading.bytes).GetInt("ReferenceInfo", Narrow(category->key)).value_or(0);
    return JoinPath(JoinPath(datafolder::RevisionRoot(projectFolder), category->storeFolder), std::to_wstring(store));
}

/// `path` when it is there and of that kind; empty when it is not, and, logged, when it cannot be looked at.
std::wstring IfThere(const std::wstring& path, platform::FileKind kind) {
    // An empty path means that no store was found, which is an answer and not worth a look at the
    // disk or a warning.
    if (path.empty())
        return {};
    const platform::LookUp look = platform::Look(path);
    if (look.Unknown())
        LogWarning("cannot look at " + Narrow(path) + ": " + platform::ErrorText(look.error));
    // Something of another kind under the same name counts as missing: a regular file where a
    // store folder belongs gives an empty path.
    return look.There() && look.info.kind == kind ? path : std::wstring();
}

} // namespace

OvuSaveProjectControllerBase::~OvuSaveProjectControllerBase() = default;

// The categories of data that revisions refer to by store number instead of holding themselves.
// The texts such as "TextureMappingRev" are keys in the "ReferenceInfo" section of information
// files already on the disk, and the path getters below search for two of them. Changing one would
// make existing revisions read as using store 0.
OvuProjectRevisionManagerBase::OvuProjectRevisionManagerBase()
    : m_referenceFiles{
          {L"PointCloud", L"poc_layer", OvuDataFolder::GetPocLayerExtensionW(), L"PocLayerRev", true, false},
          {L"PointCloud", L"poc_primitive", OvuDataFolder::GetPocPrimitiveExtensionW(), L"PocPrimitiveRev", true,
           false},
          {L"TextureImage", L"texture_mapping", L"TextureMap.dat", L"TextureMappingRev", false, true},
          {L"Database", L"database", L"db", L"Database", false, true},
      } {}

OvuProjectRevisionManagerBase::~OvuProjectRevisionManagerBase() = default;

// Built at the first call and kept, so a native extension that changes later has no effect on it.
// The name has no trailing "x"; the XML project file's name is made by appending one.
const std::wstring& OvuProjectRevisionManagerBase::GetStandardProjectFileName() const {
    static const std::wstring name = L"Top." + OrvaneBaseEnv::GetNativeProjectFileExtension();
    return name;
}

// The hook runs first, while m_currentRevision still tells which revision is closing. Afterwards 0
// stands for no open revision: a delete then takes no revision for the current one, and
// WriteRevisionNumberToXmlProject declines.
void OvuProjectRevisionManagerBase::CloseProjectRevision() {
    OnCloseProjectRevision();
    m_currentRevision = 0;
}

void OvuProjectRevisionManagerBase::OnCloseProjectRevision() {}

// The revision number comes by reference, so an override can replace it as well as refuse. This
// default does neither.
bool OvuProjectRevisionManagerBase::OnPreOpenProjectRevisionCheckRevisionInfo(const std::wstring& /*projectFolder*/,
                                                                              int& /*revision*/) {
    return true;
}

bool OvuProjectRevisionManagerBase::OnPreOpenProjectRevision(const std::wstring& /*projectFolder*/, int /*revision*/) {
    return true;
}

void OvuProjectRevisionManagerBase::OnPostOpenProjectRevision(const std::wstring& /*nativeFile*/,
                                                              const std::wstring& /*xmlFile*/,
                                                              const std::wstring& /*revisionNativeFile*/,
                                                              const std::wstring& /*revisionXmlFile*/) {}

void OvuProjectRevisionManagerBase::OnPostSaveProjectRevision() {}

// With no revision open the number is 0, and the answer is false without touching the file.
bool OvuProjectRevisionManagerBase::WriteRevisionNumberToXmlProject(const std::wstring& xmlFile) {
    return m_currentRevision > 0 &&
           OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(xmlFile, m_currentRevision);
}

bool OvuProjectRevisionManagerBase::WriteRevisionNumberToXmlProject(const std::string& xmlFile) {
    return WriteRevisionNumberToXmlProject(Wide(xmlFile));
}

// The hold has to outlive the rewrite: released earlier, it would let a delete move the folder
// away while its information file is being written. False means either that the hold was not
// granted or that the rewrite failed.
bool OvuProjectRevisionManagerBase::ChangeProjectRevisionComment(const std::wstring& projectFolder, int revision,
                                                                 const std::wstring& comment) {
    const datafolder::StoreReadHold hold(projectFolder);
    return hold.Held() && datafolder::RewriteComment(
                              datafolder::InfoFileOf(datafolder::RevisionFolder(projectFolder, revision)), comment);
}

bool OvuProjectRevisionManagerBase::ChangeProjectRevisionComment(const std::string& projectFolder, int revision,
                                                                 const std::string& comment) {
    return ChangeProjectRevisionComment(Wide(projectFolder), revision, Wide(comment));
}

// Declared in the condition, the hold lasts until the rewrite is done. Without it the parent stays
// as it was.
void OvuProjectRevisionManagerBase::ChangeParentRevision(const std::wstring& projectFolder, int revision, int parent) {
    if (const datafolder::StoreReadHold hold(projectFolder); hold.Held())
        datafolder::RewriteParent(datafolder::InfoFileOf(datafolder::RevisionFolder(projectFolder, revision)), parent);
}

// Goes through the store that the revision names, since several revisions can share one mapping
// file. The result is empty when the file is not there or cannot be looked at.
std::wstring OvuProjectRevisionManagerBase::GetProjectRevisionTextureMappingFilePath(const std::wstring& projectFolder,
                                                                                     int revision) const {
    const auto category = std::ranges::find(m_referenceFiles, L"TextureMappingRev", &RevisionReferenceFileInfo::key);
    const std::wstring store =
        StoreFolderOf(category == m_referenceFiles.end() ? nullptr : &*category, projectFolder, revision);
    return IfThere(JoinPath(store, L"TextureMap.dat"), platform::FileKind::Regular);
}

std::string OvuProjectRevisionManagerBase::GetProjectRevisionTextureMappingFilePath(const std::string& projectFolder,
                                                                                    int revision) const {
    return Narrow(GetProjectRevisionTextureMappingFilePath(Wide(projectFolder), revision));
}

// The same route as for the texture mapping, except that the answer is the store folder itself and
// not a file in it.
std::wstring OvuProjectRevisionManagerBase::GetProjectRevisionDatabaseFolderPath(const std::wstring& projectFolder,
                                                                                 int revision) const {
    const auto category = std::ranges::find(m_referenceFiles, L"Database", &RevisionReferenceFileInfo::key);
    const std::wstring store =
        StoreFolderOf(category == m_referenceFiles.end() ? nullptr : &*category, projectFolder, revision);
    return IfThere(store, platform::FileKind::Folder);
}

std::string OvuProjectRevisionManagerBase::GetProjectRevisionDatabaseFolderPath(const std::string& projectFolder,
                                                                                int revision) const {
    return Narrow(GetProjectRevisionDatabaseFolderPath(Wide(projectFolder), revision));
}

// Only composes the path. Unlike the two getters above it does not look at the disk, so the file
// it names need not exist.
std::wstring OvuProjectRevisionManagerBase::GetProjectRevisionThumbnailFilePath(const std::wstring& projectFolder,
                                                                                int revision) {
    return JoinPath(datafolder::RevisionFolder(projectFolder, revision), GetRevisionProjectThumbnailFileName());
}

std::string OvuProjectRevisionManagerBase::GetProjectRevisionThumbnailFilePath(const std::string& projectFolder,
                                                                               int revision) {
    return Narrow(GetProjectRevisionThumbnailFilePath(Wide(projectFolder), revision));
}

// False covers both files that differ and a comparison that gave no answer, so only true tells the
// caller something certain.
bool OvuProjectRevisionManagerBase::IsSameFile(const std::wstring& a, const std::wstring& b) {
    return datafolder::CompareFiles(a, b).value_or(false);
}

// -1 means that the latest number could not be found out. It must stay distinct from 0, or
// numbering would start again at 1 among revisions that exist.
int OvuProjectRevisionManagerBase::GetLatestRevisionNumber(const std::wstring& folder) const {
    return datafolder::LatestNumberedFolder(folder).value_or(-1);
}

// A latest number of 7 gives 8. An unknown latest gives -1, and so does the largest int, where
// adding 1 would overflow.
int OvuProjectRevisionManagerBase::GetNextRevisionNumber(const std::wstring& folder) const {
    const int latest = GetLatestRevisionNumber(folder);
    return latest >= 0 && latest < std::numeric_limits<int>::max() ? latest + 1 : -1;
}

// Backup numbers are counted across all revisions in the folder, not for each one: with "3~1" and
// "5~4" present the latest is 4, and the next backup gets 5 whichever revision it belongs to.
int OvuProjectRevisionManagerBase::GetLatestBackupRevisionNumber(const std::wstring& folder) const {
    const platform::Listing listing = platform::ListWholeFolder(folder);
    if (!listing.Whole() && !listing.FolderAbsent()) {
        LogWarning("cannot tell which backup number is the latest taken: cannot look at " + Narrow(folder) + ": " +
                   platform::ErrorText(listing.error));
        return -1;
    }
    // An absent folder lists no entries and leaves 0, so the first backup gets number 1. Parsed
    // backup numbers are at least 1, so 0 cannot be one in use.
    int latest = 0;
    for (const platform::FolderEntry& entry : listing.entries) {
        int revision = 0;
        int backup = 0;
        if (entry.info.kind == platform::FileKind::Folder && ParseBackupRevisionNumber(entry.name, revision, backup))
            latest = std::max(latest, backup);
    }
    return latest;
}

// A result of -1 has to be caught before a path is made from it: "3~-1" would not be read back as
// a backup, since ParseBackupRevisionNumber takes only numbers above 0.
int OvuProjectRevisionManagerBase::GetNextBackupRevisionNumber(const std::wstring& folder) const {
    const int latest = GetLatestBackupRevisionNumber(folder);
    return latest >= 0 && latest < std::numeric_limits<int>::max() ? latest + 1 : -1;
}

// A local static, so the returned reference stays valid until the program ends. The name getters
// below work the same way.
const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectFolderName() {
    static const std::wstring name{datafolder::kRevisionProjectFolderName};
    return name;
}

const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectFileName() {
    static const std::wstring name{datafolder::kRevisionProjectFileName};
    return name;
}

const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectFileExtension() {
    static const std::wstring extension{datafolder::kRevisionProjectFileExtension};
    return extension;
}

const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectXmlFileExtension() {
    static const std::wstring extension{datafolder::kRevisionProjectXmlFileExtension};
    return extension;
}

const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectPrimitiveModelXmlFileExtension() {
    static const std::wstring extension = L".xml_primitive";
    return extension;
}

const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectInformationFileName() {
    static const std::wstring name{datafolder::kInformationFileName};
    return name;
}

const std::wstring& OvuProjectRevisionManagerBase::GetRevisionProjectThumbnailFileName() {
    static const std::wstring name{datafolder::kThumbnailFileName};
    return name;
}

// Expects the folder that holds the revisions, not the project folder. Revision 12 is simply the
// subfolder "12", without padding.
std::wstring OvuProjectRevisionManagerBase::GetRevisionNumberFolderPath(const std::wstring& folder, int revision) {
    return JoinPath(folder, std::to_wstring(revision));
}

// Revision 3 with backup 2 gives "3~2". ParseBackupRevisionNumber and the search for a substitute
// information file rely on this same form, so the separator can only change in all of them
// together.
std::wstring OvuProjectRevisionManagerBase::GetBackupRevisionNumberFolderPath(const std::wstring& folder, int revision,
                                                                              int backup) {
    return JoinPath(folder, std::to_wstring(revision) + L'~' + std::to_wstring(backup));
}

} // namespace ovbase
