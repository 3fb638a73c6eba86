#pragma once

#include "ovbase/foundation/Export.h"

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ovbase {

class OvuProjectRevisionManagerBase;

/// Knows where the files of one open project lie. The folder it serves at present is its session: changing the session
/// locks the folder against other processes, resolves the sub-folders and reads the project's identity.
///
/// Use it on the thread that owns the project; even the const queries fill caches and may create folders.
class OVBASE_API OvuDataFolder {
public:
    enum class FolderClassifyType : int {
        CadModel = 0,
        LibModel = 1,
        PointCloud = 2,
        PointCloudImage = 3,
        LayoutImage = 4,
        CadValidation = 5,
        Drawing = 6,
        Log = 7,
        Scene = 8,
        Motion = 9,
        Attachment = 10,
        Lane = 11,
        Symbol = 12,
        MMS = 13,
        Revision = 14,
        DynamicSensor = 15,
        LocalTemp = 16,
        TextureImage = 17,
        PVX = 18,
        BackgroundPointCloud = 19,
        Database = 20,
        Image = 21,
        Unknown = 22,
    };

    /// The point-cloud file and the side files that lie next to it.
    enum class PocExtensionType : int {
        Unknown = -1,
        Poc = 0,
        Layer = 1,
        Primitive = 2,
        Matrix = 3,
        Time = 4,
        LData = 5,
        DepthMap = 6,
        Placement = 7,
        Image = 8,
        AdjacentInfo = 9,
        Segment = 10,
    };

    enum class FindProjectType : int { Native = 0, Xml = 1 };
    enum class LockMode : int { None = -1, Read = 0, Write = 1 };

    /// The lock on one project folder. It admits one writer and any number of readers, whether they are other processes
    /// or other lockers of this one, and it ends with its process.
    class OVBASE_API ProjectLocker {
    public:
        enum class ShareFileLockType : int { None = 0, Shared = 1, Exclusive = 2 };

        /// Scope guard for sole use of a locked project: it succeeds only while nobody else has the project open, and
        /// keeps everybody else out. The locker must outlive it.
        class OVBASE_API ExclusiveLockProject {
        public:
            ExclusiveLockProject() = default;
            ExclusiveLockProject(const ExclusiveLockProject&) = default;
            ExclusiveLockProject& operator=(const ExclusiveLockProject&) = default;
            ~ExclusiveLockProject();

            void SetProjectLocker(ProjectLocker* locker);
            void SetProjectLocker(OvuDataFolder* folder);

            /// The locker keeps its shared hold when this fails. Inside another guard it succeeds and changes nothing.
            bool LockProject();
            bool ReleaseLock();

        private:
            ProjectLocker* m_locker = nullptr;
            bool m_holdsLock = false;
        };

        /// `owner` names the lock files and shows the messages. Without one, locking only records the mode.
        explicit ProjectLocker(OvuDataFolder* owner);
        /// A lock is never duplicated: a copy is unlocked, and assigning releases what the target held.
        ProjectLocker(const ProjectLocker& other);
        ProjectLocker& operator=(const ProjectLocker& other);
        ~ProjectLocker();

        /// Releases the previous lock first. A refusal is shown through the owner, with the holder's name if known.
        bool LockProject(const std::wstring& folder, LockMode mode);
        bool ReleaseLock();

        LockMode GetLockMode() const { return m_mode; }
        /// Whether the lock that is held is the one of `folder`, by whatever path it is named.
        bool IsLockedFolder(const std::wstring& folder) const;
        /// Names the user, computer and process that last locked the folder for writing.
        bool GetLockUserName(std::wstring& text) const;

        void SetShowErrorMessage(bool show) { m_showErrorMessage = show; }
        bool IsShowErrorMessage() const { return m_showErrorMessage; }

    private:
        friend class OvuDataFolder;
        struct Hold;

        /// Takes what `other` holds, after releasing its own.
        void TakeOver(ProjectLocker& other);
        /// Why the lock cannot be taken; empty when it is.
        std::string OpenLockFiles(const std::wstring& folder, LockMode mode);
        bool LockProjectShareFile(ShareFileLockType type);
        void ShowLockErrorMessage(const std::wstring& folder) const;

        OvuDataFolder* m_owner;
        bool m_showErrorMessage = true;
        LockMode m_mode = LockMode::None;
        std::unique_ptr<Hold> m_hold;
    };

    /// Language code, then symbol UUID, to the symbol's name in that language.
    using SymbolNameLanguagePool = std::map<std::wstring, std::map<std::wstring, std::wstring>>;

    OvuDataFolder();
    /// A copy knows the same folders but holds no lock.
    OvuDataFolder(const OvuDataFolder& other);
    OvuDataFolder& operator=(const OvuDataFolder& other);
    virtual ~OvuDataFolder();

    /// Creates the folder and its sub-folders as needed and locks it. A failure leaves neither session nor lock.
    bool ChangeSession(const std::wstring& folder);
    bool ChangeSession(const std::string& folder);
    /// Leaves the paths of missing sub-folders empty. Without `lockProject`, the lock of an earlier session stays held.
    bool ChangeSessionWithoutCreateDirectories(const std::wstring& folder, bool lockProject);
    bool ClearSession();
    bool NewSession();
    /// True for any path that leads to the session folder.
    bool IsSessionFolder(const std::wstring& folder) const;
    bool IsSessionFolder(const std::string& folder) const;

    /// Every folder path is empty while it is unknown.
    std::wstring GetSessionFolderW() const { return m_session.folder; }
    std::wstring GetCadModelFolderW() const { return SubFolder(FolderClassifyType::CadModel); }
    std::wstring GetLibModelFolderW() const { return SubFolder(FolderClassifyType::LibModel); }
    std::wstring GetPointCloudFolderW() const { return SubFolder(FolderClassifyType::PointCloud); }
    std::wstring GetPointCloudImageFolderW() const { return SubFolder(FolderClassifyType::PointCloudImage); }
    std::wstring GetBackgroundPointCloudFolderW() const { return SubFolder(FolderClassifyType::BackgroundPointCloud); }
    std::wstring GetLayoutImageFolderW() const { return SubFolder(FolderClassifyType::LayoutImage); }
    std::wstring GetRegistrationFolderW() const { return m_session.registrationFolder; }
    std::wstring GetCadValidationFolderW() const { return SubFolder(FolderClassifyType::CadValidation); }
    std::wstring GetDrawingFolderW() const { return SubFolder(FolderClassifyType::Drawing); }
    std::wstring GetSceneFolderW() const { return SubFolder(FolderClassifyType::Scene); }
    std::wstring GetMotionFolderW() const { return SubFolder(FolderClassifyType::Motion); }
    std::wstring GetLaneFolderW() const { return SubFolder(FolderClassifyType::Lane); }
    std::wstring GetSymbolFolderW() const { return SubFolder(FolderClassifyType::Symbol); }
    std::wstring GetRevisionFolderW() const { return SubFolder(FolderClassifyType::Revision); }
    std::wstring GetTextureImageFolderW() const { return SubFolder(FolderClassifyType::TextureImage); }
    std::wstring GetPavixFolderW() const { return SubFolder(FolderClassifyType::PVX); }
    std::wstring GetDatabaseFolderW() const { return SubFolder(FolderClassifyType::Database); }
    std::wstring GetImageFolderW() const { return SubFolder(FolderClassifyType::Image); }

    /// These folders are created when they are first asked for.
    std::wstring GetLogFolderW() const { return RequestSubFolder(FolderClassifyType::Log); }
    std::wstring GetAttachmentFolderW() const { return RequestSubFolder(FolderClassifyType::Attachment); }
    std::wstring GetMMSFolderW() const { return RequestSubFolder(FolderClassifyType::MMS); }
    std::wstring GetDynamicSensorFolderW() const { return RequestSubFolder(FolderClassifyType::DynamicSensor); }
    /// Scratch space, wiped when a session begins and when it is cleared. Only the holder of the write lock has one.
    std::wstring GetLocalTempFolderW() const;

    std::wstring GetProjectUUIDW() const { return m_session.projectUuid; }
    std::wstring GetParentProjectUUIDW() const { return m_session.parentProjectUuid; }
    /// The same UUID for the same project and name, on every machine. Stored projects rely on the exact procedure,
    /// which is not that of RFC 4122.
    std::wstring CalcUUIDBasedOnProjectUUIDW(const std::wstring& name) const;

    LockMode GetProjectLockMode() const { return m_locker.GetLockMode(); }
    /// Unlike the lock mode, these are false while the lock still belongs to the folder of an earlier session.
    bool IsSessionLocked() const;
    bool IsSessionLockedForWriting() const;
    bool GetLockUserName(std::wstring& text) const;
    bool GetLockUserName(std::string& text) const;

    /// Display names of the note symbols: the application's, then the project's system symbols, then the user's.
    const std::vector<std::wstring>& GetAllSymbolNameW() const;
    const SymbolNameLanguagePool& GetSymbolNameLanguagePoolW() const;
    bool IsExistSymbolNameW(const std::wstring& name) const;
    bool FindSymbolNameBySymbolUUIDW(const std::wstring& uuid, std::wstring& name) const;
    std::wstring FindSymbolPathBySymbolUUIDW(const std::wstring& uuid) const;
    std::wstring FindSymbolFileNameBySymbolUUIDW(const std::wstring& uuid) const;
    std::wstring FindSymbolUUIDBySymbolNameW(const std::wstring& name) const;
    /// A symbol's UUID is the name of its image file without folder and extension.
    static std::wstring ConvertSymbolFileNameToSymbolUUIDW(const std::wstring& path);
    /// Copies the image into the project under a new UUID. False when the name is taken.
    bool AddUserSymbolDataMapW(const std::wstring& imagePath, const std::wstring& name, std::wstring& uuid);

    /// Copies the file into the project, unless it is there already, and gives its UUID; empty on failure.
    std::wstring AddAttachmentFileW(const std::wstring& path);
    std::wstring FindAttachmentFilePathW(const std::wstring& uuid) const;
    std::wstring FindAttachmentFileUUIDfromFileNameW(const std::wstring& fileName) const;
    bool IsAssignedUUIDtoAttachmentFile() const;

    /// Reference files are the attachments and symbols that travel with shared notes; any other `kind` gives false.
    bool ExistReferenceFile(FolderClassifyType kind, const std::wstring& uuid) const;
    bool GetReferenceFileInfo(FolderClassifyType kind, const std::wstring& uuid, std::wstring& path,
                              std::wstring& info) const;
    /// Takes in a copy of `sourcePath`. `uuid`, `fileName` and `info` come from a peer and are not trusted.
    bool AddReferenceFile(FolderClassifyType kind, const std::wstring& uuid, const std::wstring& sourcePath,
                          const std::wstring& fileName, const std::wstring& info);

    static bool IsProjectFolder(const std::wstring& folder);
    static bool IsProjectFolder(const std::string& folder);
    /// Appends to `paths`. The wide form is true when `paths` is not empty afterwards, the narrow one when it grew.
    static bool GetAllProjectFilePath(const std::wstring& folder, std::vector<std::wstring>& paths,
                                      FindProjectType kind);
    static bool GetAllProjectFilePath(const std::string& folder, std::vector<std::string>& paths, FindProjectType kind);
    /// Whether the folder's first XML project file is marked as a viewer model.
    static bool IsViewerFile(const std::wstring& folder);
    static bool IsViewerFile(const std::string& folder);

    static FolderClassifyType ConvertFolderNameToFolderClassifyType(const std::wstring& name);
    static FolderClassifyType ConvertFolderNameToFolderClassifyType(const std::string& name);
    static const std::wstring& GetFolderNameW(FolderClassifyType kind);
    static const std::wstring& GetAttachmentFileManageFolderNameW();

    /// Deletes what it can, never following a link. Read-only files stay unless `clearReadOnly` is set, and so does the
    /// direct sub-folder `excludedFolder` (may be null). False when the folder was to be removed and is still there.
    static bool EraseDirectoryRecur(const std::wstring& path, bool clearReadOnly, const wchar_t* excludedFolder,
                                    bool removeFolder);
    /// Replaces with '_' the characters that some file systems forbid in a name.
    static void ReplaceFileProhibitChar(std::wstring& text);

    static const std::wstring& GetPocExtensionW();
    static const std::wstring& GetPocLayerExtensionW();
    static const std::wstring& GetPocPrimitiveExtensionW();
    static const std::wstring& GetPocMatrixExtensionW();
    static const std::wstring& GetPocTimeExtensionW();
    static const std::wstring& GetPocLDataExtensionW();
    static const std::wstring& GetDepthMapExtensionW();
    static const std::wstring& GetPocPlacementExtensionW();
    static const std::wstring& GetPocImageExtensionW();
    static const std::wstring& GetPocAdjacentInfoExtensionW();
    static const std::wstring& GetPocSegmentExtensionW();
    static const std::wstring& GetPocRelatedExtensionW(PocExtensionType type);
    /// Every extension but that of the segment file, which the classification does not know either.
    static const std::vector<std::wstring>& GetPocRelatedExtensionsW();
    /// `extension` has its period; case does not matter.
    static PocExtensionType ConvertExtensionToPocExtensionType(const std::wstring& extension);
    static PocExtensionType ConvertExtensionToPocExtensionType(const std::string& extension);
    /// Whether the file addresses its data by point index, and so goes stale when the points are reordered.
    static bool IsDependentOnPointIndex(PocExtensionType type);

protected:
    /// A host that can make a session on demand does so here. Saving a revision asks for it when there is none.
    virtual bool OnNewSession();
    virtual bool OnChangeSession(const std::wstring& folder, bool createDirectories, bool lockProject);
    virtual bool OnClearSession();
    virtual bool IsUseProjectLock() const;
    /// For the host's own use: the LibModel folder is resolved whatever it answers.
    virtual bool IsNeedLibModelFolder() const;
    virtual bool IsNeedLaneFolder() const;
    virtual void ShowMessage(const wchar_t* text, const wchar_t* caption);
    /// Locks for reading in a read-only application, otherwise for writing.
    virtual bool DoLockProject(const std::wstring& folder, ProjectLocker& locker);

    bool EraseLocalTempFiles();
    std::wstring GetProjectLockFileNameW() const;
    std::wstring GetProjectShareLockFileNameW() const;

    std::wstring GetUserSymbolIniFilePath() const;
    void CreateSymbolNameToUniqKeyMap() const;
    bool RegisterSymbolData(const std::wstring& uuid, const std::wstring& imagePath, const std::wstring& name);
    bool GetSymbolReferenceFileInfo(const std::wstring& uuid, std::wstring& path, std::wstring& info) const;
    bool AddSymbolReferenceFile(const std::wstring& uuid, const std::wstring& sourcePath, const std::wstring& fileName,
                                const std::wstring& info);

    std::wstring GetAttachmentFileManageFolderW(bool create) const;
    void CreateAttachmentFileMap() const;
    bool RegisterAttachmentFileAndUUID(const std::wstring& fileName, const std::wstring& uuid) const;
    bool GetAttachmentReferenceFileInfo(const std::wstring& uuid, std::wstring& path, std::wstring& info) const;
    bool AddAttachmentReferenceFile(const std::wstring& uuid, const std::wstring& sourcePath,
                                    const std::wstring& fileName, const std::wstring& info);

private:
    struct Session {
        std::wstring folder;
        mutable std::array<std::wstring, static_cast<std::size_t>(FolderClassifyType::Unknown)> subFolders;
        std::wstring registrationFolder;
        mutable std::wstring attachmentManageFolder;
        std::wstring projectUuid;
        std::wstring parentProjectUuid;
        bool lockTaken = false;
        bool foldersCreated = false;
    };

    struct Symbol {
        std::wstring name;
        std::wstring imagePath;
    };

    struct SymbolRegistry {
        void Add(const std::wstring& uuid, const Symbol& symbol);
        /// Symbols that an earlier list registered go before those of this one.
        void ReadSystemList(const std::wstring& folder);

        bool stale = true;
        /// False when a list or an image could not be looked at: a symbol left out may be there.
        bool complete = true;
        std::vector<std::wstring> names;
        /// How often each name occurs in `names`, so that a name is looked up without a walk through all of them.
        std::map<std::wstring, std::size_t> nameCounts;
        SymbolNameLanguagePool languagePool;
        std::map<std::wstring, Symbol> byUuid;
    };

    struct AttachmentRegistry {
        bool stale = true;
        /// Every record was read, so that a file without one has none.
        bool complete = false;
        std::map<std::wstring, std::wstring> uuidByFileName;
    };

    std::wstring& SubFolder(FolderClassifyType kind) const {
        return m_session.subFolders[static_cast<std::size_t>(kind)];
    }
    std::wstring RequestSubFolder(FolderClassifyType kind) const;
    friend class OvuProjectRevisionManagerBase;
    /// For a save: takes the lock of a session that was begun without it, showing nothing, and when that fails leaves
    /// the session, its folders and any lock held before as they were. A read lock counts as a failure.
    bool LockSessionForSaving();
    bool OpenSession(const std::wstring& folder, bool createDirectories, bool takeLock);
    bool ResolveSubFolders(const std::wstring& folder, bool create);
    const SymbolRegistry& Symbols() const;
    const Symbol* FindSymbol(const std::wstring& uuid) const;
    bool ImportSymbol(const std::wstring& uuid, const std::wstring& sourcePath, const std::wstring& fileName,
                      const std::wstring& name);
    const AttachmentRegistry& Attachments() const;
    bool ImportAttachment(const std::wstring& uuid, const std::wstring& sourcePath, const std::wstring& fileName);

    ProjectLocker m_locker{this};
    Session m_session;
    mutable SymbolRegistry m_symbols;
    mutable AttachmentRegistry m_attachments;
};

} // namespace ovbase
