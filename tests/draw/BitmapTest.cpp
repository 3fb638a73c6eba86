/*
 * Checks the life of a bitmap from shape to pixel buffer. A valid width, height and bit count fix
 * the row size and colour table, CreateSection then makes the pixels, and Detach hands them to the
 * caller while the header stays. Shapes that Init refuses leave nothing to make pixels from.
 */
#include "ovbase/draw/OvvBitmap.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

using ovbase::OvvBitmap;
using ovbase::ScreenSize;

TEST(Bitmap, RowsArePaddedToWholeWordsAndEveryByteStartsAtZero) {
    struct Case {
        int width;
        OvvBitmap::BIT_COUNT bitCount;
        int rowBytes;
        std::size_t colors;
    };
    // Rows round up to 4 bytes: 33 pixels of 1 bit need 5 bytes and take 8, while 3 pixels of 24
    // bits need 9 and take 12.
    for (const auto& [width, bitCount, rowBytes, colors] :
         {Case{1, OvvBitmap::kBitCount1, 4, 2}, Case{33, OvvBitmap::kBitCount1, 8, 2},
          Case{7, OvvBitmap::kBitCount4, 4, 16}, Case{5, OvvBitmap::kBitCount8, 8, 256},
          Case{3, OvvBitmap::kBitCount24, 12, 0}, Case{2, OvvBitmap::kBitCount32, 8, 0}}) {
        OvvBitmap bitmap({width, 3}, bitCount);
        EXPECT_EQ(bitmap.GetRowBytes(), rowBytes) << width << " at " << bitCount;
        // Up to 8 bits the table has 2^bits entries, all zero; 24 and 32 bits have none.
        EXPECT_EQ(bitmap.GetColorTable(), std::vector<std::uint32_t>(colors));
        ASSERT_NE(bitmap.CreateSection(), nullptr);
        const std::vector<std::uint8_t> pixels = bitmap.Detach();
        EXPECT_EQ(pixels.size(), static_cast<std::size_t>(3 * rowBytes));
        EXPECT_TRUE(std::ranges::all_of(pixels, [](std::uint8_t byte) { return byte == 0; }));
    }
}

TEST(Bitmap, PixelsAreMadeOnceAndOutliveTheBitmapOnceDetached) {
    OvvBitmap blank;
    EXPECT_EQ(blank.CreateSection(), nullptr);
    EXPECT_EQ(blank.GetBitmapImage(), nullptr);

    std::vector<std::uint8_t> kept;
    {
        OvvBitmap bitmap({32, 2}, OvvBitmap::kBitCount1);
        std::uint8_t* pixels = bitmap.CreateSection();
        ASSERT_NE(pixels, nullptr);
        pixels[0] = 0x80;
        // A second call yields null and leaves the first buffer in place, so the earlier pointer
        // stays valid.
        EXPECT_EQ(bitmap.CreateSection(), nullptr);
        EXPECT_EQ(bitmap.GetBitmapImage(), pixels);
        kept = bitmap.Detach();
        EXPECT_EQ(bitmap.GetBitmapImage(), nullptr);
        EXPECT_TRUE(bitmap.HasHeader());
    }
    EXPECT_THAT(kept, testing::ElementsAre(0x80, 0, 0, 0, 0, 0, 0, 0));
}

TEST(Bitmap, ImpossibleShapesAreRefused) {
    const testing_support::LogCapture log;
    for (const ScreenSize size : {ScreenSize{0, 1}, ScreenSize{1, -1}, ScreenSize{OvvBitmap::kMaxSidePixels + 1, 1}}) {
        OvvBitmap bitmap;
        EXPECT_FALSE(bitmap.Init(size, OvvBitmap::kBitCount8));
        EXPECT_EQ(bitmap.CreateSection(), nullptr);
    }
    OvvBitmap odd;
    EXPECT_FALSE(odd.Init({4, 4}, static_cast<OvvBitmap::BIT_COUNT>(3)));
    OvvBitmap shaped({4, 4}, OvvBitmap::kBitCount8);
    EXPECT_FALSE(shaped.Init({8, 8}, OvvBitmap::kBitCount1));
    EXPECT_EQ(shaped.GetSize(), (ScreenSize{4, 4}));
    // Three sizes, one bit count and one repeated Init log a message each; the failed
    // CreateSection calls add none.
    EXPECT_EQ(log.Messages().size(), 5u);
}

} // namespace
