#pragma once

#include "ovbase/datafolder/OvuProjectRevision.h"
#include "ovbase/foundation/Export.h"

#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

class OvuDataFolder;

/// Writes the open project to the native and the XML project file that a new revision is made of.
class OVBASE_API OvuSaveProjectControllerBase {
public:
    virtual ~OvuSaveProjectControllerBase();
    virtual bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) = 0;
};

/// Opens, saves, lists and deletes the numbered revisions of a project folder, which live in "Revision/project/<n>".
/// The side files of the point clouds, the texture index and the databases go into stores that revisions share until
/// those files change.
///
/// A revision exists once its "RevInfo.dat" does: a save writes it last, a delete removes it first, so a revision that
/// a crash or a full disk interrupted is never listed or opened. Call from the thread that owns the project.
class OVBASE_API OvuProjectRevisionManagerBase {
public:
    using SaveProjectControllerBase = OvuSaveProjectControllerBase;

    /// One category of side files and the store that keeps its versions.
    struct RevisionReferenceFileInfo {
        std::wstring sourceFolder; ///< Below the project folder.
        std::wstring storeFolder;  ///< Below the revision root.
        std::wstring pattern;      ///< Selects every name that ends so.
        std::wstring key;          ///< In [ReferenceInfo] of "RevInfo.dat".
        bool pointCloud = false;
        bool clearBeforeRestore = false;
    };

    enum DeleteProjectRevision_Result : int {
        DeleteResult_Succeeded = 0,
        DeleteResult_CannotLockProject = 1,
        DeleteResult_CannotLockExclusively = 2,
        DeleteResult_AllRevisions = 3,
        DeleteResult_NotFound = 4,
        DeleteResult_CurrentRevision = 5,
        DeleteResult_Failed = 6,
    };
    using DeleteResults = std::vector<std::pair<int, DeleteProjectRevision_Result>>;

    OvuProjectRevisionManagerBase();
    OvuProjectRevisionManagerBase(const OvuProjectRevisionManagerBase&) = default;
    OvuProjectRevisionManagerBase& operator=(const OvuProjectRevisionManagerBase&) = default;
    virtual ~OvuProjectRevisionManagerBase();

    /// "Top." and the native extension as it was when this was first asked in the process.
    virtual const std::wstring& GetStandardProjectFileName() const;
    virtual OvuDataFolder* GetDataFolder() = 0;
    virtual bool IsOpenableProjectRevision(const OvuProjectRevision& revision) = 0;

    /// Makes `projectFolder` the session and reads revision `revision` there, copying it in unless the session holds
    /// it already. A refusal is shown through ShowMessage.
    bool OpenProjectRevision(const std::wstring& projectFolder, int revision);
    bool OpenProjectRevision(const std::string& projectFolder, int revision);
    void CloseProjectRevision();
    int GetCurrentProjectRevisionNumber() const { return m_currentRevision; }
    bool IsNowOpeningProjectRevision() const { return m_opening; }

    /// The new revision's number, or -1 with the session's project files as they were before.
    int SaveProjectRevision(const std::wstring& comment, SaveProjectControllerBase& controller);
    bool WriteRevisionNumberToXmlProject(const std::wstring& xmlFile);
    bool WriteRevisionNumberToXmlProject(const std::string& xmlFile);

    /// True when every requested revision went. The children of a deleted revision take its parent.
    bool DeleteProjectRevision(const std::wstring& projectFolder, const std::set<int>& revisions,
                               DeleteResults& results);
    bool DeleteProjectRevision(const std::string& projectFolder, const std::set<int>& revisions,
                               DeleteResults& results);

    /// Line breaks become blanks and the comment is cut to what "RevInfo.dat" can hold. False while another process
    /// has the project to itself, as a delete does.
    bool ChangeProjectRevisionComment(const std::wstring& projectFolder, int revision, const std::wstring& comment);
    bool ChangeProjectRevisionComment(const std::string& projectFolder, int revision, const std::string& comment);
    /// Empty when the revision has none.
    std::wstring GetProjectRevisionTextureMappingFilePath(const std::wstring& projectFolder, int revision) const;
    std::string GetProjectRevisionTextureMappingFilePath(const std::string& projectFolder, int revision) const;
    std::wstring GetProjectRevisionDatabaseFolderPath(const std::wstring& projectFolder, int revision) const;
    std::string GetProjectRevisionDatabaseFolderPath(const std::string& projectFolder, int revision) const;

