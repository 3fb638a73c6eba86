#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmLane.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "projectfile/ProjectSections.h"
#include "wql/WqmPointCloud.h"

namespace ovbase::projectfile {
namespace {

using namespace projectxml;

/// A path from the file, looked for as stored and then by its name in `subFolder` (ending in a backslash). With
/// `noOpen` it is taken as it stands, and so is one that cannot be looked at: it may well be there, and an entry
/// left out for it would be gone from the project at its next save.
std::wstring ResolvePath(const DOMNode& element, std::wstring_view tag, const std::wstring& subFolder, bool noOpen,
                         bool* givenButMissing = nullptr) {
    std::wstring text;
    ReadChildText(&element, tag, text);
    if (text.empty() || noOpen)
        return text;
    std::wstring resolved = ResolveStoredPath(subFolder, text);
    if (givenButMissing)
        *givenButMissing = resolved.empty();
    return resolved;
}

/// The id, visibility, name and body key that every loadable entry carries.
template <class Entry>
void ReadEntryBasics(const DOMElement* element, Entry& entry) {
    entry.id = AttributeInt(element, L"id", -1);
    ReadAttributeBool(element, L"visible", entry.visible);
    ReadChildText(element, L"name", entry.name);
    ReadChildText(element, L"body_uuid", entry.bodyUuid);
}

std::uint16_t ReadPort(const DOMNode& element, std::wstring_view tag) {
    int port = kDefaultLidarPort;
    ReadChildInt(&element, tag, port);
    return static_cast<std::uint16_t>(port & 0xFFFF);
}

CapturedFileEntry ReadCapturedFile(const DOMElement& element, const std::wstring& sensorFolder, bool noOpen) {
    CapturedFileEntry entry;
    entry.id = AttributeInt(&element, L"id", -1);
    std::wstring name;
    ReadChildText(&element, L"filename", name);
    entry.fileName = JoinInside(sensorFolder, name, noOpen);
    std::wstring calibration;
    if (ReadChildText(&element, L"calibration_filename", calibration) && !calibration.empty())
        entry.calibrationFileName = JoinInside(sensorFolder, calibration, noOpen);
    ReadChildInt(&element, L"sensor_type", entry.sensorType);
    entry.lidarPort = ReadPort(element, L"lidar_port");
    return entry;
}

/// A sensor's recorded files, stored at their ids. False when the sensor lists none.
bool ReadCapturedFilesElement(const std::wstring& sensorFolder, const DOMElement& sensor,
                              decltype(SensorEntry::capturedFiles)& files, bool noOpen) {
    const DOMElement* captured = FirstChild(&sensor, L"capturedfiles");
    if (!captured)
        return false;
    for (const DOMElement* file : Children(captured, L"capturedfile"))
        StoreById(files, ReadCapturedFile(*file, sensorFolder, noOpen));
    return true;
}

} // namespace

void ReadPocFiles(const DOMElement& section, ReadContext& context) {
    const std::wstring cloudFolder = context.folder + L"\\PointCloud";
    for (const DOMElement* element : Children(&section)) {
        if (IsNamed(element, L"griddata")) {
            ReadGridDataElement(*element, context.files);
            continue;
        }
        if (!IsNamed(element, L"pocfile"))
            continue;
        PocFileEntry entry;
        ReadEntryBasics(element, entry);
        std::wstring fileName;
        ReadChildText(element, L"filename", fileName);
        entry.filePath = JoinInside(cloudFolder, fileName, context.noOpen);
        if (const std::optional<std::wstring> status = ChildText(element, L"load_status"))
            entry.loaded = *status != L"unloaded";
        CheckViewerKeyOfFileSize(context, *element, entry.filePath);
        entry.hasMatrix = ReadChildMatrix(element, L"transformation_matrix", entry.matrix);
        StoreById(context.entries.pocFiles, std::move(entry));
    }
}

void ReadCadModelsElement(const DOMElement& section, ReadContext& context) {
    const std::wstring subFolder = context.folder + L"\\CadModel\\";
    for (const DOMElement* element : Children(&section, L"cadmodel")) {
        CadModelEntry entry;
        ReadEntryBasics(element, entry);
        ReadChildInt(element, L"type", entry.type);
        ReadChildText(element, L"modelname", entry.modelName);
        unsigned char color[4];
        ReadColorElement(element, L"custom_color", color);
        if (color[3] != 0)
            entry.customColor.assign(color, color + 4);
        bool missing = false;
        entry.filePath = ResolvePath(*element, L"filepath", subFolder, context.noOpen, &missing);
        if (missing)
            continue;
        if (!entry.filePath.empty())
            CheckViewerKeyOfFileSize(context, *element, entry.filePath);
        entry.orgFilePath = ResolvePath(*element, L"orgfilepath", subFolder, context.noOpen);
        entry.orgExchangeFilePath = ResolvePath(*element, L"orgexchangefilepath", subFolder, context.noOpen);
        entry.orgMultiTriangleFilePath = ResolvePath(*element, L"orgmultitrianglefilepath", subFolder, context.noOpen);
        entry.thumbnailFilePath = ResolvePath(*element, L"thumbnailfilepath", subFolder, context.noOpen);
        for (const DOMElement* drawing : Children(element, L"dwgfilepath")) {
            std::wstring top = ResolvePath(*drawing, L"top", subFolder, context.noOpen);
            if (!top.empty())
                entry.topDrawingPath = std::move(top);
        }
        ReadChildMatrix(element, L"transformation_matrix", entry.matrix);
        StoreById(context.entries.cadModels, std::move(entry));
    }
}

void ReadDrawingsElement(const DOMElement& section, ReadContext& context) {
    const std::wstring subFolder = context.folder + L"\\Drawing\\";
    for (const DOMElement* element : Children(&section, L"drawing")) {
        DrawingEntry entry;
        ReadEntryBasics(element, entry);
        bool missing = false;
        entry.filePath = ResolvePath(*element, L"filepath", subFolder, context.noOpen, &missing);
        if (missing)
            continue;
        entry.orgFilePath = ResolvePath(*element, L"orgfilepath", subFolder, context.noOpen);
        ReadChildMatrix(element, L"instancepath_matrix", entry.instancePathMatrix);
        ReadChildMatrix(element, L"transformation_matrix", entry.matrix);
        ReadChildBox(element, L"boundary_box", entry.boundaryBox);
        StoreById(context.entries.drawings, std::move(entry));
    }
}

void ReadDynamicSensorsElement(const DOMElement& section, ReadContext& context) {
    const std::wstring sensorFolder = context.folder + L"\\DynamicSensor";
    for (const DOMElement* element : Children(&section, L"dynamicsensor")) {
        SensorEntry entry;
        entry.id = AttributeInt(element, L"id", -1);
        ReadChildText(element, L"body_uuid", entry.bodyUuid);
        ReadChildText(element, L"name", entry.name);
        entry.enableOnline = ChildText(element, L"online_sensor") == std::optional<std::wstring>(L"enable");
        if (const std::optional<std::wstring> host = ChildText(element, L"online_sensor_host_name")) {
            constexpr const wchar_t* kBlanks = L" \t\r\n";
            const std::size_t start = host->find_first_not_of(kBlanks);
            if (start != std::wstring::npos)
                entry.hostName = host->substr(start, host->find_first_of(kBlanks, start) - start);
        }
        ReadChildInt(element, L"online_sensor_type", entry.onlineSensorType);
        entry.onlineLidarPort = ReadPort(*element, L"online_lidar_port");
        ReadCapturedFilesElement(sensorFolder, *element, entry.capturedFiles, context.noOpen);
        ReadChildText(element, L"current_data_type", entry.currentDataType);
        ReadChildInt(element, L"current_captured_data_index", entry.currentCapturedDataIndex);
        ReadChildDouble(element, L"max_measure_distance", entry.maxMeasureDistance);
        ReadChildBool(element, L"receive_online_data", entry.receiveOnlineData);
        std::wstring depthFile;
        if (ReadChildText(element, L"depth_data_file", depthFile) && !depthFile.empty()) {
            entry.depthDataFile = JoinInside(sensorFolder, depthFile, context.noOpen);
            // Without opening, a name that leads out of the folder is kept but its file is not read.
            entry.loadDepthData = platform::StaysInsideFolder(platform::SystemPath(depthFile));
        }
        ReadAttributeBool(element, L"visible", entry.visible);
        ReadChildMatrix(element, L"transformation_matrix", entry.matrix);
        StoreById(context.entries.sensors, std::move(entry));
    }
}

void ReadLayersElement(const DOMElement& section, ReadContext& context) {
    for (const DOMElement* element : Children(&section, L"layer")) {
        // Without an id a layer has no place in the table, so it is dropped.
        const int id = AttributeInt(element, L"id", -1);
        LayerEntry entry;
        ReadAttributeBool(element, L"visible", entry.visible);
        ReadAttributeBool(element, L"pickable", entry.pickable);
        ReadChildText(element, L"name", entry.name);
        ReadColorElement(element, L"color1", entry.color1);
        ReadColorElement(element, L"color2", entry.color2);
        StoreById(context.entries.layers, id, std::move(entry), kMaxLayerId);
    }
}

void ReadLanesElement(const DOMElement& section, ReadContext& context) {
    const std::wstring subFolder = context.folder + L"\\Lane\\";
    for (const DOMElement* element : Children(&section, L"lane")) {
        LaneEntry entry;
        ReadEntryBasics(element, entry);
        entry.filePath = ResolvePath(*element, L"filepath", subFolder, context.noOpen);
        StoreById(context.entries.lanes, std::move(entry));
    }
}

namespace {

/// A cloud whose file is missing stays when its depth file is there: it is then drawn from its depth map alone. It
/// also stays when its depth file cannot be looked at, since a project read without it would be saved without it.
bool KeepForDepthFile(OvmPointCloud& cloud, const std::wstring& name) {
    auto* internal = dynamic_cast<OvmPointCloudInternal*>(&cloud);
    if (!internal)
        return false;
    const std::wstring depthFile = internal->GetCorrespondingDpmFilePath();
    const platform::LookUp look = platform::Look(platform::SystemPath(depthFile));
    if (look.Absent())
        return false;
    if (look.Unknown())
        LogWarning("the point cloud " + platform::ToUtf8(name) + " is kept without its file: its depth file " +
                   platform::SystemPath(depthFile).string() +
                   " cannot be looked at: " + platform::ErrorText(look.error));
    internal->ForceSetPointCloudType(OvmPointCloud::kPanoramicScan);
    internal->ClearDepthMap();
    internal->PrepareDepthMap();
    if (OvmDepthLineTrajectory* trajectory = internal->GetDepthLineTrajectory())
        trajectory->ClearData();
    internal->PrepareDepthLineTrajectory();
    return true;
}

/// Why the kernel could not open the point-cloud file, for the log.
std::string WhyNotOpened(const std::wstring& path) {
    const platform::LookUp look = platform::Look(platform::SystemPath(path));
    if (look.Absent())
        return "is missing";
    if (look.Unknown())
        return "cannot be looked at: " + platform::ErrorText(look.error);
    if (look.info.kind != platform::FileKind::Regular)
        return "is no file";
    switch (wql::WqmPointCloud::GetLastReOpenStatus()) {
    case wql::WqmPointCloud::kReOpenUnreadable: return "cannot be read";
    case wql::WqmPointCloud::kReOpenDamaged: return "is cut short or damaged";
    case wql::WqmPointCloud::kReOpenNewerVersion: return "was written by a newer version";
    case wql::WqmPointCloud::kReOpenBrokenLink: return "links to a cloud that is not in the vault";
    case wql::WqmPointCloud::kReOpenDamagedLayerFile: return "has a damaged layer file";
    default: return "cannot be opened";
    }
}

void CreatePointClouds(const ReadContext& context) {
    OvmFiles& files = context.files;
    // Drawing stops before the project data is locked, as everywhere.
    const OvvAsyncDrawPointCloud::StopDrawing stop;
    const OvmFiles::CriticalSectionForFiles lock;
    for (const auto& [id, entry] : context.entries.pocFiles) {
        const int index = files.CreatePointCloud(nullptr);
        if (index < 0)
            continue;
        OvmPointCloud& cloud = *files.GetPointCloudArray()[static_cast<std::size_t>(index)];
        if (!context.noOpen) {
            // A name that led out of the project folder gives no path, so such a cloud is never opened.
            if (!entry.filePath.empty())
                cloud.ReOpenPocFile(entry.filePath);
            if (!cloud.IsOpened() && !KeepForDepthFile(cloud, entry.name)) {
                if (!entry.filePath.empty())
                    LogWarning("the point cloud " + platform::ToUtf8(entry.name) + " is left out: its file " +
                               platform::SystemPath(entry.filePath).string() + " " + WhyNotOpened(entry.filePath));
                files.RemovePointCloud(index);
                continue;
            }
        } else if (!cloud.IsOpened()) {
            cloud.SetPocFile(entry.filePath);
        }
        cloud.SetId(entry.id);
        cloud.SetShow(entry.visible);
        cloud.SetLoaded(entry.loaded);
        if (entry.hasMatrix)
            cloud.SetMatrix(entry.matrix);
        cloud.SetName(entry.name);
        cloud.SetBodyUniqKey(entry.bodyUuid);
    }
}

void CreateRefModels(const ReadContext& context) {
    OvmFiles& files = context.files;
    for (const auto& [id, entry] : context.entries.cadModels) {
        OvmRefModel& model = *files.GetRefModelArray()[static_cast<std::size_t>(files.CreateRefModel())];
        model.SetUUID(entry.bodyUuid);
        model.SetHbxFilePath(entry.filePath);
        model.SetOrgFilePath(entry.orgFilePath);
        model.SetOrgExchangeFilePath(entry.orgExchangeFilePath);
        model.SetOrgMultiTriangleDumpFilePath(entry.orgMultiTriangleFilePath);
        model.SetThumbnailFilePath(entry.thumbnailFilePath);
        model.SetTopDwgFilePath(entry.topDrawingPath);
        model.SetShow(entry.visible);
        model.SetMatrix(entry.matrix);
        model.SetName(entry.name);
        model.SetType(entry.type);
        model.SetModelName(entry.modelName);
        if (entry.customColor.size() >= 4)
            model.SetCustomColor(entry.customColor);
    }
}

void CreateDrawings(const ReadContext& context) {
    OvmFiles& files = context.files;
    for (const auto& [id, entry] : context.entries.drawings) {
        const int index = files.CreateDwgModel();
        OvmDwgModel* model = index < 0 ? nullptr : files.GetDwgModelArray()[static_cast<std::size_t>(index)];
        // A host's factory may give nothing; then there is nothing to fill.
        if (!model)
            continue;
        model->SetUUID(entry.bodyUuid);
        model->SetDwgFilePath(entry.filePath);
        model->SetOrgFilePath(entry.orgFilePath);
        model->SetShow(entry.visible);
        model->SetName(entry.name);
        model->SetInstancePathMatrix(entry.instancePathMatrix);
        model->SetTransMatrix(entry.matrix);
        model->UpdateRoughMMBox(entry.boundaryBox);
    }
}

void CreateSensor(const SensorEntry& entry, OvmFiles& files) {
    const int index = files.CreateDynamicSensor();
    auto* sensor =
        index < 0
            ? nullptr
            : dynamic_cast<OvmDynamicSensorInternal*>(files.GetDynamicSensorArray()[static_cast<std::size_t>(index)]);
    if (!sensor)
        return;
    using Kind = OvmDynamicSensorInternal::DynamicSensorType;
    sensor->SetUUID(entry.bodyUuid);
    sensor->SetEnableOnline(entry.enableOnline);
    sensor->SetOnlineDynamicSensorInfo(entry.hostName, static_cast<Kind>(entry.onlineSensorType),
                                       entry.onlineLidarPort);
    sensor->SetAssumptionMaxDistance(entry.maxMeasureDistance);
    int current = -1;
    for (const auto& [id, file] : entry.capturedFiles) {
        const int added = sensor->AddPcapFile(file.fileName, file.calibrationFileName,
                                              static_cast<Kind>(file.sensorType), file.lidarPort);
        if (file.id == entry.currentCapturedDataIndex)
            current = added;
    }
    const bool captured = entry.currentDataType == L"captured";
    sensor->SetCurrentUseData(captured ? OvmDynamicSensor::kCapturedData : OvmDynamicSensor::kOnlineData, current);
    if (entry.receiveOnlineData)
        sensor->BeginOnlineDataReceive(false);
    else
        sensor->EndOnlineDataReceive();
    if (!entry.depthDataFile.empty()) {
        sensor->SetDepthDataFilePath(entry.depthDataFile);
        if (entry.loadDepthData)
            sensor->LoadDepthData();
    }
    sensor->SetShow(entry.visible);
    sensor->SetName(entry.name);
    sensor->SetMatrix(entry.matrix);
}

void CreateSensors(const ReadContext& context) {
    for (const auto& [id, entry] : context.entries.sensors)
        CreateSensor(entry, context.files);
}

void ApplyLayers(const ReadContext& context) {
    const auto& layers = context.entries.layers;
    if (layers.empty())
        return;
    // The table is as long as the highest id, and the gaps reset their layers to the presets.
    const std::uint32_t count = layers.rbegin()->first + 1;
    const LayerEntry blank;
    for (std::uint32_t layer = 0; layer < count; ++layer) {
        const auto found = layers.find(layer);
        const LayerEntry& entry = found == layers.end() ? blank : found->second;
        const auto index = static_cast<unsigned char>(layer);
        context.files.SetPointCloudLayerName(index, entry.name);
        context.files.ChangePointCloudLayerVisible(index, entry.visible ? 1 : 0);
        context.files.ChangePointCloudLayerPickable(index, entry.pickable ? 1 : 0);
        context.files.ChangePointCloudLayerColorHRGBA(index, entry.color1);
        context.files.ChangePointCloudLayerColorLRGBA(index, entry.color2);
    }
}

void CreateLanes(const ReadContext& context) {
    OvmFiles& files = context.files;
    for (const auto& [id, entry] : context.entries.lanes) {
        OvmLane& lane = *files.GetLaneArray()[static_cast<std::size_t>(files.CreateLane())];
        lane.SetUUID(entry.bodyUuid);
        lane.SetFilePath(entry.filePath);
        lane.SetShow(entry.visible);
        lane.SetName(entry.name);
    }
}

/// Whether a side folder or file of the project is to be taken up: all but one that the system says is not there. One
/// that cannot be looked at is taken up with a warning, so that it is not left out of the project for a failed look.
bool IsSideThere(const std::wstring& path) {
    const platform::LookUp look = platform::Look(path);
    if (look.Unknown())
        LogWarning("the project's " + platform::SystemPath(path).string() +
                   " cannot be looked at, and is taken up as it is: " + platform::ErrorText(look.error));
    return !look.Absent();
}

void TakeUpSideFolders(const ReadContext& context) {
    const std::wstring textures = context.folder + L"\\TextureImage";
    if (IsSideThere(textures))
        context.files.SetTextureImageFolder(textures);
    const std::wstring mapping = textures + L"\\TextureMap.dat";
    if (IsSideThere(mapping))
        context.files.SetTextureImageMappingFile(mapping);
    const std::wstring database = context.folder + L"\\Database";
    if (IsSideThere(database))
        context.files.SetDatabaseFolder(database);
}

} // namespace

void CreateFromEntries(ReadContext& context) {
    CreatePointClouds(context);
    CreateRefModels(context);
    CreateDrawings(context);
    CreateSensors(context);
    ApplyLayers(context);
    CreateLanes(context);
    TakeUpSideFolders(context);
}

} // namespace ovbase::projectfile
