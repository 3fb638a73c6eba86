#pragma once

#include "platform/Path.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Entry points that hand outside bytes to the library's own readers, one for each kind of file or stream. The fuzzer
// and the test that replays the inputs which once found a fault both call them.
namespace ovbase_fuzz {

using Bytes = std::span<const std::uint8_t>;

struct FuzzTarget {
    std::string_view name;
    /// Feeds the bytes to the reader and uses what it read.
    void (*run)(Bytes bytes);
    /// Inputs to start from, made with the library's writers or by hand; may be empty.
    std::vector<std::string> (*seeds)();
};

const std::vector<FuzzTarget>& Targets();
/// Null for an unknown name.
const FuzzTarget* FindTarget(std::string_view name);

/// Sets up what every target needs: a folder of its own for the files it writes, quiet logs. Once per process.
void Prepare();

/// A path in the process's scratch folder.
platform::SystemPath ScratchPath(std::string_view name);
/// Replaces the file with the bytes and returns its path.
platform::SystemPath WriteScratch(std::string_view name, Bytes bytes);
platform::SystemPath WriteScratch(std::string_view name, std::string_view bytes);
std::string ReadScratch(std::string_view name);

inline Bytes AsBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The targets of each group of readers.
void RunPoc(Bytes bytes);
void RunPocLayer(Bytes bytes);
void RunDpm(Bytes bytes);
void RunOtn(Bytes bytes);
void RunDsdp(Bytes bytes);
void RunIndexDat(Bytes bytes);
void RunPcap(Bytes bytes);
void RunPackets(Bytes bytes);
void RunCalibration(Bytes bytes);
void RunTextureMap(Bytes bytes);
void RunSharedRecord(Bytes bytes);
void RunIni(Bytes bytes);
void RunProjectXml(Bytes bytes);
void RunPrimitiveXml(Bytes bytes);
void RunReleaseInformation(Bytes bytes);

std::vector<std::string> PocSeeds();
std::vector<std::string> PocLayerSeeds();
std::vector<std::string> DpmSeeds();
std::vector<std::string> OtnSeeds();
std::vector<std::string> DsdpSeeds();
std::vector<std::string> IndexDatSeeds();
std::vector<std::string> PcapSeeds();
std::vector<std::string> PacketSeeds();
std::vector<std::string> CalibrationSeeds();
std::vector<std::string> TextureMapSeeds();
std::vector<std::string> SharedRecordSeeds();
std::vector<std::string> IniSeeds();
std::vector<std::string> ProjectXmlSeeds();
std::vector<std::string> PrimitiveXmlSeeds();
std::vector<std::string> ReleaseInformationSeeds();

} // namespace ovbase_fuzz
