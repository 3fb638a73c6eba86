/*
 * Writes depth map and trajectory files as raw bytes, reads them back and checks what is kept,
 * filled up or refused. The fixture points one map and one trajectory at the same scratch file;
 * Read overwrites that file, loads it and takes HasData as the verdict. The last test covers
 * placing the data by matrices instead.
 */
#include "BoxRows.h"
#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/Bytes.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace ovbase;
using namespace std::string_literals;
using namespace testing_support;
using Grid = OvmDepthData::Grid;
using Trajectory = OvmDepthLineTrajectory;

template <class... Numbers>
std::string Bytes(Numbers... numbers) {
    platform::ByteWriter writer;
    (writer.Write<Numbers>(numbers), ...);
    return writer.Bytes();
}

/// The values before the range are 1 to 15.
std::string SegmentBytes(float low, float high, float step) {
    std::string bytes;
    // The cast matters: Bytes writes each argument in its own type, so a plain int would put the
    // bits of an integer where a float is read.
    for (int value = 1; value <= 15; ++value)
        bytes += Bytes(static_cast<float>(value));
    return bytes + Bytes(low, high, step, 99.0f);
}

std::string TrajectoryHeader(std::uint64_t segments, std::int32_t columns) {
    return Bytes(segments, columns);
}

class DepthData : public testing::Test {
protected:
    DepthData() {
        m_project.CreateDepthMap();
        m_project.CreateDepthLineTrajectory();
        Map().SetDpmFilePath(m_path.wstring());
        Line().SetDpmFilePath(m_path.wstring());
    }

    OvmDepthMap& Map() { return *m_project.GetDepthMapArray().at(0); }
    Trajectory& Line() { return *m_project.GetDepthLineTrajectoryArray().at(0); }

    bool Read(auto& data, const std::string& bytes) {
        WriteFile(m_path, bytes);
        data.ReadDataFromFile();
        return data.HasData();
    }

    const platform::SystemPath m_path = Scratch("scan.dpm");
    OvmFiles m_project;
};

TEST_F(DepthData, MapIsWrittenWithBothGridsAndReadWithTheFirst) {
    const std::string file = "\2\0\0\0\1\0\0\0"s + Bytes(1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f);
    const Grid first{{{1, 2}}, {{3, 4}}};
    ASSERT_TRUE(Map().WriteDataToFile(first, {{{5, 6}}, {{7, 8}}}));
    // Refusing empty grids must leave the file alone, as the next line checks. Writing does not
    // load the map either.
    EXPECT_FALSE(Map().WriteDataToFile({}, {}));
    EXPECT_EQ(Contents(m_path), file);
    EXPECT_FALSE(Map().HasData());
    ASSERT_TRUE(Read(Map(), file));
    EXPECT_EQ(Map().GetData(), first);

    // The folder does not exist. A failed read must also clear the values left from the read
    // before.
    Map().SetDpmFilePath(Scratch("no folder/scan.dpm").wstring());
    EXPECT_FALSE(Map().WriteDataToFile(first, first));
    Map().ReadDataFromFile();
    EXPECT_FALSE(Map().HasData());
    EXPECT_EQ(Map().GetData(), Grid());
}

