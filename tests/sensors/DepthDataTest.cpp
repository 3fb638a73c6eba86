#include "ovbase/sensors/DynamicSensorDepthData.h"
#include "ovbase/sensors/FrameData.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

using namespace ovbase;
using Sensor = OvmDynamicSensorInternal;
using DepthData = Sensor::DynamicSensorDepthData;
constexpr double kPi = std::numbers::pi;

/// A ".dsdp" file of the given version, written field by field as the format lists them.
std::string DepthFile(std::uint32_t version, std::uint32_t width, std::uint32_t height, bool inner,
                      int innerCells = -1) {
    platform::ByteWriter writer;
    writer.Write<std::uint32_t>(version);
    writer.Write<std::uint32_t>(width);
    writer.Write<std::uint32_t>(height);
    writer.Write<double>(100);
    writer.Write<double>(5000);
    for (int i = 0; i < 16; ++i)
        writer.Write<double>(i % 5 == 0 ? 1 : 0);
    if (version >= 2)
        writer.Write<std::uint32_t>(4);
    if (version >= 3) {
        writer.Write<std::uint32_t>(inner ? 7 : 0);
        writer.Write<std::uint32_t>(2);
    }
    const std::uint64_t cells = std::uint64_t{width} * height;
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(cells, 1 << 20); ++i)
        writer.Write<double>(1000.0 + i);
    for (std::uint64_t i = 0; inner && i < (innerCells < 0 ? cells : innerCells); ++i)
        writer.Write<double>(0.5);
    return writer.Bytes();
}

std::wstring Write(const char* name, const std::string& bytes) {
    return testing_support::WriteFile(testing_support::Scratch(name), bytes).wstring();
}

// All three versions read, with the defaults of the older ones; what is cut or foreign is refused.
TEST(DepthData, ReadsEveryVersionAndRefusesDamage) {
    DepthData depth;
    ASSERT_TRUE(depth.ReadData(Write("v1.dsdp", DepthFile(1, 4, 3, false))));
    EXPECT_TRUE(depth.IsReady());
    EXPECT_EQ(depth.GetHeaderData().GetDilateLevel(), 1u);
    EXPECT_FALSE(depth.GetHeaderData().IsCalculatedInnerProduct());
    EXPECT_TRUE(depth.GetHeaderData().IsPointCloudUsedAsSourceElement());
    EXPECT_EQ(depth.GetInnerProductArray(), std::vector<double>(12, 1.0));
    EXPECT_EQ(depth.GetDepthArray()[11], 1011.0);

    ASSERT_TRUE(depth.ReadData(Write("v2.dsdp", DepthFile(2, 4, 3, false))));
    EXPECT_EQ(depth.GetHeaderData().GetDilateLevel(), 4u);
    ASSERT_TRUE(depth.ReadData(Write("v3.dsdp", DepthFile(3, 4, 3, true))));
    EXPECT_TRUE(depth.GetHeaderData().IsCalculatedInnerProduct());
    EXPECT_TRUE(depth.GetHeaderData().IsRefModelUsedAsSourceElement());
    EXPECT_FALSE(depth.GetHeaderData().IsPointCloudUsedAsSourceElement());
    EXPECT_EQ(depth.GetInnerProductArray(), std::vector<double>(12, 0.5));
    EXPECT_EQ(depth.GetHeaderData().GetRangeMax(), 5000.0);

    // Written again, it reads back the same.
    const auto again = testing_support::Scratch("again.dsdp").wstring();
    ASSERT_TRUE(depth.WriteData(again));
    DepthData copy;
    ASSERT_TRUE(copy.ReadData(again));
    EXPECT_EQ(copy.GetDepthArray(), depth.GetDepthArray());
    EXPECT_EQ(copy.GetInnerProductArray(), depth.GetInnerProductArray());
    EXPECT_TRUE(copy.ModifyHeaderData().ReadHeader(again));

    Sensor sensor;
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"v0.dsdp", DepthFile(0, 4, 3, false)},
        {"v4.dsdp", DepthFile(4, 4, 3, false)},
        {"cut.dsdp", DepthFile(3, 4, 3, true, 11)},
        {"short.dsdp", DepthFile(1, 4, 3, false).substr(0, 100)},
        // Sixteen billion billion cells claimed by a few bytes: refused before anything is allocated.
        {"huge.dsdp", DepthFile(3, 0xFFFFFFFF, 0xFFFFFFFF, false)},
    };
    for (const auto& file : refused) {
        sensor.SetDepthDataFilePath(Write(file.name, file.bytes));
        EXPECT_FALSE(sensor.LoadDepthData()) << file.name;
        EXPECT_FALSE(sensor.GetDepthData().IsReady()) << file.name;
    }
    EXPECT_EQ(sensor.GetDepthDataFileName(), L"huge.dsdp");
    sensor.SetDepthDataFilePath(testing_support::Scratch("missing.dsdp").wstring());
    EXPECT_FALSE(sensor.LoadDepthData());

    DepthData inconsistent(4, 3, 0, 1, OvbMatrix4(), 0, false, 1);
    EXPECT_FALSE(inconsistent.WriteData(testing_support::Scratch("never.dsdp").wstring()));
    EXPECT_FALSE(platform::FoundThere(testing_support::Scratch("never.dsdp")));
}

