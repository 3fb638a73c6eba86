/*
 * Decodes the lidar packets of Ouster sensors into points, using beam angles that come either from
 * the sensor's TCP command channel or from a JSON calibration file. Both ways fill a Description
 * and end in Apply, which checks it and prepares the tables that ReadPacketData needs, so one of
 * them must succeed before packets are decoded. WriteCalibrationFile saves the sensor's replies in
 * the layout that the file reader expects, which lets a recording be replayed without the sensor.
 * Angles are held in radians and times in microseconds.
 */
#include "ovbase/sensors/OvmOusterDynamicSensorPacketAnalyzer.h"

#include "foundation/BoundedJson.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/sensors/DynamicSensorDataBase.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Socket.h"
#include "platform/Text.h"

#include <fmt/format.h>
#include <picojson.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>

namespace ovbase {
namespace {

using Ouster = OvmOusterDynamicSensorPacketAnalyzer;

constexpr std::size_t kColumnHeaderBytes = 16;
constexpr std::size_t kPixelBytes = 12;
constexpr std::size_t kColumnStatusBytes = 4;
constexpr std::uint32_t kValidColumn = 0xFFFFFFFF;
/// The rest of a range word carries flags.
constexpr std::uint32_t kRangeMask = 0xFFFFF;
// A fall in azimuth larger than this ends the frame. Smaller steps back, such as those from the
// beams' own offsets, don't.
constexpr double kRotationEndDrop = 1.0; ///< Radians.
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr auto kConnectTimeout = std::chrono::milliseconds(2000);
constexpr auto kReplyTimeout = std::chrono::milliseconds(2000);
constexpr std::size_t kMaxReplyBytes = 1 << 20;
constexpr std::uint64_t kMaxCalibrationFileBytes = 1 << 24;
constexpr int kCalibrationVersion = 2;

/// In the order the calibration file is written.
constexpr const char* kCommands[] = {"config_txt",     "sensor_info",      "beam_intrinsics",
                                     "imu_intrinsics", "lidar_intrinsics", "lidar_data_format"};

// The header, one record per pixel and the closing status word: 64 pixels give 16 + 12 * 64 + 4 =
// 788 bytes.
std::size_t ColumnBytes(int pixels) {
    return kColumnHeaderBytes + kPixelBytes * static_cast<std::size_t>(pixels) + kColumnStatusBytes;
}

std::size_t PacketBytes(int pixels) {
    return Ouster::kColumnsPerPacket * ColumnBytes(pixels);
}

// Copies the bytes because a field may lie at an address not aligned for its type. The value is
// taken in the byte order of the host, and the caller must have checked that the payload reaches
// past the field.
template <class T>
T Field(const std::byte* payload, std::size_t offset) {
    T value;
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

double EncoderAzimuth(std::uint32_t count) {
    return count * kTwoPi / Ouster::kEncoderCountsPerTurn;
}

/// What a sensor's reply or calibration may hold. A calibration of 128 beams holds some two thousand values four levels
/// deep; within these a text costs about its size in memory, and no nesting overflows the stack.
constexpr json::Limits kSensorJsonLimits{.values = 1 << 18, .depth = 32};

/// Nothing, with a log entry, for text that is not one JSON object. The JSON library throws for a number beyond the
/// range of double, which a file or a sensor may well send.
std::optional<picojson::object> ParseObject(const std::string& text, const char* what) {
    json::Parsed parsed;
    std::string error;
    try {
        parsed = json::Parse(text, kSensorJsonLimits);
    } catch (const std::exception&) {
        error = "a number beyond the range of double";
    }
    if (error.empty() && parsed.refusal != json::Refusal::None)
        error = parsed.refusal == json::Refusal::NotJson
                    ? "a syntax error"
                    : "it holds " + json::DescribeRefusal(parsed.refusal, kSensorJsonLimits);
    // The parsed value is looked at only when nothing was refused and nothing was thrown;
    // otherwise there may be none to look at.
    if (error.empty() && !parsed.value->is<picojson::object>())
        error = "not an object";
    if (!error.empty()) {
        LogWarning(fmt::format("{} is not usable JSON: {}", what, error));
        return std::nullopt;
    }
    return std::move(parsed.value->get<picojson::object>());
}

/// A command connection to the sensor.
class CommandChannel {
public:
    explicit CommandChannel(const std::wstring& host)
        : m_connection(
              platform::TcpConnection::Connect(platform::ToUtf8(host), Ouster::kCommandPort, kConnectTimeout)) {}

    // True once the connection stands. VerifySensorConnection asks for nothing more and sends no
    // command.
    explicit operator bool() const { return static_cast<bool>(m_connection); }

    /// The reply text, which ends with a line end; empty on failure.
    std::optional<std::string> Ask(const std::string& command) {
        // The prefix is added here, so "beam_intrinsics" is sent as "get_beam_intrinsics" and a
        // line end.
        if (!m_connection.Send("get_" + command + "\n", kReplyTimeout))
            return std::nullopt;
        std::string reply;
        // The reply counts as complete when the text received so far ends with a line end. The
        // time and size limits stop a sensor that never sends one.
        const auto ended = [](std::string_view text) { return !text.empty() && text.back() == '\n'; };
        if (!m_connection.ReceiveUntil(reply, ended, kReplyTimeout, kMaxReplyBytes))
            return std::nullopt;
        return reply;
    }

    std::optional<picojson::object> AskObject(const std::string& command) {
        const auto reply = Ask(command);
        return reply ? ParseObject(*reply, "the sensor's reply") : std::nullopt;
    }

private:
    platform::TcpConnection m_connection;
};

// A missing member and one of another type both give nothing.
std::optional<double> Number(const picojson::object& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->second.is<double>())
        return std::nullopt;
    return found->second.get<double>();
}

// The pointer leads into the given object and is valid only while that object lives.
const picojson::object* Member(const picojson::object& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->second.is<picojson::object>() ? &found->second.get<picojson::object>()
                                                                         : nullptr;
}

/// Degrees to radians; empty when the member is there but not an array of numbers.
std::optional<std::vector<double>> Angles(const picojson::object& object, const char* name) {
    std::vector<double> angles;
    const auto found = object.find(name);
    // A missing member isn't an error here: it gives an empty list, and Apply later refuses a
    // description without beams.
    if (found == object.end())
        return angles;
    if (!found->second.is<picojson::array>())
        return std::nullopt;
    for (const picojson::value& value : found->second.get<picojson::array>()) {
        if (!value.is<double>())
            return std::nullopt;
        angles.push_back(value.get<double>() * std::numbers::pi / 180.0);
    }
    return angles;
}

/// A count from outside, or nothing when it is out of [1, limit].
std::optional<int> Count(double value, int limit) {
    // Written so that NaN fails too, and tested before the cast, which is undefined for values
    // that don't fit. Fractions are cut off: with a limit of 128, 128.5 gives 128 and 129 gives
    // nothing.
    if (!(value >= 1.0 && value < limit + 1.0))
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<picojson::object> ReadJsonFile(const std::wstring& path) {
    // Fails the reading of the calibration; nothing is rewritten on it.
    const auto text = platform::ReadIfReadable(path, kMaxCalibrationFileBytes);
    return text ? ParseObject(*text, "the calibration file") : std::nullopt;
}

} // namespace

/// What the sensor says of itself.
struct OvmOusterDynamicSensorPacketAnalyzer::Description {
    // Empty means that the source didn't mention the count; 0 means that it gave an unusable one.
    // Apply treats the two differently.
    std::optional<int> pixelsPerColumn;
    std::optional<int> columnsPerFrame;
    std::vector<double> altitudes;
    std::vector<double> azimuths;