    /// In the file system's order; sort them. False when the project has no revision folder.
    static bool GetProjectRevisionList(const std::wstring& projectFolder, std::vector<OvuProjectRevision>& revisions);
    static bool GetProjectRevisionList(const std::string& projectFolder, std::vector<OvuProjectRevision>& revisions);
    static bool GetBackupProjectRevisionList(const std::wstring& projectFolder,
                                             std::vector<OvuProjectRevision>& backups);
    static bool GetBackupProjectRevisionList(const std::string& projectFolder,
                                             std::vector<OvuProjectRevision>& backups);
    static bool IsLeafProjectRevision(const std::wstring& projectFolder, int revision);
    static bool IsExistBackupRevision(const std::wstring& projectFolder);
    static bool IsExistBackupRevision(const std::string& projectFolder);
    /// The host draws and reads the picture; it need not exist.
    static std::wstring GetProjectRevisionThumbnailFilePath(const std::wstring& projectFolder, int revision);
    static std::string GetProjectRevisionThumbnailFilePath(const std::string& projectFolder, int revision);
    /// Same bytes; false when either cannot be read.
    static bool IsSameFile(const std::wstring& a, const std::wstring& b);

protected:
    /// Called with a null caption.
    virtual void ShowMessage(const wchar_t* text, const wchar_t* caption) = 0;
    virtual void OnCloseProjectRevision();
    /// May change the revision that is opened.
    virtual bool OnPreOpenProjectRevisionCheckRevisionInfo(const std::wstring& projectFolder, int& revision);
    virtual bool OnPreOpenProjectRevision(const std::wstring& projectFolder, int revision);
    /// Whether the session's project files are not those of the revision already. When the base cannot tell, since
    /// they cannot be looked at or read, the open that asked fails, copying nothing.
    virtual bool IsNeedCopyOpenRevisionData(const std::wstring& projectFolder, int revision);
    virtual bool ActualOpenProject(const std::wstring& nativeFile, const std::wstring& xmlFile) = 0;
    /// The revision's files are empty when the session held the revision already.
    virtual void OnPostOpenProjectRevision(const std::wstring& nativeFile, const std::wstring& xmlFile,
                                           const std::wstring& revisionNativeFile, const std::wstring& revisionXmlFile);
    virtual void OnPostSaveProjectRevision();

    const std::vector<RevisionReferenceFileInfo>& GetReferenceFileInfos() const { return m_referenceFiles; }
    bool CopyRevisionReferenceFile(const std::wstring& projectFolder, int revision,
                                   const RevisionReferenceFileInfo& category);
    bool SaveRevisionReferenceFile(const std::wstring& sessionFolder, int parent, int backup,
                                   const RevisionReferenceFileInfo& category, int& store);
    bool SaveRevisionReferenceFile(const std::wstring& sessionFolder, int parent,
                                   const RevisionReferenceFileInfo& category, int& store);
    /// Writes the file whole under another name and puts it in place: that commits the revision.
    bool MakeRevisionInfomationFile(const std::wstring& infoFile, int parent, const std::wstring& comment,
                                    std::time_t saveDate, const std::vector<int>& stores,
                                    const std::wstring& revisionXmlFile);
    void ChangeParentRevision(const std::wstring& projectFolder, int revision, int parent);

    /// Of the numbered sub-folders, backups included; 0 for none. -1, logged, when the folder cannot be listed whole,
    /// and the next number is then -1 too: a number left out could be the latest.
    int GetLatestRevisionNumber(const std::wstring& folder) const;
    int GetNextRevisionNumber(const std::wstring& folder) const;
    int GetLatestBackupRevisionNumber(const std::wstring& folder) const;
    int GetNextBackupRevisionNumber(const std::wstring& folder) const;

    static const std::wstring& GetRevisionProjectFolderName();
    static const std::wstring& GetRevisionProjectFileName();
    static const std::wstring& GetRevisionProjectFileExtension();
    static const std::wstring& GetRevisionProjectXmlFileExtension();
    static const std::wstring& GetRevisionProjectPrimitiveModelXmlFileExtension();
    static const std::wstring& GetRevisionProjectInformationFileName();
    static const std::wstring& GetRevisionProjectThumbnailFileName();

    static bool GetProjectRevisionListImpl(const std::wstring& projectFolder, bool backups,
                                           std::vector<OvuProjectRevision>& revisions);
    static std::wstring GetRevisionNumberFolderPath(const std::wstring& folder, int revision);
    static std::wstring GetBackupRevisionNumberFolderPath(const std::wstring& folder, int revision, int backup);
    /// "n~m" with n >= 0 and m > 0.
    static bool ParseBackupRevisionNumber(std::wstring name, int& revision, int& backup);
    static bool SearchSubstituteBackupRevisionInfoFilePath(const std::wstring& revisionProjectFolder, int revision,
                                                           int backup, std::wstring& infoFile);
    static bool GetReferenceFileRevisionNumber(const std::wstring& revisionRoot, int revision, int backup,
                                               const RevisionReferenceFileInfo& category, int& store);
    static bool GetReferenceFileRevisionNumber(const std::wstring& revisionRoot, int revision,
                                               const RevisionReferenceFileInfo& category, int& store);
    static bool GetReferenceFileRevisionNumber(const std::wstring& infoFile, const RevisionReferenceFileInfo& category,
                                               int& store);

private:
    /// Copies the revision into the session and has the host read it; a failure or a refusal puts back what the
    /// session held.
    bool CopyRevisionIntoSession(OvuDataFolder& dataFolder, const std::wstring& projectFolder, int revision,
                                 std::wstring& revisionNativeFile, std::wstring& revisionXmlFile);
    int SaveInto(OvuDataFolder& dataFolder, const std::wstring& sessionFolder, const std::wstring& revisionFolder,
                 int parent, const std::wstring& comment, SaveProjectControllerBase& controller);
    DeleteProjectRevision_Result DeleteOne(const std::wstring& projectFolder, int revision, bool isSession);

    int m_currentRevision = 0;
    std::vector<RevisionReferenceFileInfo> m_referenceFiles;
    bool m_opening = false;
    /// Set by the base IsNeedCopyOpenRevisionData of the open under way when it could not tell.
    bool m_heldUnknown = false;
};

} // namespace ovbase
