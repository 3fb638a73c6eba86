/*
 * Finds a font through fontconfig, opens it with FreeType, and measures and draws single lines of
 * text into one-bit bitmaps. Font::Open asks Match for a file, sets the pixel size and fills the
 * metrics, from which Draw later takes the baseline. One lock guards Match's cache, another the
 * opening and closing of faces. Measuring and drawing take neither and rewrite the face's glyph
 * slot, so one Font must not be used from two threads at once.
 */
#include "platform/Font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>

namespace platform {
namespace {

constexpr int kMaxPixels = 4096;

/// FreeType's library object may not be used from two threads at once; faces are opened under this lock.
std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

FT_Library Library() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}

struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
};

bool SameFamily(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

/// What the configuration gives for a family; with `exact`, nothing unless it has that family.
std::optional<FontFile> Match(const std::string& family, bool exact) {
    static std::mutex lock;
    // The flag is part of the key because one family can give nothing when exact and a substitute
    // when not. Misses are kept too, so a font installed later is not found by a repeated
    // question.
    static std::map<std::pair<std::string, bool>, std::optional<FontFile>> cache;
    const std::scoped_lock locked(lock);
    if (const auto found = cache.find({family, exact}); found != cache.end())
        return found->second;

    std::optional<FontFile> result;
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()))) {
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &status)) {
            FcChar8* file = nullptr;
            FcChar8* name = nullptr;
            int index = 0;
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
                FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
                // The strings belong to the match, so they are copied before it is destroyed.
                const std::string matched = reinterpret_cast<const char*>(name);
                if (!exact || SameFamily(matched, family))
                    result = FontFile{reinterpret_cast<const char*>(file), index, matched};
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    cache[{family, exact}] = result;
    return result;
}

// 64 units make a pixel: 96 units are 1.5 and give 2, and -96 gives -2, since lround takes halves
// away from zero.
int Pixels(FT_Pos units26_6) {
    return static_cast<int>(std::lround(static_cast<double>(units26_6) / 64.0));
}

} // namespace

struct Font::Face {
    FT_Face face = nullptr;
    ~Face() {
        const std::scoped_lock locked(LibraryLock());
        FT_Done_Face(face);
    }
};

std::unique_ptr<Font> Font::Open(std::span<const std::string> families, int characterHeight, int characterWidth) {
    if (families.empty() || characterHeight < 1 || characterHeight > kMaxPixels || characterWidth < 0 ||
        characterWidth > kMaxPixels)
        return nullptr;
    std::optional<FontFile> file;
    // Each family but the last must match by name; the last may be replaced by what fontconfig
    // finds nearest. With three families, i = 0 and 1 are exact and i = 2 is not.
    for (std::size_t i = 0; i < families.size() && !file; ++i)
        file = Match(families[i], i + 1 < families.size());
    if (!file)
        return nullptr;

    // Declared outside the locked block: on a failed return the lock is released first, and then
    // ~Face takes the same lock, which is not recursive.
    auto face = std::make_unique<Face>();
    {
        const std::scoped_lock locked(LibraryLock());
        if (!Library() || FT_New_Face(Library(), file->path.c_str(), file->index, &face->face) != 0)
            return nullptr;
    }
    // The gothic faces draw a half-width character half an em wide.
    const FT_UInt emWidth = characterWidth > 0 ? static_cast<FT_UInt>(2 * characterWidth) : 0;
    // A width of 0 makes FreeType use the height for both. A characterWidth of 8 asks for an em of
    // 16 pixels.
    if (FT_Set_Pixel_Sizes(face->face, emWidth, static_cast<FT_UInt>(characterHeight)) != 0)
        return nullptr;

    std::unique_ptr<Font> font(new Font(std::move(face), file->family));
    const FT_Size_Metrics& size = font->m_face->face->size->metrics;
    FontMetrics& metrics = font->m_metrics;
    metrics.ascent = Pixels(size.ascender);
    // The descender is negative below the baseline, so subtracting it adds. An ascender of 896
    // units, a descender of -192 and a line height of 1216 give an ascent of 14 and a height of 14
    // + 3 = 17; for a characterHeight of 16 the internal leading is 1 and the external 19 - 17 =
    // 2.
    metrics.height = std::max(1, metrics.ascent - Pixels(size.descender));
    metrics.internalLeading = std::max(0, metrics.height - characterHeight);
    metrics.externalLeading = std::max(0, Pixels(size.height) - metrics.height);
    return font;
}

Font::Font(std::unique_ptr<Face> face, std::string family) : m_face(std::move(face)), m_family(std::move(family)) {}

// Defined here, where Face is complete, because unique_ptr needs the full type to delete it.
Font::~Font() = default;

// Adds up the advances in 1/64 pixel and rounds once: two advances of 480 units give 15 pixels,
// where rounding each would give 16. A character that fails to load adds nothing, as in Draw.
int Font::MeasureWidth(std::wstring_view line) const {
    FT_Pos advance = 0;
    for (const wchar_t c : line) {
        if (FT_Load_Char(m_face->face, static_cast<FT_ULong>(c), FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0)
            advance += m_face->face->glyph->advance.x;
    }
    return Pixels(advance);
}

void Font::Draw(std::wstring_view line, int x, int top, const MonoBitmapView& target, bool ink) const {
    FT_Pos penX = static_cast<FT_Pos>(x) * 64;
    const int baseline = top + m_metrics.ascent;
    for (const wchar_t c : line) {
        if (FT_Load_Char(m_face->face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
            continue;
        const FT_GlyphSlotRec* glyph = m_face->face->glyph;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int left = Pixels(penX) + glyph->bitmap_left;
        const int rowTop = baseline - glyph->bitmap_top;
        // Moved on before the checks below, so a glyph that is not drawn still takes its room.
        penX += glyph->advance.x;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
            continue;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            const int y = rowTop + static_cast<int>(row); // Downwards from the top row.
            if (y < 0 || y >= target.height)
                continue;
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            // Rows of the target are stored from the bottom up: with a height of 20, y = 4 lies in
            // row 15.
            std::uint8_t* destination =
                target.bits + static_cast<std::ptrdiff_t>(target.height - 1 - y) * target.rowBytes;
            for (unsigned column = 0; column < bitmap.width; ++column) {
                const int px = left + static_cast<int>(column);
                if (px < 0 || px >= target.width || !(source[column / 8] & (0x80u >> (column % 8))))
                    continue;
                // The leftmost pixel is the highest bit: px = 10 is byte 1, mask 0x20. Bits unset
                // in the glyph leave the target as it was.
                const auto mask = static_cast<std::uint8_t>(0x80u >> (px % 8));
                if (ink)
                    destination[px / 8] |= mask;
                else
                    destination[px / 8] &= static_cast<std::uint8_t>(~mask);
            }
        }
    }
}

} // namespace platform
