/*
 * Checks how OvuColorManager turns colour words into bytes, floats and names, searches for the
 * nearest entry, and hands out user colours from index 128 upwards.
 */
#include "ovbase/model/OvuColorManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ovbase::OvuColorManager;
using testing::ElementsAre;

TEST(Palette, SmallWordsAreIndicesAndOthersCarryTheirBytes) {
    const OvuColorManager palette;
    EXPECT_STREQ(palette.GetColorName(127), L"YellowGreen");
    // User colours are numbered from 128, so index 255 is named 255 - 128 = 127.
    EXPECT_STREQ(palette.GetColorName(255), L"Color#127");
    unsigned char bytes[4];
    palette.GetColor(255, bytes);
    EXPECT_THAT(bytes, ElementsAre(50, 216, 56, 255));
    // 256 is the first word read as bytes, lowest first: 0x00000100 gives 0, 1, 0, 0.
    palette.GetColor(256, bytes);
    EXPECT_THAT(bytes, ElementsAre(0, 1, 0, 0));
    float floats[4];
    palette.GetColor(OvuColorManager::RGBA2LONG(0, 51, 255, 128), floats);
    EXPECT_THAT(floats, testing::Pointwise(testing::FloatNear(1e-3f), {0.0f, 0.2f, 1.0f, 0.502f}));
}

TEST(Palette, NearestColorBreaksTiesAndFollowsChanges) {
    OvuColorManager palette;
    const unsigned char gray[] = {127, 125, 126, 255};
    const unsigned char faintTan[] = {222, 184, 135, 10};
    EXPECT_EQ(palette.FindNearestColor(gray), 46);
    EXPECT_EQ(palette.FindNearestColor(faintTan), 16);

    // Entry 200 now matches exactly, but the system search doesn't consider it, and other managers
    // keep their own table.
    palette.SetColor(200, faintTan);
    EXPECT_EQ(palette.FindNearestColor(faintTan), 200);
    EXPECT_EQ(palette.FindNearestSystemColor(faintTan), 16);
    EXPECT_EQ(OvuColorManager().FindNearestColor(faintTan), 16);
    palette.SetDefault();
    EXPECT_EQ(palette.FindNearestColor(faintTan), 16);
}

TEST(Palette, LowestFreeUserColorIsHandedOut) {
    OvuColorManager palette;
    for (int expected = 128; expected < 256; ++expected)
        ASSERT_EQ(palette.LockUserColor(), expected);
    // Unlocking an index below 128 has no effect, so the next request still finds nothing free and
    // returns 0.
    palette.UnLockUserColor(5);
    EXPECT_TRUE(palette.IsLockedColor(5));
    EXPECT_EQ(palette.LockUserColor(), 0);
    // Freed in the order 200, 129, yet handed out lowest first.
    palette.UnLockUserColor(200);
    palette.UnLockUserColor(129);
    EXPECT_FALSE(palette.IsLockedColor(200));
    EXPECT_EQ(palette.LockUserColor(), 129);
    EXPECT_EQ(palette.LockUserColor(), 200);
}

} // namespace
