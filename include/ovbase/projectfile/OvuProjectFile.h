#pragma once

#include "ovbase/draw/OvvViewCondition.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovbase {

class OvbMatrix4;
class OvvClipPlanes;
class OvvSceneInfo;
class OvxDOMDocument;
class OvxDOMElement;

/// Reads an XML project file into a project, edits such a file in place, and writes, reads and merges the
/// primitive-model XML. An object of the class only adds Read, which loads its own project and stored views.
///
/// Every static operation holds the period decimal point and the XML library for the whole call. A file that does not
/// parse to its end fails the call, and an edit never leaves a file half written: it is replaced whole or kept.
class OVBASE_API OvuProjectFile {
public:
    /// What the "env" section of a project file says about the file.
    struct QvprojxEnvInfo {
        bool envFound = false;
        std::wstring saveDate;
        std::wstring aboutBoxVersion;
        std::uint32_t pointCloudSchemaVersion = 0;
        std::uint32_t drawingSchemaVersion = 0;
        /// -1 when the file names none.
        std::int32_t projectRevision = -1;
        bool viewerModel = false;
    };

    /// Which models and colours WritePrimitiveXmlFile writes. Laid out as the host stores it: 16 bytes.
    struct WriteXmlOptionInfo {
        bool writePiping = false;
        bool writeMember = false;
        bool writePlane = false;
        bool writeDuct = false;
        bool pipingTargetGroupOnly = false;
        bool ductTargetGroupOnly = false;
        bool writeAutoExtractedPlaneGroup = false;
        bool writePipingColor = false;
        bool writeMemberColor = false;
        bool writePlaneColor = false;
        bool writeDuctColor = false;
        bool unused = false;
        std::int32_t targetGroupID = -1;
    };

    OvuProjectFile();
    OvuProjectFile(const OvuProjectFile&) = delete;
    OvuProjectFile& operator=(const OvuProjectFile&) = delete;
    virtual ~OvuProjectFile();

    OvmFiles& Files() { return m_files; }
    const OvmFiles& Files() const { return m_files; }
    OvvViewCondition& ViewCondition() { return m_viewCondition; }
    const OvvViewCondition& ViewCondition() const { return m_viewCondition; }

    /// Loads the project file and its stored views into this object.
    bool Read(const std::wstring& path);
    /// With a revision above 0 and a folder of native project files, opens that revision instead.
    bool Read(const std::wstring& path, int revision);

    // Reading.
    /// Empties the project and reads the file into it. `noOpen` keeps the point-cloud files closed and skips the
    /// checks of a viewer project. What was read before a failure stays.
    static bool ReadFiles(const std::wstring& path, OvmFiles& files, bool noOpen);
    /// Reads no further than the end of the "env" section; failures give the defaults.
    static QvprojxEnvInfo ReadEnvInfoFromQvprojx(const std::wstring& path);
    /// Appends the stored views' clip boxes and display settings and, with `withScenes`, the scene files.
    static bool ReadViewCondition(const std::wstring& path, OvvViewCondition& condition, bool withScenes);
    /// The clip box of the active view; false and `planes` untouched when there is none.
    static bool ReadActiveClipPlanes(const std::wstring& path, OvvClipPlanes& planes, bool withScenes);
    /// Adds one grid-tile manager for each usable "griddata" entry; with `stopAtFirst` only the first.
    static bool ReadGridPocInfoFromQvprojx(const std::wstring& path, OvmFiles& files, bool stopAtFirst);
    static bool IsExistGridPocInfoFromQvprojx(const std::wstring& path);

    // Files, paths and identities.
    /// Bytes, or -1 for what cannot be opened as a file.
    static long long GetFileSize(const wchar_t* path);
    /// `path` when it exists, else its file name inside `folder` when that exists, else empty.
    static std::wstring FindActualFilePath(const std::wstring& folder, const std::wstring& path);
    /// From the project info file of the folder (or of the file's folder); created there when missing.
    static std::wstring GetProjectUUID(const std::wstring& path);
    static std::wstring GetParentProjectUUID(const std::wstring& path);

    // Edits of a project file on disk. They ignore a viewer project and never touch a loaded project.
    static bool OverwriteFilesWithChangingRevisionNumber(const std::wstring& path, int revision);
    static bool OverwriteFilesWithNewNotes(const std::wstring& path, long maxId,
                                           const std::vector<OvmFiles::NoteInfo>& notes);
    static bool DeleteSpecifiedNoteAndOverwriteFile(const std::wstring& path, long maxId, long noteId);
    static bool OverwriteFilesWithNewDimensions(const std::wstring& path, long maxId,
                                                const std::vector<OvmFiles::DimensionInfo>& dimensions);
    static bool DeleteSpecifiedDimentionAndOverwriteFile(const std::wstring& path, long maxId, long dimensionId);
    /// Appends the manager's "griddata", its folder made relative to `baseFolder`, to the first "pocfiles".
    static bool AddOneGridPocInfoElementToXml(const std::wstring& path, const std::wstring& baseFolder,
                                              const OvuGridPointCloudInfoManager* manager);
    /// Appends a "griddata" of these widths and shows the background point cloud in the last stored view.
    static bool OverwriteFilesWithGridPocInfo(const std::wstring& path, const std::vector<double>& widths,
                                              const std::wstring& folder);

    // Writing into a document the host builds.
    /// One "griddata" for each grid-tile manager, folders relative to the project's session folder.
    static bool AddGridPocInfoElement(OvmFiles& files, OvxDOMDocument* document, OvxDOMElement* parent, bool onlyShown);
    static bool WritePrimitiveXmlFile(OvmFiles& files, OvxDOMDocument* document, OvxDOMElement* parent,
                                      OvmPrimitiveModel::EnumerateInfo& info, WriteXmlOptionInfo options);
    static bool WritePrimitiveXmlFile(OvmFiles& files, OvxDOMDocument* document, OvxDOMElement* parent,
                                      WriteXmlOptionInfo options);

    // The primitive-model file, whose root is "Models".
    static bool WritePrimitiveXmlFile(OvmFiles& files, const std::string& path, OvmPrimitiveModel::EnumerateInfo& info,
                                      WriteXmlOptionInfo options);
    static bool WritePrimitiveXmlFile(OvmFiles& files, const std::string& path, WriteXmlOptionInfo options);
    /// Adds the file's models to the project.
    static bool ReadPrimitiveXmlFile(const std::wstring& path, OvmFiles& files);
    /// Whether the project file's primitive-model section is a placeholder for content kept elsewhere.
    static bool JudgePrimitiveExistButNotExported(const std::wstring& path);
    /// Replaces every placeholder section of the project file by the same section of the exported file.
    static bool MergeFileFromPrimitiveModelXml(const std::wstring& path, const std::wstring& exportedPath);
    static std::wstring GetXmlPrimitiveModelElemName();
    static std::wstring GetXmlPrimitiveModelExistButNotExportedAttrName();

    /// Writes the scene as "Scene/<number>.dat" beside the project file (or in the folder `path` names).
    static bool WriteSceneFile(const std::wstring& path, int number, const OvvSceneInfo& scene);

private:
    OvmFiles m_files;
    OvvViewCondition m_viewCondition;
};

static_assert(sizeof(OvuProjectFile::WriteXmlOptionInfo) == 16);

} // namespace ovbase
