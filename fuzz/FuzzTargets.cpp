/*
 * Keeps the table that ties each target's name to its run and seed functions, and the scratch
 * folder that the targets write in. Paths are made by ScratchPath, which calls Prepare first, so
 * the folder exists from the first path asked for. Prepare also points the environment's folders
 * for settings and temporary files into it, which works only for code that reads those variables
 * afterwards. The folder goes when the process exits normally.
 */
#include "FuzzTargets.h"

#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/UserFolders.h"

#include <cstdlib>
#include <stdexcept>

namespace ovbase_fuzz {
namespace {

// An empty path means that Prepare has not yet made the folder.
platform::SystemPath& Scratch() {
    static platform::SystemPath folder;
    return folder;
}

} // namespace

const std::vector<FuzzTarget>& Targets() {
    static const std::vector<FuzzTarget> targets = {
        {"poc", RunPoc, PocSeeds},
        {"poc_layer", RunPocLayer, PocLayerSeeds},
        {"dpm", RunDpm, DpmSeeds},
        {"otn", RunOtn, OtnSeeds},
        {"dsdp", RunDsdp, DsdpSeeds},
        {"index_dat", RunIndexDat, IndexDatSeeds},
        {"pcap", RunPcap, PcapSeeds},
        {"packets", RunPackets, PacketSeeds},
        {"calibration", RunCalibration, CalibrationSeeds},
        {"texture_map", RunTextureMap, TextureMapSeeds},
        {"shared_record", RunSharedRecord, SharedRecordSeeds},
        {"ini", RunIni, IniSeeds},
        {"project_xml", RunProjectXml, ProjectXmlSeeds},
        {"primitive_xml", RunPrimitiveXml, PrimitiveXmlSeeds},
        {"release_information", RunReleaseInformation, ReleaseInformationSeeds},
    };
    return targets;
}

const FuzzTarget* FindTarget(std::string_view name) {
    for (const FuzzTarget& target : Targets())
        if (target.name == name)
            return &target;
    return nullptr;
}

void Prepare() {
    if (!Scratch().empty())
        return;
    const auto scratch = platform::MakeUniqueFolder(platform::SystemTemporaryFolder(), "ovbase-fuzz-");
    if (!scratch)
        throw std::runtime_error("cannot make a scratch folder");
    Scratch() = *scratch;
    // Settings and temporary files of the library stay in the scratch folder too.
    for (const auto& [variable, name] : {std::pair{"TMPDIR", ".tmp"}, {"APPDATA", ".settings"}, {"HOME", ".home"}}) {
        platform::MakeFolder(Scratch() / name);
        setenv(variable, (Scratch() / name).c_str(), 1);
    }
    // Exit handlers and destructors of statics run in reverse order. Scratch's static was
    // constructed before this registration, so the path still exists when the handler uses it.
    std::atexit([] { platform::RemoveTree(Scratch()); });
}

platform::SystemPath ScratchPath(std::string_view name) {
    Prepare();
    return Scratch() / platform::SystemPath(std::string(name));
}

platform::SystemPath WriteScratch(std::string_view name, Bytes bytes) {
    return WriteScratch(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

platform::SystemPath WriteScratch(std::string_view name, std::string_view bytes) {
    const platform::SystemPath path = ScratchPath(name);
    platform::MakeFolders(path.Folder());
    platform::ReplaceOptions options;
    // Scratch files need not outlast the process, so the write does without syncing.
    options.sync = false;
    if (!platform::ReplaceFile(path, bytes, options))
        throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string ReadScratch(std::string_view name) {
    return platform::ReadIfReadable(ScratchPath(name)).value_or("");
}

} // namespace ovbase_fuzz