// The header holds one row count and one row length for both grids, so a grid of another shape is refused rather than
// written to be read back shifted.
TEST_F(DepthData, MapOfRaggedOrUnequalGridsIsNotWritten) {
    const Grid square{{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
    const Grid ragged{{{1, 2}}, {{3, 4}, {5, 6}}};
    const Grid shortRows{{{1, 2}}, {{3, 4}}};
    const Grid oneRow{{{1, 2}, {3, 4}}};
    const std::string kept = "kept";
    for (const auto& [first, second] :
         {std::pair(ragged, ragged), std::pair(square, ragged), std::pair(square, shortRows), std::pair(square, oneRow),
          std::pair(square, Grid())}) {
        // The marker shows whether shapes are checked before the file is opened for writing, which
        // would empty it.
        WriteFile(m_path, kept);
        EXPECT_FALSE(Map().WriteDataToFile(first, second));
        EXPECT_EQ(Contents(m_path), kept);
    }
    ASSERT_TRUE(Map().WriteDataToFile(square, square));
    ASSERT_TRUE(Read(Map(), Contents(m_path)));
    EXPECT_EQ(Map().GetData(), square);
}

TEST_F(DepthData, ShortMapIsFilledWithZeros) {
    ASSERT_TRUE(Read(Map(), Bytes(2, 2, 1.f, 2.f, 3.f)));
    EXPECT_EQ(Map().GetData(), (Grid{{{1, 2}, {3, 0}}, {{0, 0}, {0, 0}}}));
    // A header of 1024 by 2048 with no values behind it is accepted, and an empty file counts as a
    // map without rows.
    ASSERT_TRUE(Read(Map(), Bytes(1024, 2048)));
    EXPECT_EQ(Map().GetData().size(), 1024u);
    ASSERT_TRUE(Read(Map(), ""));
    EXPECT_EQ(Map().GetData(), Grid());
}

TEST_F(DepthData, TrajectoryGridsAreSizedByTheirSegments) {
    // The first range, 3.5 long in steps of 0.5, gives 7 rows and takes the 14 floats 0 to 13. The
    // second is shorter than its step but still gets 2 rows; 14 and 15 fill one and zeros the
    // other.
    std::string file = TrajectoryHeader(2, 1) + SegmentBytes(-1, 2.5f, 0.5f) + SegmentBytes(1.5f, 2.1f, 1);
    for (int value = 0; value < 16; ++value)
        file += Bytes(static_cast<float>(value));
    ASSERT_TRUE(Read(Line(), file));

    // These names refer to the trajectory's own data, so after the second read they show the
    // emptied list.
    const auto& [segments, grids] = Line().GetData();
    ASSERT_EQ(grids.size(), 2u);
    EXPECT_EQ(segments[0].get<Trajectory::kOrigin>(), (Trajectory::Float3{1, 2, 3}));
    EXPECT_EQ(segments[0].get<Trajectory::kAxes>().get<1>(), (Trajectory::Float3{7, 8, 9}));
    EXPECT_EQ(segments[0].get<Trajectory::kDirection>(), (Trajectory::Float3{13, 14, 15}));
    EXPECT_EQ(segments[1].get<Trajectory::kFarthest>(), 99);
    EXPECT_EQ(grids[0].size(), 7u);
    EXPECT_EQ(grids[1], (Grid{{{14, 15}}, {{0, 0}}}));

    ASSERT_TRUE(Read(Line(), TrajectoryHeader(0, 2048)));
    EXPECT_TRUE(segments.empty());
}

TEST_F(DepthData, HostileHeadersAreRefused) {
    constexpr int kHuge = std::numeric_limits<int>::max();
    for (const std::string& file :
         {Bytes(-1, 1), Bytes(1, -1), Bytes(kHuge, kHuge), Bytes(kHuge, 0), Bytes(1, kHuge)}) {
        // Gives the map something to lose, so that a refusal is seen to clear it.
        Map().SetData({{{1, 2}}});
        EXPECT_FALSE(Read(Map(), file));
        EXPECT_EQ(Map().GetData(), Grid());
    }

    const std::string sound = SegmentBytes(0, 1, 1);
    const std::string one = TrajectoryHeader(1, 4);
    const std::string wide = SegmentBytes(0, 2000, 1);
    // Among these, 1e-45f is a positive step so small that the row count is beyond any integer
    // type, and the last file asks for two grids of 2000 by 2048 with no values behind them.
    for (const std::string& file :
         {TrajectoryHeader(~std::uint64_t{0}, 4) + sound, TrajectoryHeader(1, -4) + sound,
          TrajectoryHeader(1, kHuge) + sound, one + SegmentBytes(0, 1, 0), one + SegmentBytes(0, -1, -1),
          one + SegmentBytes(0, 1, 1e-45f), one + SegmentBytes(NAN, 1, 1), one + SegmentBytes(0, INFINITY, 1),
          one + SegmentBytes(5, 1, 1), one + SegmentBytes(-1e30f, 1e30f, 1), TrajectoryHeader(2, 2048) + wide + wide}) {
        Line().SetData({});
        EXPECT_FALSE(Read(Line(), file));
        EXPECT_TRUE(Line().GetData().first.empty());
    }
}

TEST_F(DepthData, WithoutACloudItIsPlacedByItsOwnAndTheProjectMatrix) {
    for (OvmDepthData* data : std::initializer_list<OvmDepthData*>{&Map(), &Line()}) {
        m_project.SetMatrix({});
        data->SetMatrix(Shift(5, 0, 0));
        EXPECT_EQ(OvbCoord3(5, 0, 0) * data->GetTotalMatrixInv(), OvbCoord3());
        m_project.SetMatrix(QuarterTurn());
        // Points are multiplied from the left and the data's own matrix applies first: the origin
        // goes to (5, 0, 0), then the turn takes it to (0, 5, 0). The other order would leave it
        // at (5, 0, 0).
        EXPECT_EQ(OvbCoord3() * data->GetTotalMatrix(), OvbCoord3(0, 5, 0));
        EXPECT_EQ(OvbCoord3(0, 5, 0) * data->GetTotalMatrixInv(), OvbCoord3());
    }
}

} // namespace
