#pragma once

#include "platform/GlContext.h"

#include <GL/glew.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;

    bool operator==(const Rgba&) const = default;

    /// Compares red, green and blue only.
    bool IsNear(Rgba other, int tolerance = 2) const;
};

std::ostream& operator<<(std::ostream& stream, Rgba color);

/// The pixels of a frame. As in OpenGL, (0, 0) is the bottom left one.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<Rgba> colors;
    /// 0 at the near plane, 1 at the far plane and where nothing is drawn.
    std::vector<float> depths;

    /// These throw for a pixel outside the frame.
    Rgba Color(int x, int y) const { return colors[Index(x, y)]; }
    float Depth(int x, int y) const { return depths[Index(x, y)]; }

    /// How many pixels are near `color`, and how many are not.
    int Count(Rgba color, int tolerance = 2) const;
    int CountOtherThan(Rgba color, int tolerance = 2) const { return width * height - Count(color, tolerance); }

    bool operator==(const Frame&) const = default;

private:
    std::size_t Index(int x, int y) const;
};

/// Reads from the calling thread's context, leaving its state as it is.
Frame ReadFrame(int width, int height);

/// Leaves the frame as a PNG file to look at, NAME.png, when OVBASE_TEST_PICTURES names a folder.
void KeepPicture(const Frame& frame, const std::string& name);

/// A context with stencil that needs no display: current on the calling thread, with all of OpenGL loaded, the viewport
/// set and the buffers cleared to black. Throws when there is none to be had. An OpenGL error that is still pending at
/// the end fails the test.
class OffscreenGl {
public:
    explicit OffscreenGl(int width = 128, int height = 128, platform::GlBackend backend = platform::GlBackend::kEgl);
    OffscreenGl(const OffscreenGl&) = delete;
    OffscreenGl& operator=(const OffscreenGl&) = delete;
    ~OffscreenGl();

    platform::GlContext& Context() { return *m_context; }
    int Width() const { return m_context->Width(); }
    int Height() const { return m_context->Height(); }

    /// These make the context current first. Resize also sets the viewport and clears.
    void Resize(int width, int height);
    void Clear(Rgba color = {});
    Frame Read();

private:
    void MakeCurrent();

    std::unique_ptr<platform::GlContext> m_context;
};

} // namespace testing_support
