#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
struct RgbaImage;
}

namespace ovbase {

class OvmFiles;

/// Small services that drawing code and hosts share.
class OVBASE_API OvuFunc {
public:
    /// Pushes both matrices and draws in pixels of the viewport, from its top left corner with y downwards.
    static bool BeginScreenMode();
    /// Pops them again, and leaves the projection matrix selected.
    static bool EndScreenMode();

    /// The image stretched to `size` by `size` pixels as OpenGL takes it: RGBA rows from the bottom up, in a buffer of
    /// 4096 bytes or the next power of two that holds them, the rest zero. Alpha is kept only with `keepAlpha` and
    /// a source that has it, else 255. Nothing is written for a negative size or one above kMaxIconSide.
    static void CreateVariableSizeSymbolIcon(const platform::RgbaImage& image, int size,
                                             std::vector<std::uint8_t>& rgba, std::int32_t& height, std::int32_t& width,
                                             bool keepAlpha);
    /// The same at 32 by 32 into `rgba32`, which holds 4096 bytes; null writes only the sizes.
    static void CreateSymbolIcon(const platform::RgbaImage& image, std::uint8_t* rgba32, std::int32_t& height,
                                 std::int32_t& width, bool keepAlpha);
    static constexpr int kMaxIconSide = 4096;

    /// Makes `path` relative to `base`. False, with nothing changed, unless it is that folder or lies below it.
    static bool DeleteBasePath(std::wstring& path, const std::wstring& base);

    static bool ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, OvmFiles* project, unsigned options);
};

} // namespace ovbase
