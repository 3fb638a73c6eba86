#include "platform/Image.h"

#include <gmock/gmock.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <string>

namespace platform {
namespace {

/// A 4 x 3 picture: a red, green, blue and white column, darker towards the bottom.
RgbaImage Columns() {
    RgbaImage image(4, 3);
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* pixel = image.Pixel(x, y);
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>(colours[x][c] * (3 - y) / 3);
            pixel[3] = 255;
        }
    return image;
}

void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Encode(const RgbaImage& image, bool jpeg) {
    std::string bytes;
    const bool written =
        jpeg ? stbi_write_jpg_to_func(Append, &bytes, image.width, image.height, 4, image.pixels.data(), 100)
             : stbi_write_bmp_to_func(Append, &bytes, image.width, image.height, 4, image.pixels.data());
    EXPECT_TRUE(written);
    return bytes;
}

TEST(Image, JpegAndBmpDecodeToTheirPixels) {
    const RgbaImage original = Columns();
    for (const bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "JPEG" : "BMP");
        const std::optional<RgbaImage> image = DecodeImage(Encode(original, jpeg));
        ASSERT_TRUE(image && image->IsValid());
        EXPECT_EQ(image->width, 4);
        EXPECT_EQ(image->height, 3);
        // Lossless BMP keeps every byte; JPEG only comes close, even at its best quality.
        const int tolerance = jpeg ? 48 : 0;
        for (std::size_t i = 0; i < original.pixels.size(); ++i)
            EXPECT_NEAR(image->pixels[i], original.pixels[i], tolerance) << "byte " << i;
    }
}

TEST(Image, DamagedOrOversizedPicturesAreRefused) {
    const std::string bmp = Encode(Columns(), false);
    EXPECT_FALSE(DecodeImage(bmp.substr(0, 20)));
    EXPECT_FALSE(DecodeImage("GIF89a and more bytes"));
    EXPECT_FALSE(DecodeImage(""));
    EXPECT_FALSE(DecodeImage(bmp, 11)); // 12 pixels.
    EXPECT_TRUE(DecodeImage(bmp, 12));

    // A header that claims 100000 x 100000 pixels allocates nothing.
    std::string huge = bmp;
    const std::uint32_t side = 100000;
    for (const std::size_t at : {std::size_t{18}, std::size_t{22}})
        for (std::size_t b = 0; b < 4; ++b)
            huge[at + b] = static_cast<char>(side >> (8 * b));
    EXPECT_FALSE(DecodeImage(huge));
}

} // namespace
} // namespace platform