// Directions map to cells, folding over the poles; an empty grid or a NaN gives cell 0.
TEST(DepthData, CellOfADirection) {
    const DepthData::HeaderData header(360, 180, 0, 1, OvbMatrix4(), 0, false, 1);
    const struct {
        double azimuth, elevation;
        std::uint64_t cell;
    } rows[] = {
        {0, kPi / 2, 0},                          // straight up
        {0.5 * kPi / 180, 0, 90 * 360},           // the horizon, first column
        {0, -kPi / 2, 179 * 360 + 180},           // straight down folds to the last row, half a turn on
        {-0.001, 0, 90 * 360 + 359},              // just below azimuth 0: the last column of the same row
        {2 * kPi + 0.01, 0, 90 * 360 + 0},        // a full turn and a little
        {kPi / 4, kPi / 2 + 0.01, 0 * 360 + 225}, // just past the zenith: top row, opposite side
        {kPi / 4, kPi / 2 + 0.02, 1 * 360 + 225}, // a row and more past it
    };
    for (const auto& row : rows)
        EXPECT_EQ(header.CalcDepthDataIndex(row.azimuth, row.elevation), row.cell)
            << row.azimuth << " " << row.elevation;
    EXPECT_EQ(header.CalcDepthDataIndex(std::nan(""), 0), 0u);
    EXPECT_EQ(header.CalcDepthDataIndex(1e300, 0), 0u);
    EXPECT_EQ(DepthData::HeaderData().CalcDepthDataIndex(1, 1), 0u);
}

/// N points of one laser at distance g in evenly spread directions, each covering 4π/N.
Sensor::FrameData SphereFrame(int n, float g) {
    Sensor::FrameData frame;
    for (int i = 0; i < n; ++i) {
        const double z = 1 - 2 * (i + 0.5) / n;
        const double azimuth = std::fmod(i * kPi * (3 - std::sqrt(5.0)), 2 * kPi);
        const double elevation = std::asin(z);
        frame.AddPoint(static_cast<float>(g * std::cos(elevation) * std::cos(azimuth)),
                       static_cast<float>(-g * std::cos(elevation) * std::sin(azimuth)), static_cast<float>(g * z), 0,
                       0.5f, static_cast<float>(azimuth), static_cast<float>(elevation), g, 0);
    }
    frame.ModifySolidAngleForEachLaser()[0] = 4 * kPi / n;
    return frame;
}

// Everything between a sphere of points and a reference sphere is the shell between them.
TEST(DepthData, VolumeOfAShellMatchesItsClosedForm) {
    Sensor sensor;
    DepthData& depth = sensor.ModifyDepthData();
    depth = DepthData(72, 36, 0, 20000, OvbMatrix4(), 0, true, 1);
    constexpr double kReference = 10000;
    depth.ModifyDepthDataArray().assign(72 * 36, kReference);
    depth.ModifyInnerProductDataArray().assign(72 * 36, 0.5);
    constexpr float kMeasured = 6000;
    const auto frame = SphereFrame(20000, kMeasured);
    const auto shell = [](double inner, double outer) {
        return 4 * kPi / 3 * (outer * outer * outer - inner * inner * inner);
    };
    double volume = 0;
    double absolute = 0;
    ASSERT_TRUE(sensor.CalcSpecifiedFrameDiffVolume(&frame, {}, false, -1e9, 1e9, volume, absolute));
    EXPECT_NEAR(volume / shell(kMeasured, kReference), 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(absolute, volume);
    // Weighted by one half, the difference halves.
    ASSERT_TRUE(sensor.CalcSpecifiedFrameDiffVolume(&frame, {}, true, -1e9, 1e9, volume, absolute));
    EXPECT_NEAR(volume / shell(kMeasured, kMeasured + (kReference - kMeasured) / 2), 1.0, 1e-6);
    // A difference outside the window counts nothing.
    ASSERT_TRUE(sensor.CalcSpecifiedFrameDiffVolume(&frame, {}, false, -1e9, 3999, volume, absolute));
    EXPECT_EQ(volume, 0.0);
    // Only the points inside the box, the upper half here, count.
    const OvmDynamicSensor::CutBoxArray upper{{OvbBox({-1e5, -1e5, 0}, {1e5, 1e5, 1e5}), OvbMatrix4()}};
    ASSERT_TRUE(sensor.CalcSpecifiedFrameDiffVolume(&frame, upper, false, -1e9, 1e9, volume, absolute));
    EXPECT_NEAR(volume / (shell(kMeasured, kReference) / 2), 1.0, 1e-3);
    // Points beyond the reference remove volume.
    const auto outside = SphereFrame(20000, 12000);
    ASSERT_TRUE(sensor.CalcSpecifiedFrameDiffVolume(&outside, {}, false, -1e9, 1e9, volume, absolute));
    EXPECT_NEAR(volume / -shell(kReference, 12000), 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(absolute, -volume);

    // A frame that a host made with arrays too short, or no frame at all, gives false.
    auto shortFrame = frame;
    shortFrame.ModifyDepthArray().pop_back();
    EXPECT_FALSE(sensor.CalcSpecifiedFrameDiffVolume(&shortFrame, {}, false, -1e9, 1e9, volume, absolute));
    EXPECT_FALSE(sensor.CalcCurrentFrameDiffVolume({}, false, -1e9, 1e9, volume, absolute));
    depth.InvalidateDepthData();
    EXPECT_FALSE(sensor.CalcSpecifiedFrameDiffVolume(&frame, {}, false, -1e9, 1e9, volume, absolute));
}

} // namespace
