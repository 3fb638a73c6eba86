#pragma once

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "projectfile/ProjectXml.h"

#include <cstdint>
#include <map>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

namespace ovbase {
class OvmFiles;
}

// The section readers of the project file. Those of objects that are created after the whole file has been read fill
// entries; the others create their objects at once.
namespace ovbase::projectfile {

/// The folder of the project file, absolute; empty when the path is too long to split.
std::wstring ProjectFolderOf(const std::wstring& path);
/// Reads a project file as that of the project in `folder`, which need not be the file's own: the copy of the
/// project's files that a save kept is read as the project it was taken from.
bool ReadFilesOfFolder(const std::wstring& path, const std::wstring& folder, OvmFiles& files, bool noOpen);

/// Why nothing can be read at `path`, which holds no file with content, for a log entry: the file is missing, cannot
/// be looked at or read, is empty or is a folder. `kind` names the file that was wanted, such as "project file".
std::string NoFileToReadAt(const std::wstring& path, std::string_view kind);

/// Where the file that a project file names as `text` is, as OvuProjectFile::FindActualFilePath finds it; `text` as it
/// stands, with a warning, when a place where it may be cannot be looked at. Empty only when the system says that the
/// file is in neither place: a reference left empty, or an entry left out, is gone from the project at its next save.
std::wstring ResolveStoredPath(const std::wstring& folder, const std::wstring& text);

/// Thrown by a reader after it has logged why the read cannot go on.
struct ReadFailure {};
[[noreturn]] void FailRead(const char* message, std::source_location site = std::source_location::current());

struct PocFileEntry {
    int id = -1;
    std::wstring name;
    std::wstring filePath;
    std::wstring bodyUuid;
    bool visible = true;
    bool hasMatrix = false;
    OvbMatrix4 matrix;
    bool loaded = true;
};

struct CadModelEntry {
    int id = -1;
    std::wstring bodyUuid;
    std::wstring name;
    int type = 0;
    std::wstring modelName;
    std::wstring filePath;
    std::wstring orgFilePath;
    std::wstring orgExchangeFilePath;
    std::wstring orgMultiTriangleFilePath;
    std::wstring thumbnailFilePath;
    std::wstring topDrawingPath;
    std::vector<unsigned char> customColor;
    bool visible = true;
    OvbMatrix4 matrix;
};

struct DrawingEntry {
    int id = -1;
    std::wstring bodyUuid;
    std::wstring name;
    std::wstring filePath;
    std::wstring orgFilePath;
    bool visible = true;
    OvbMatrix4 instancePathMatrix;
    OvbMatrix4 matrix;
    OvbBox boundaryBox;
};

inline constexpr std::uint16_t kDefaultLidarPort = 2368;

struct CapturedFileEntry {
    int id = -1;
    std::wstring fileName;
    std::wstring calibrationFileName;
    int sensorType = 0;
    std::uint16_t lidarPort = kDefaultLidarPort;
};

struct SensorEntry {
    int id = -1;
    std::wstring bodyUuid;
    std::wstring name;
    bool enableOnline = false;
    std::wstring hostName;
    int onlineSensorType = 0;
    std::uint16_t onlineLidarPort = kDefaultLidarPort;
    std::map<std::uint32_t, CapturedFileEntry> capturedFiles;
    std::wstring currentDataType;
    int currentCapturedDataIndex = -1;
    double maxMeasureDistance = 100000.0;
    bool receiveOnlineData = false;
    std::wstring depthDataFile;
    bool loadDepthData = true;
    bool visible = true;
    OvbMatrix4 matrix;
};

struct LayerEntry {
    std::wstring name;
    bool visible = true;
    bool pickable = true;
    unsigned char color1[4] = {};
    unsigned char color2[4] = {};
};

struct LaneEntry {
    int id = -1;
    std::wstring bodyUuid;
    std::wstring name;
    std::wstring filePath;
    bool visible = true;
};

inline constexpr std::uint32_t kMaxLayerId = 255;

struct Entries {
    std::map<std::uint32_t, PocFileEntry> pocFiles;
    std::map<std::uint32_t, CadModelEntry> cadModels;
    std::map<std::uint32_t, DrawingEntry> drawings;
    std::map<std::uint32_t, SensorEntry> sensors;
    std::map<std::uint32_t, LayerEntry> layers;
    std::map<std::uint32_t, LaneEntry> lanes;
};

/// What one read of a project file carries from section to section.
struct ReadContext {
    std::wstring path;
    /// The project file's folder, without a separator at its end.
    std::wstring folder;
    OvmFiles& files;
    /// Of a viewer project: what its keys were made with.
    std::wstring saveDate;
    bool noOpen = false;
    Entries entries;
};

/// The folder and a name from the file joined with a backslash. A name that would lead out of the folder gives the
/// empty path, with a WARNING entry, when the file is to be opened; without opening (`noOpen`) the joined text stands
/// as written, so that a host that reads and saves keeps the reference.
std::wstring JoinInside(const std::wstring& folder, const std::wstring& name, bool noOpen);
/// In a viewer project that is being opened, the element's "viewer_key" must be the one made from `input`.
void CheckViewerKey(const ReadContext& context, const xercesc::DOMNode& element, const std::wstring& input);
/// The same for a key made from the size of `file`, which is opened only when the key is checked: a project read
/// without opening its files opens none of them, also none that its names reach outside the project folder.
void CheckViewerKeyOfFileSize(const ReadContext& context, const xercesc::DOMNode& element, const std::wstring& file);

void ReadGroups(const xercesc::DOMElement& section, ReadContext& context);
void ReadBodies(const xercesc::DOMElement& section, ReadContext& context);
void ReadPocFiles(const xercesc::DOMElement& section, ReadContext& context);
void ReadCadModelsElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadDrawingsElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadDynamicSensorsElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadLayersElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadLanesElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadNotesElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadDimensionsElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadRefPointsElement(const xercesc::DOMElement& section, ReadContext& context);
void ReadShapesElement(const xercesc::DOMElement& section, ReadContext& context);
/// False when the file holds no usable grid.
bool ReadGridDataElement(const xercesc::DOMElement& element, OvmFiles& files);
/// The lists of a "primitivemodels" section or a "Models" root. False after an exception, which it logs.
bool ReadPrimitiveModelLists(const xercesc::DOMElement& parent, OvmFiles& files, int targetCad);
/// The code of the section's "TargetCAD" text; 0 when it has none or an unknown one.
int TargetCadCode(const xercesc::DOMElement& section);

/// Creates what the entries describe, in ascending id order, and takes up the side folders of the project.
void CreateFromEntries(ReadContext& context);

} // namespace ovbase::projectfile