    /// The data format: pixels required, columns optional.
    bool ReadDataFormat(const picojson::object& format) {
        const auto pixels = Number(format, "pixels_per_column");
        if (!pixels)
            return false;
        // An unusable count becomes 0 and not empty, so that Apply refuses the description instead
        // of falling back on the number of beams.
        pixelsPerColumn = Count(*pixels, kMaxPixelsPerColumn).value_or(0);
        if (const auto columns = Number(format, "columns_per_frame"))
            columnsPerFrame = Count(*columns, 1 << 16).value_or(0);
        return true;
    }

    // Both lists are read before either is stored, so a failure leaves the description unchanged.
    bool ReadBeams(const picojson::object& beams) {
        auto altitude = Angles(beams, "beam_altitude_angles");
        auto azimuth = Angles(beams, "beam_azimuth_angles");
        if (!altitude || !azimuth)
            return false;
        altitudes = std::move(*altitude);
        azimuths = std::move(*azimuth);
        return true;
    }
};

// All checks come before the first member is changed, so a refused description leaves the earlier
// calibration in use. Without a pixel count the number of beams stands in for it: 64 altitudes and
// 64 azimuths mean 64 pixels.
bool OvmOusterDynamicSensorPacketAnalyzer::Apply(const Description& description) {
    const std::size_t beams = std::min(description.altitudes.size(), description.azimuths.size());
    int pixels = 0;
    if (description.pixelsPerColumn)
        pixels = *description.pixelsPerColumn;
    else if (beams >= 1 && beams <= static_cast<std::size_t>(kMaxPixelsPerColumn))
        pixels = static_cast<int>(beams);
    // Without beams no pixel has a direction, and a recording could never be replayed.
    if (beams == 0 || pixels < 1 || pixels > kMaxPixelsPerColumn)
        return false;
    m_pixelsPerColumn = pixels;
    // When the description has no column count, the earlier one stays. A 0 makes GetDeltaAzimuth
    // use the measured encoder step.
    if (description.columnsPerFrame)
        m_columnsPerFrame = *description.columnsPerFrame;
    m_altitudes = description.altitudes;
    m_azimuths = description.azimuths;
    m_directions.clear();
    // One entry for each beam that has both angles. ReadPacketData limits its pixels by the same
    // two lists, which keeps its index into m_directions in range.
    for (std::size_t beam = 0; beam < beams; ++beam) {
        m_directions.push_back({std::cos(m_altitudes[beam]), std::sin(m_altitudes[beam]), std::cos(m_azimuths[beam]),
                                std::sin(m_azimuths[beam])});
    }
    CalcLaserBands(m_altitudes, m_laserWidth, m_circleMag);
    return true;
}

OvmDynamicSensorInternal::DynamicSensorSettingInputItem
OvmOusterDynamicSensorPacketAnalyzer::GetSettingRequireInputItem(bool flag) {
    return flag ? OvmDynamicSensorInternal::DynamicSensorSettingInputItem{true, false, false}
                : OvmDynamicSensorInternal::DynamicSensorSettingInputItem{false, true, true};
}

bool OvmOusterDynamicSensorPacketAnalyzer::VerifySensorConnection(const std::wstring& host) {
    return static_cast<bool>(CommandChannel(host));
}

bool OvmOusterDynamicSensorPacketAnalyzer::ReadPortNumFromCalibrationFile(const std::wstring& path,
                                                                          std::uint16_t& port) {
    const auto file = ReadJsonFile(path);
    const picojson::object* config = file ? Member(*file, "config_txt") : nullptr;
    const auto value = config ? Number(*config, "udp_port_lidar") : std::nullopt;
    // The range is tested before the cast, and port is written only on success.
    if (!value || !(*value >= 0.0 && *value < 65536.0))
        return false;
    port = static_cast<std::uint16_t>(*value);
    return true;
}

OvmOusterDynamicSensorPacketAnalyzer::Timestamp
OvmOusterDynamicSensorPacketAnalyzer::GetSensorTimestampRoundUnit() const {
    // The sensor counts nanoseconds in 64 bits and ReadPacketData divides them by 1000, so this is
    // one full round in whole microseconds. The online source adds it once for each time the clock
    // has started over.
    return Timestamp(18'446'744'073'709'551); // 2^64 ns
}

std::uint64_t OvmOusterDynamicSensorPacketAnalyzer::GetRequirePacketBufferSize() const {
    return PacketBytes(m_pixelsPerColumn);
}

// With 1024 columns per frame this is about 0.00614 radians. Without a column count it is the last
// forward step seen between two valid columns of a packet, so it depends on packets already
// decoded.
double OvmOusterDynamicSensorPacketAnalyzer::GetDeltaAzimuth() const {
    if (m_columnsPerFrame > 0)
        return kTwoPi / m_columnsPerFrame;
    return EncoderAzimuth(m_encoderStep);
}

bool OvmOusterDynamicSensorPacketAnalyzer::InitializeForOnlineData(const std::wstring& host, std::uint16_t& port) {
    CommandChannel channel(host);
    if (!channel)
        return false;
    const auto config = channel.AskObject("config_txt");
    const auto lidarPort = config ? Number(*config, "udp_port_lidar") : std::nullopt;
    if (!lidarPort || !(*lidarPort >= 0.0 && *lidarPort < 65536.0))
        return false;
    // Set as soon as the configuration is read, so the caller's port may have changed even when a
    // later step fails.
    port = static_cast<std::uint16_t>(*lidarPort);
    // A missing reply ends the setup, but a reply that isn't a JSON object, or that has no pixel
    // count, is passed over, and Apply then takes the count from the beams.
    const auto formatReply = channel.Ask("lidar_data_format");
    if (!formatReply)
        return false;
    Description description;
    if (const auto format = ParseObject(*formatReply, "the sensor's data format"))
        description.ReadDataFormat(*format);
    const auto beams = channel.AskObject("beam_intrinsics");
    return beams && description.ReadBeams(*beams) && Apply(description);
}

bool OvmOusterDynamicSensorPacketAnalyzer::InitializeForSensorCaptureData(const std::wstring& calibrationPath) {
    const auto file = ReadJsonFile(calibrationPath);
    if (!file)
        return false;
    // A file without a version member counts as version 1, which has the beam angles at its top
    // level. From version 2 on they are inside "beam_intrinsics", beside an optional data format.
    double version = 1;
    if (file->contains("json_calibration_version")) {
        const auto number = Number(*file, "json_calibration_version");
        if (!number)
            return Fail("the calibration version is not a number");
        version = *number;
    }
    Description description;
    if (version >= 2) {
        if (const picojson::object* format = Member(*file, "lidar_data_format"))
            description.ReadDataFormat(*format);
        const picojson::object* beams = Member(*file, "beam_intrinsics");
        if (!beams || !description.ReadBeams(*beams))
            return false;
    } else if (!description.ReadBeams(*file)) {
        return false;
    }
    return Apply(description);
}

bool OvmOusterDynamicSensorPacketAnalyzer::WriteCalibrationFile(const std::wstring& host,
                                                                const std::wstring& path) const {
    CommandChannel channel(host);
    if (!channel)
        return false;
    picojson::object calibration;
    calibration["json_calibration_version"] = picojson::value(static_cast<double>(kCalibrationVersion));
    // Each reply is stored under its command's name, which is where the readers above look for it.
    // Commands that bring no usable object are left out, and only the beams are indispensable.
    for (const char* command : kCommands) {
        if (auto reply = channel.AskObject(command))
            calibration[command] = picojson::value(std::move(*reply));
    }
    // Without the beams the recording could not be replayed.
    if (!calibration.contains("beam_intrinsics"))
        return Fail("the sensor did not describe its beams");
    const std::string text = picojson::value(calibration).serialize(true) + "\n";
    if (!platform::ReplaceFile(platform::SystemPath(path), text))
        return Fail("cannot write the calibration file");
    return true;
}

// Gives the azimuths of the first and last columns and the time of the first, without decoding
// points. The columns' status words aren't looked at.
bool OvmOusterDynamicSensorPacketAnalyzer::ReadPacketOverviewData(const std::byte* payload, std::uint64_t length,
                                                                  double& firstAzimuth, double& lastAzimuth,
                                                                  std::uint64_t& timestamp) const {
    if (!payload || length < PacketBytes(m_pixelsPerColumn) || length < kColumnHeaderBytes)
        return false;
    firstAzimuth = EncoderAzimuth(Field<std::uint32_t>(payload, 12));
    timestamp = Field<std::uint64_t>(payload, 0) / 1000;
    const std::size_t lastColumn = (kColumnsPerPacket - 1) * ColumnBytes(m_pixelsPerColumn);
    if (length < lastColumn + kColumnHeaderBytes)
        return false;
    lastAzimuth = EncoderAzimuth(Field<std::uint32_t>(payload, lastColumn + 12));
    return true;
}

// Adds one point per beam for each valid column to the source's loading frame, and closes that
// frame when the azimuth starts over, which can happen in the middle of a packet. With `first`
// set, columns are skipped until the start of a turn, so that the first frame doesn't begin
// partway round.
bool OvmOusterDynamicSensorPacketAnalyzer::ReadPacketData(const std::byte* payload, std::uint64_t length,
                                                          OvmDynamicSensorInternal::DynamicSensorDataBase* source,
                                                          bool first) {
    const int pixels = m_pixelsPerColumn;
    if (!source || !payload || length < PacketBytes(pixels))
        return false;
    // Beams without angles have no direction, and give no points.
    const int beams = static_cast<int>(
        std::min<std::size_t>({m_altitudes.size(), m_azimuths.size(), static_cast<std::size_t>(pixels)}));
    const std::size_t columnBytes = ColumnBytes(pixels);
    bool wrapSeen = false;
    std::uint32_t previousCount = 0;
    std::optional<std::uint32_t> lastCount;
    for (int column = 0; column < kColumnsPerPacket; ++column) {
        const std::byte* start = payload + column * columnBytes;
        // The status word closes the column. A column without the valid mark is skipped before its
        // time or encoder count is used.
        if (Field<std::uint32_t>(start, columnBytes - kColumnStatusBytes) != kValidColumn)
            continue;
        const std::uint64_t timeUs = Field<std::uint64_t>(start, 0) / 1000;
        const auto count = Field<std::uint32_t>(start, 12);
        // Only forward steps are kept: counts 1000 and 1088 give 88, while the fall at the end of
        // a turn leaves the last step as it was.
        if (lastCount && count > *lastCount)
            m_encoderStep = count - *lastCount;
        lastCount = count;
        if (first) {
            // For counts 900, 988 and 12, the first two columns are dropped and the third, where
            // the count falls, is the first to give points.
            if (count >= kEncoderCountsPerTurn || previousCount > count)
                wrapSeen = true;
            previousCount = count;
            if (!wrapSeen)
                continue;
            first = false;
        }
        const double columnAzimuth = EncoderAzimuth(count);
        const Timestamp time(static_cast<std::int64_t>(timeUs));
        OvmDynamicSensorInternal::FrameData* frame = source->GetLoadingFrame(time);
        if (!frame)
            return false;
        // Compared with the last point in the frame and not with the last column of this packet,
        // so a turn that ends between two packets is noticed too. After 6.2, a column at 0.1 is a
        // drop of 6.1 and ends the frame. An empty frame is never ended here.
        if (const auto& done = frame->GetAzimuthArray();
            !done.empty() && done.back() - columnAzimuth > kRotationEndDrop) {
            source->SetEndOfLoadingFrame();
            // The frame must be fetched again: this call is where the online source closes the
            // marked frame and returns a new one. Points added through the old pointer would land
            // in the finished frame.
            if (!(frame = source->GetLoadingFrame(time)))
                return false;
        }
        // cos and sin of the column and beam azimuths added, from those of each.
        const double cosColumn = std::cos(columnAzimuth);
        const double sinColumn = std::sin(columnAzimuth);
        frame->Reserve(frame->GetPointCount() + beams);
        for (int pixel = 0; pixel < beams; ++pixel) {
            const std::byte* record = start + kColumnHeaderBytes + kPixelBytes * pixel;
            // The low 20 bits, so at most 1048575. A range of 0 isn't skipped but gives a point at
            // the origin, so each decoded column adds the same number of points.
            const double range = Field<std::uint32_t>(record, 0) & kRangeMask;
            const BeamDirection& beam = m_directions[pixel];
            const double cosAzimuth = cosColumn * beam.cosAzimuth - sinColumn * beam.sinAzimuth;
            const double sinAzimuth = sinColumn * beam.cosAzimuth + cosColumn * beam.sinAzimuth;
            const double flat = range * beam.cosAltitude;
            // The minus sign makes y fall as the azimuth grows from 0: range 1000 at altitude 0
            // and azimuth pi/2 gives x 0 and y -1000. The point's time keeps only the low 32 bits
            // of the microseconds, which start over after about 71 minutes. The stored azimuth is
            // the plain sum of column and beam angles, so it can lie outside one turn.
            frame->AddPoint(static_cast<float>(flat * cosAzimuth), static_cast<float>(-flat * sinAzimuth),
                            static_cast<float>(range * beam.sinAltitude), static_cast<std::uint32_t>(timeUs),
                            static_cast<float>(Field<std::uint16_t>(record, 4) / 65535.0),
                            static_cast<float>(columnAzimuth + m_azimuths[pixel]),
                            static_cast<float>(m_altitudes[pixel]), static_cast<float>(range),
                            static_cast<std::uint8_t>(pixel));
        }
    }
    return true;
}

} // namespace ovbase
