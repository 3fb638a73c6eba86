/*
 * Gathers helpers for drawing in window pixels, for making symbol icons as OpenGL pixel data and
 * for shortening paths. The screen mode calls work on OpenGL's matrix stacks, so each begin needs
 * its end in the same context. The fixed-size icon is made by the variable-size one and then
 * copied into the caller's buffer.
 */
#include "ovbase/draw/OvuFunc.h"

#include "draw/GlScopes.h"
#include "ovbase/model/OvmFiles.h"
#include "platform/Image.h"

#include <algorithm>

namespace ovbase {
namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

bool OvuFunc::BeginScreenMode() {
    const GlViewport viewport = GlViewport::Current();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom and top are swapped so that y counts downwards from the upper edge. An empty viewport
    // counts as 1 by 1, since OpenGL refuses a projection without extent.
    glOrtho(0, std::max(viewport.width, 1), std::max(viewport.height, 1), 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    return true;
}

// Leaves the projection stack selected, so a caller that goes on with the modelview matrix must
// select it again.
bool OvuFunc::EndScreenMode() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    return true;
}

void OvuFunc::CreateVariableSizeSymbolIcon(const platform::RgbaImage& image, int size, std::vector<std::uint8_t>& rgba,
                                           std::int32_t& height, std::int32_t& width, bool keepAlpha) {
    // A refused size leaves all the outputs as they were.
    if (size < 0 || size > kMaxIconSide)
        return;
    const platform::RgbaImage icon =
        image.IsValid() && size > 0 ? platform::ResizeNearest(image, size, size) : platform::RgbaImage(size, size);
    const std::size_t needed = std::size_t{4} * static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    // The buffer is a power of two of at least 4096 bytes, often larger than the icon: size 32
    // needs exactly 4096, size 48 needs 9216 and gets 16384. The bytes after the pixels stay zero,
    // so take the icon's extent from width and height.
    std::size_t bytes = 4096;
    while (bytes < needed)
        bytes *= 2;
    rgba.assign(bytes, 0);
    // Alpha is taken over only from a 32-bit source; otherwise every pixel becomes opaque.
    const bool alpha = keepAlpha && image.sourceBitsPerPixel == 32;
    const auto side = static_cast<std::size_t>(size);
    for (std::size_t row = 0; row < side && icon.IsValid(); ++row) {
        // The image's top row becomes the last one, as OpenGL counts rows from the bottom.
        std::uint8_t* target = &rgba[4 * side * (side - 1 - row)];
        const std::uint8_t* source = icon.Pixel(0, static_cast<int>(row));
        for (std::size_t x = 0; x < side; ++x, target += 4, source += 4) {
            std::copy_n(source, 3, target);
            target[3] = alpha ? source[3] : 255;
        }
    }
    height = width = size;
}

// A non-null rgba32 must have room for 4096 bytes. With null, only the height and width are
// delivered.
void OvuFunc::CreateSymbolIcon(const platform::RgbaImage& image, std::uint8_t* rgba32, std::int32_t& height,
                               std::int32_t& width, bool keepAlpha) {
    constexpr int kSymbolSide = 32;
    constexpr std::size_t kSymbolBytes = 4 * kSymbolSide * kSymbolSide;
    std::vector<std::uint8_t> rgba;
    CreateVariableSizeSymbolIcon(image, kSymbolSide, rgba, height, width, keepAlpha);
    if (rgba32 && !rgba.empty())
        std::copy_n(rgba.begin(), std::min(rgba.size(), kSymbolBytes), rgba32);
}

bool OvuFunc::DeleteBasePath(std::wstring& path, const std::wstring& base) {
    const auto same = [](wchar_t a, wchar_t b) { return a == b || (IsSeparator(a) && IsSeparator(b)); };
    const auto [baseEnd, rest] = std::ranges::mismatch(base, path, same);
    // The path ended or differed before the whole base was matched. Letters must match in case,
    // but either slash matches the other.
    if (baseEnd != base.end())
        return false;
    // The match must end at a folder boundary: base "C:\data" turns "C:\data\a.txt" into "a.txt"
    // but leaves "C:\database" alone. A path equal to the base becomes empty and counts as a
    // success.
    const bool endsAtSeparator = base.empty() || IsSeparator(base.back()) || rest == path.end() || IsSeparator(*rest);
    if (endsAtSeparator)
        path.erase(path.begin(), std::find_if_not(rest, path.end(), IsSeparator));
    return endsAtSeparator;
}

bool OvuFunc::ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, OvmFiles* project, unsigned options) {
    return OvmFiles::ShowOpenProjectRevisionDialog(path, revision, project, options);
}

} // namespace ovbase
