/*
 * Draws without a window and brings the pixels back to the test. OffscreenGl owns the context and
 * makes it current before it clears or reads, so several contexts can take turns on one thread.
 * Read passes the context's size to ReadFrame, which copies colour and depth into a Frame with its
 * rows from the bottom up. KeepPicture turns those rows over for a PNG.
 */
#include "support/basic/OffscreenGl.h"

#include "platform/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <stdexcept>

namespace testing_support {

bool Rgba::IsNear(Rgba other, int tolerance) const {
    // The bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and not 254.
    return std::max({std::abs(r - other.r), std::abs(g - other.g), std::abs(b - other.b)}) <= tolerance;
}

std::ostream& operator<<(std::ostream& stream, Rgba color) {
    // The unary plus makes an int of each byte, which the stream would otherwise print as a
    // character.
    return stream << '(' << +color.r << ", " << +color.g << ", " << +color.b << ", " << +color.a << ')';
}

int Frame::Count(Rgba color, int tolerance) const {
    return static_cast<int>(std::ranges::count_if(colors, [&](Rgba pixel) { return pixel.IsNear(color, tolerance); }));
}

std::size_t Frame::Index(int x, int y) const {
    if (x < 0 || x >= width || y < 0 || y >= height)
        throw std::out_of_range("the pixel lies outside the frame");
    // Widened before the multiplication, so a large frame cannot overflow an int. In a frame 128
    // wide, pixel (3, 2) is at 2 * 128 + 3 = 259.
    return static_cast<std::size_t>(y) * width + x;
}

void KeepPicture(const Frame& frame, const std::string& name) {
    const char* folder = std::getenv("OVBASE_TEST_PICTURES");
    if (!folder)
        return;
    platform::RgbaImage image(frame.width, frame.height);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const Rgba c = frame.Color(x, frame.height - 1 - y); // A PNG holds its rows from the top down.
            std::uint8_t* pixel = image.Pixel(x, y);
            pixel[0] = c.r, pixel[1] = c.g, pixel[2] = c.b, pixel[3] = 255;
        }
    }
    EXPECT_TRUE(platform::WritePng(platform::SystemPath(folder) / (name + ".png"), image)) << name;
}

Frame ReadFrame(int width, int height) {
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    Frame frame{width, height, std::vector<Rgba>(pixelCount), std::vector<float>(pixelCount)};
    // The pack settings decide how glReadPixels lays out rows in memory. A row length or skip left
    // by the code under test would shift the pixels or write past the vectors, so they are reset
    // here and put back afterwards.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (const GLenum parameter : {GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS})
        glPixelStorei(parameter, 0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, frame.colors.data());
    glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, frame.depths.data());
    glPopClientAttrib();
    return frame;
}

OffscreenGl::OffscreenGl(int width, int height, platform::GlBackend backend)
    : m_context(platform::GlContext::CreateOffscreen(width, height, backend)) {
    // The order matters: the functions can be loaded only once a context is current.
    if (!m_context || !m_context->MakeCurrent() || !platform::LoadGlFunctions())
        throw std::runtime_error("no OpenGL context; see scripts/packages.txt for the Mesa drivers");
    Resize(width, height);
}

OffscreenGl::~OffscreenGl() {
    // glGetError needs a current context, so the check is skipped when this one cannot be made
    // current.
    if (m_context->MakeCurrent()) {
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
    }
}

void OffscreenGl::MakeCurrent() {
    if (!m_context->MakeCurrent())
        throw std::runtime_error("cannot make the OpenGL context current");
}

void OffscreenGl::Resize(int width, int height) {
    if (!m_context->Resize(width, height))
        throw std::runtime_error("cannot resize the OpenGL surface");
    // Clear also makes the context current, so the viewport set after it belongs to this context
    // and not to another.
    Clear();
    glViewport(0, 0, width, height);
}

void OffscreenGl::Clear(Rgba color) {
    MakeCurrent();
    glClearColor(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

Frame OffscreenGl::Read() {
    MakeCurrent();
    return ReadFrame(Width(), Height());
}

} // namespace testing_support
