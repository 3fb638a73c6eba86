/*
 * Names the parts of a texture folder and builds the path of the subfolder for a quality.
 */
#pragma once

#include "ovbase/draw/elements/OvvTextureList.h"

#include <string>

namespace ovbase {

/// The layout of a texture folder.
inline constexpr const wchar_t* kSimpleTextureFolderName = L"Simple";
inline constexpr const wchar_t* kDetailTextureFolderName = L"Detail";
inline constexpr const wchar_t* kImageMappingFileStandardName = L"TextureMap.dat";

// The folder "Tex" gives "Tex/Detail" for TEXTURE_QUALITY_DETAIL and "Tex/Simple" for another
// quality.
inline std::wstring TextureSubFolder(const std::wstring& folder, OvvTextureList::TextureQuality quality) {
    return folder + L"/" +
           (quality == OvvTextureList::TEXTURE_QUALITY_DETAIL ? kDetailTextureFolderName : kSimpleTextureFolderName);
}

} // namespace ovbase
