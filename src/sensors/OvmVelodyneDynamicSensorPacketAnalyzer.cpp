/*
 * Decodes Velodyne packets of 12 blocks with 32 channels into points of the frame that a data
 * source is loading. The full read picks the 32- or 16-laser table, spreads azimuth and time over
 * the single firings, and tells the source where a rotation ends. The overview read takes the
 * outer azimuths and the time from a payload and changes nothing. The full read stores the laser
 * model and the azimuth step in members; the width and magnification getters choose their table by
 * that model.
 */
#include "ovbase/sensors/OvmVelodyneDynamicSensorPacketAnalyzer.h"

#include "ovbase/sensors/DynamicSensorDataBase.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace ovbase {
namespace {

constexpr int kBlocks = 12;
constexpr int kBlockBytes = 100;
constexpr int kChannels = 32;
constexpr std::uint16_t kBlockFlag = 0xEEFF;
constexpr std::size_t kTimestampOffset = 1200;
constexpr std::size_t kReturnModeOffset = 1204;
constexpr std::size_t kProductOffset = 1205;
constexpr std::int8_t kDualReturn = 0x39;
constexpr std::uint8_t kProduct32 = 0x21;
constexpr std::uint8_t kProduct16 = 0x22;
constexpr std::uint32_t kHundredthsPerTurn = 36000;
constexpr double kRadiansPerHundredth = std::numbers::pi / 18000.0;
constexpr double kTwoPi = 2 * std::numbers::pi;
/// A drop of the azimuth by more than this between two points ends the rotation.
constexpr double kRotationEndDrop = 0.01;
constexpr std::int64_t kMicrosecondsPerHour = 3'600'000'000;

// Timing and geometry of one laser arrangement; the arrays are indexed by firing order, not by
// height. The lasers fill only part of a cycle: 32 at 1.152 µs take 36.864 µs of 46.08, and 16 at
// 2.304 µs take the same of 55.296.
struct LaserModel {
    int lasers;
    double firingCycleUs;
    double timePerLaserUs;
    std::array<double, 32> elevations; ///< Radians.
    OvmVelodyneDynamicSensorPacketAnalyzer::LaserTable width;
    OvmVelodyneDynamicSensorPacketAnalyzer::LaserTable magnification;
};

LaserModel MakeModel(int lasers, double cycle, double perLaser, std::initializer_list<double> degrees) {
    LaserModel model{lasers, cycle, perLaser, {}, {}, {}};
    std::vector<double> radians;
    for (const double value : degrees)
        radians.push_back(value * std::numbers::pi / 180.0);
    // With 16 lasers the upper 16 elevations stay 0. The bands come from the shorter vector, so
    // those zeros do not count as lasers.
    std::copy(radians.begin(), radians.end(), model.elevations.begin());
    OvmVelodyneDynamicSensorPacketAnalyzer::CalcLaserBands(radians, model.width, model.magnification);
    return model;
}

const LaserModel& Model32() {
    static const LaserModel model = MakeModel(
        32, 46.08, 1.152, {-30.67, -9.33,  -29.33, -8.00,  -28.00, -6.67,  -26.67, -5.33,  -25.33, -4.00,  -24.00,
                           -2.67,  -22.67, -1.33,  -21.33, 0.00,   -20.00, 1.33,   -18.67, 2.67,   -17.33, 4.00,
                           -16.00, 5.33,   -14.67, 6.67,   -13.33, 8.00,   -12.00, 9.33,   -10.67, 10.67});
    return model;
}

const LaserModel& Model16() {
    static const LaserModel model =
        MakeModel(16, 55.296, 2.304, {-15, 1, -13, 3, -11, 5, -9, 7, -7, 9, -5, 11, -3, 13, -1, 15});
    return model;
}

template <class T>
T Field(const std::byte* payload, std::size_t offset) {
    // Channel records are 3 bytes long and so start at odd offsets too, which memcpy allows and a
    // cast pointer would not. Bytes are taken in host order, which must be little-endian like the
    // packet. Bounds are the caller's to check.
    T value;
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

double BlockAzimuth(const std::byte* payload, int block) {
    std::uint32_t hundredths = Field<std::uint16_t>(payload, block * kBlockBytes + 2);
    // One subtraction is enough for a 16-bit value: 65535 becomes 29535, and 36000 becomes 0.
    if (hundredths >= kHundredthsPerTurn)
        hundredths -= kHundredthsPerTurn;
    return hundredths * kRadiansPerHundredth;
}

double Step(double from, double to) {
    // Both angles lie in [0, 2π), so a negative difference means that the turn passed 0: from 6.2
    // to 0.1 gives -6.1 + 6.283, about 0.183.
    const double step = to - from;
    return step < 0 ? step + kTwoPi : step;
}

} // namespace

OvmDynamicSensorInternal::DynamicSensorSettingInputItem
OvmVelodyneDynamicSensorPacketAnalyzer::GetSettingRequireInputItem(bool /*flag*/) {
    return {false, false, true};
}

OvmVelodyneDynamicSensorPacketAnalyzer::Timestamp
OvmVelodyneDynamicSensorPacketAnalyzer::GetSensorTimestampRoundUnit() const {
    return Timestamp(kMicrosecondsPerHour);
}

bool OvmVelodyneDynamicSensorPacketAnalyzer::ReadPacketOverviewData(const std::byte* payload, std::uint64_t length,
                                                                    double& firstAzimuth, double& lastAzimuth,
                                                                    std::uint64_t& timestamp) const {
    if (!payload || length < kPacketBytes)
        return false;
    firstAzimuth = BlockAzimuth(payload, 0);
    lastAzimuth = BlockAzimuth(payload, kBlocks - 1);
    timestamp = Field<std::uint32_t>(payload, kTimestampOffset);
    return true;
}

const OvmVelodyneDynamicSensorPacketAnalyzer::LaserTable&
OvmVelodyneDynamicSensorPacketAnalyzer::GetLaserWidth() const {
    return (m_modelKind == 1 ? Model32() : Model16()).width;
}

const OvmVelodyneDynamicSensorPacketAnalyzer::LaserTable&
OvmVelodyneDynamicSensorPacketAnalyzer::GetCircleMagAtLaserPos() const {
    return (m_modelKind == 1 ? Model32() : Model16()).magnification;
}

bool OvmVelodyneDynamicSensorPacketAnalyzer::ReadPacketData(const std::byte* payload, std::uint64_t length,
                                                            OvmDynamicSensorInternal::DynamicSensorDataBase* source,
                                                            bool first) {
    if (!source || !payload || length != kPacketBytes)
        return false;
    const bool dual = Field<std::int8_t>(payload, kReturnModeOffset) == kDualReturn;
    const auto product = Field<std::uint8_t>(payload, kProductOffset);
    const auto packetTime = Field<std::uint32_t>(payload, kTimestampOffset);
    std::array<double, kBlocks> azimuths;
    for (int i = 0; i < kBlocks; ++i)
        azimuths[i] = BlockAzimuth(payload, i);

    // The source's type decides. Only the by-packet type looks at the product byte, and an unknown
    // product then rejects the packet before a point is added.
    int model = source->GetDynamicSensorType();
    if (model == OvmDynamicSensorInternal::kVelodyneByPacket) {
        if (product == kProduct32)
            model = 1;
        else if (product == kProduct16)
            model = 2;
        else
            return false;
    }
    m_modelKind = model;
    const LaserModel& table = model == 1 ? Model32() : Model16();
    const int lasers = table.lasers;
    const int sequencesPerBlock = kChannels / lasers;

    int sequence = 0;
    bool wrapSeen = false;
    double previous = 0.0;
    for (int block = 0; block < kBlocks; ++block) {
        if (dual && block % 2 == 1) {
            ++sequence;
            continue;
        }
        const std::size_t base = static_cast<std::size_t>(block) * kBlockBytes;
        // A wrong flag stops the packet here, but the points of the blocks before it stay in the
        // frame.
        if (Field<std::uint16_t>(payload, base) != kBlockFlag)
            return false;
        double azimuth = azimuths[block];
        // Azimuth gained per firing sequence; the last block has no successor and takes the step
        // that led to it. With 16 lasers a block holds two sequences: from 10.0° to 10.4° the step
        // is 0.2°, and channel 16 starts at 10.2°.
        const double step =
            (block + 1 < kBlocks ? Step(azimuth, azimuths[block + 1]) : Step(azimuths[block - 1], azimuth)) /
            sequencesPerBlock;
        // In dual return each block shares its azimuth with its partner, which leaves a step of 0. The solid angles
        // take the step to the next block that is decoded.
        double storedStep = step;
        if (dual) {
            storedStep =
                (block + 2 < kBlocks ? Step(azimuth, azimuths[block + 2]) : Step(azimuths[block - 2], azimuth)) /
                sequencesPerBlock;
        }
        m_deltaAzimuth = storedStep;
        const double rate = step / table.firingCycleUs;
        OvmDynamicSensorInternal::FrameData* frame = source->GetLoadingFrame(Timestamp(packetTime));
        if (!frame)
            return false;

        int laser = 0;
        for (int channel = 0; channel < kChannels; ++channel) {
            if (laser == lasers) {
                ++sequence;
                azimuth += step;
                if (azimuth >= kTwoPi)
                    azimuth -= kTwoPi;
                laser = 0;
            }
            const double offsetUs = laser * table.timePerLaserUs;
            // Laser 15 of 16 fires 34.56 µs into its cycle of 55.296 µs, so it is moved on by
            // 0.625 of the step.
            double firing = offsetUs * rate + azimuth;
            const std::size_t record = base + 4 + 3 * static_cast<std::size_t>(channel);
            // Loading starts with a rotation: points are dropped until the azimuth falls or passes
            // 2π, and then up to the next laser 0, so that no sequence enters in part. A packet
            // without such a wrap adds nothing and still returns true.
            if (first) {
                if (firing >= kTwoPi || previous > firing)
                    wrapSeen = true;
                previous = firing;
                if (laser != 0 || !wrapSeen) {
                    ++laser;
                    continue;
                }
                first = false;
            }
            // Laser 0 fires at an azimuth below 2π, so only later lasers get here. Their points
            // stay with the frame of their sequence, because the frame changes only at laser 0.
            if (firing >= kTwoPi) {
                firing -= kTwoPi;
                source->SetEndOfLoadingFrame();
            } else if (const auto& done = frame->GetAzimuthArray();
                       !done.empty() && done.back() - firing > kRotationEndDrop) {
                source->SetEndOfLoadingFrame();
            }
            // Going through 64 bits lets a sum above the 32-bit range wrap; converting such a
            // double directly would be undefined.
            const auto firingTime = static_cast<std::uint32_t>(
                static_cast<std::uint64_t>(sequence * table.firingCycleUs + offsetUs + packetTime));
            // Where a rotation ended, the source closes its frame and hands out the next.
            if (laser == 0 && !(frame = source->GetLoadingFrame(Timestamp(firingTime))))
                return false;
            const auto distance = Field<std::uint16_t>(payload, record);
            // A distance of 0 means no return. The laser is still counted, as its place fixes the
            // angle and time of the next.
            if (distance != 0) {
                const double range = 2.0 * distance;
                const double elevation = table.elevations[laser];
                // The azimuth turns clockwise seen from above, hence the minus on y: at 90° the
                // point lies at (0, -flat).
                const double flat = range * std::cos(elevation);
                frame->AddPoint(
                    static_cast<float>(flat * std::cos(firing)), static_cast<float>(-flat * std::sin(firing)),
                    static_cast<float>(range * std::sin(elevation)), firingTime,
                    static_cast<float>(Field<std::uint8_t>(payload, record + 2) / 255.0), static_cast<float>(firing),
                    static_cast<float>(elevation), static_cast<float>(range), static_cast<std::uint8_t>(laser));
            }
            ++laser;
        }
        ++sequence;
    }
    return true;
}

} // namespace ovbase
