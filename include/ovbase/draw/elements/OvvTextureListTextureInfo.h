#pragma once

#include "ovbase/draw/elements/OvvTextureList.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ovbase {

/// One texture of a list: up to two images of one picture, their buffers and their OpenGL textures.
class OVBASE_API OvvTextureList::TextureInfo {
public:
    enum GenerateTextureResult : int {
        GENERATE_TEXTURE_DONE = 0,
        GENERATE_TEXTURE_NOT_LOADED = 1, ///< The image is not in memory yet; a request may have been queued.
        GENERATE_TEXTURE_IMPOSSIBLE = 2,
    };
    enum ImageBufferState : std::int32_t {
        BUFFER_NONE = 0,
        BUFFER_LOADED = 1,
        BUFFER_REGISTERED = 2, ///< Loaded and counted in the manager's image-buffer usage.
        BUFFER_FAILED = 3,     ///< The image is absent or could not be read; the next attempt tries again.
    };

    TextureInfo(OvvTextureList* list, std::uint64_t index, std::wstring fileName, bool hasSimple, bool hasDetail);
    TextureInfo(const TextureInfo&) = delete;
    TextureInfo& operator=(const TextureInfo&) = delete;
    virtual ~TextureInfo();

    std::uint64_t GetIndex() const { return m_index; }
    const std::wstring& GetTextureImageFileName() const { return m_fileName; }
    bool IsExistImage(TextureQuality quality) const { return m_images[quality].exists; }

    /// Asking for the detail texture counts as a use of it.
    std::uint32_t GetTextureName(TextureQuality quality);
    GenerateTextureResult GenerateTexture(TextureQuality quality, bool requestIfNotLoaded, bool waitWhenQueueFull);
    /// Without `force` a texture is kept while another rendering context is current.
    bool DeleteTexture(TextureQuality quality, bool force);
    bool ClearImageBuffer(TextureQuality quality);
    void RegisterImageBufferMemorySize(TextureQuality quality);
    /// Decodes the image into its buffer; on the loader's thread, or on the drawing thread when none runs.
    void OpenImageFile(TextureQuality quality);
    bool GetTextureSampleColor(TextureSampleColorIndex sample, float color[3]) const;

    std::uint64_t GetTextureMemorySize(TextureQuality quality) const;
    std::uint32_t GetLastUseDetailTextureDrawNumber() const { return m_lastUseDrawNumber; }
    std::uint32_t GetLastDeleteDetailTextureDrawNumber() const { return m_lastDeleteDrawNumber; }
    bool IsLoadedImageInPrintingMode() const { return m_loadedInPrintingMode; }
    void RemoveLoadedImageInPrintingModeFlag() { m_loadedInPrintingMode = false; }

    bool IsReadyTexture(TextureQuality quality) const { return m_images[quality].texture.load() != 0; }
    bool IsReadyImageBuffer(TextureQuality quality) const;
    bool IsRegisteredImageBufferMemorySize(TextureQuality quality) const;
    bool IsLoadedImage(TextureQuality quality) const { return IsReadyTexture(quality) || IsReadyImageBuffer(quality); }

private:
    struct Image {
        bool exists = false;
        /// Written on the drawing thread only; the loader reads it to skip what is loaded.
        std::atomic<std::uint32_t> texture = 0;
        std::uint64_t textureBytes = 0;
        /// Written by the loader after the buffer, read first by the drawing thread.
        std::atomic<std::int32_t> state = BUFFER_NONE;
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> buffer;
        /// The draw number of the frame that last found the file undecodable; drawing thread only.
        std::optional<std::uint32_t> failedInFrame;
    };
    struct SampleColor {
        bool present = false;
        std::array<float, 3> rgb{};
    };

    std::wstring ImagePath(TextureQuality quality) const;
    void RecordDetailUse();
    void Publish(TextureQuality quality, int width, int height, std::vector<std::uint8_t> buffer,
                 ImageBufferState state);

    OvvTextureList* m_list;
    std::uint64_t m_index;
    std::wstring m_fileName;
    std::array<Image, 2> m_images;
    std::uint32_t m_lastUseDrawNumber = 0;
    std::uint32_t m_lastDeleteDrawNumber = 0;
    bool m_loadedInPrintingMode = false;
    std::array<SampleColor, 4> m_samples;
    /// Guards the buffers, their sizes and the sample colours while they change hands.
    mutable std::mutex m_handOver;
};

} // namespace ovbase
