/*
 * Takes the simple and detail image of one texture entry from decoded pixels to OpenGL textures
 * and frees them again. Publish, called by the loader, stores pixels with the state loaded or
 * failed; GenerateTexture uploads them and then either clears the buffer or, for a detail image,
 * registers it against the list's memory budget. DeleteTexture drops the texture and, when forced,
 * the pixels too. m_handOver guards buffers, sizes and sample colours between the two threads,
 * while the state can be read without it. OpenGL is called only with the main context current, or
 * when the entry has no list.
 */
#include "ovbase/draw/elements/OvvTextureListTextureInfo.h"

#include "draw/elements/TextureFolder.h"
#include "ovbase/foundation/OvuLog.h"

#include <GL/glew.h>

#include <algorithm>

namespace ovbase {
namespace {

using enum OvvTextureList::TextureQuality;
using enum OvvTextureList::TextureInfo::ImageBufferState;
using enum OvvTextureList::TextureInfo::GenerateTextureResult;

// Four bytes per RGBA pixel. The sides are widened before multiplying, since 32768 x 32768 x 4
// would overflow an int.
std::size_t BufferBytes(int width, int height) {
    return std::size_t{4} * static_cast<std::size_t>(std::max(width, 0)) *
           static_cast<std::size_t>(std::max(height, 0));
}

} // namespace

OvvTextureList::TextureInfo::TextureInfo(OvvTextureList* list, std::uint64_t index, std::wstring fileName,
                                         bool hasSimple, bool hasDetail)
    : m_list(list), m_index(index), m_fileName(std::move(fileName)) {
    m_images[TEXTURE_QUALITY_SIMPLE].exists = hasSimple;
    m_images[TEXTURE_QUALITY_DETAIL].exists = hasDetail;
}

// Reports freed memory to the list, which must therefore still be alive, and the loader must no
// longer hold this entry in a queue.
OvvTextureList::TextureInfo::~TextureInfo() {
    for (const TextureQuality quality : {TEXTURE_QUALITY_SIMPLE, TEXTURE_QUALITY_DETAIL}) {
        DeleteTexture(quality, true);
        ClearImageBuffer(quality);
    }
}

// Needs a list; OpenImageFile checks for one before it asks.
std::wstring OvvTextureList::TextureInfo::ImagePath(TextureQuality quality) const {
    return TextureSubFolder(m_list->GetTextureFolderPath(), quality) + L"/" + m_fileName;
}

// The size outlives the pixel buffer, so a texture's bytes are still known after ClearImageBuffer.
// It takes m_handOver, so DeleteTexture calls it before locking.
std::uint64_t OvvTextureList::TextureInfo::GetTextureMemorySize(TextureQuality quality) const {
    const std::scoped_lock lock(m_handOver);
    return m_images[quality].textureBytes;
}

bool OvvTextureList::TextureInfo::IsReadyImageBuffer(TextureQuality quality) const {
    const std::int32_t state = m_images[quality].state.load(std::memory_order_acquire);
    return state == BUFFER_LOADED || state == BUFFER_REGISTERED;
}

bool OvvTextureList::TextureInfo::IsRegisteredImageBufferMemorySize(TextureQuality quality) const {
    return m_images[quality].state.load(std::memory_order_acquire) == BUFFER_REGISTERED;
}

void OvvTextureList::TextureInfo::RecordDetailUse() {
    if (!m_list)
        return;
    m_lastUseDrawNumber = m_list->GetTextureDrawNumber();
    m_list->RegisterDetailTextureUsageHistory(m_index);
}

// Not a plain getter: asking for an existing detail texture counts as a use in the current draw
// and enters the list's usage history. 0 means there is no texture.
std::uint32_t OvvTextureList::TextureInfo::GetTextureName(TextureQuality quality) {
    const std::uint32_t name = m_images[quality].texture;
    if (quality == TEXTURE_QUALITY_DETAIL && name != 0)
        RecordDetailUse();
    return name;
}

// Uploads pixels that are in memory. Otherwise it can queue the file and reports that it is not
// loaded, so the caller has to call again in a later frame.
OvvTextureList::TextureInfo::GenerateTextureResult
OvvTextureList::TextureInfo::GenerateTexture(TextureQuality quality, bool requestIfNotLoaded, bool waitWhenQueueFull) {
    if (!m_list) {
        LogError("the texture belongs to no list");
        return GENERATE_TEXTURE_IMPOSSIBLE;
    }
    if (!m_list->IsMainContextCurrent() || !IsExistImage(quality))
        return GENERATE_TEXTURE_IMPOSSIBLE;
    Image& image = m_images[quality];
    // The forced delete also clears the pixels, so the state below is BUFFER_NONE and the image
    // has to be loaded anew.
    if (image.texture != 0) {
        LogError("the texture exists already");
        DeleteTexture(quality, true);
    }
    switch (image.state.load(std::memory_order_acquire)) {
    case BUFFER_FAILED:
        // The failure is used up here and its frame noted: an image that fails in frame 7 can be
        // requested again from frame 8 on.
        image.state = BUFFER_NONE;
        image.failedInFrame = m_list->GetTextureDrawNumber();
        return GENERATE_TEXTURE_IMPOSSIBLE;
    case BUFFER_NONE:
        // Read again in a later frame only: asked for again in this one, by another element with the same texture,
        // it would ask for a repaint in which it fails again, and a still view would be repainted for ever.
        if (image.failedInFrame == m_list->GetTextureDrawNumber())
            return GENERATE_TEXTURE_IMPOSSIBLE;
        if (requestIfNotLoaded)
            m_list->RequestOpenImage(*this, quality, waitWhenQueueFull);
        return GENERATE_TEXTURE_NOT_LOADED;
    default: break;
    }
    {
        // Keeps the loader from replacing the buffer while OpenGL reads it. The block ends before
        // the calls below that take the same lock.
        const std::scoped_lock lock(m_handOver);
        // glTexImage2D reads as many bytes as the sides demand, whatever the vector holds.
        if (image.buffer.size() < BufferBytes(image.width, image.height)) {
            LogError("the image buffer is too small");
            return GENERATE_TEXTURE_IMPOSSIBLE;
        }
        // The alignment is context-wide state, so the caller's value is put back after the upload.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        GLuint name = 0;
        glGenTextures(1, &name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image.buffer.data());
        // Only level 0 is uploaded. The default minifying filter expects mipmaps, and without this
        // the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glBindTexture(GL_TEXTURE_2D, 0);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        // OpenImageFile relies on this store coming before the buffer is cleared below.
        image.texture = name;
    }
    // Detail buffers stay in memory while the manager allows a budget for them, so that a freed texture can be made
    // again without reading the file.
    if (quality == TEXTURE_QUALITY_DETAIL && !m_list->IsTextureCompleteDrawMode() &&
        m_list->IsAllowedUseImageBufferMemory()) {
        // A texture remade from a kept buffer finds it registered already, and its bytes must not
        // be counted twice.
        if (!IsRegisteredImageBufferMemorySize(quality))
            RegisterImageBufferMemorySize(quality);
    } else {
        ClearImageBuffer(quality);
    }
    return GENERATE_TEXTURE_DONE;
}

// Without force it keeps the pixels, so that GenerateTexture can make the texture again without
// the file, and it refuses when the main context is not current, leaving the texture for a later
// try.
bool OvvTextureList::TextureInfo::DeleteTexture(TextureQuality quality, bool force) {
    if (!m_list)
        LogError("the texture belongs to no list");
    Image& image = m_images[quality];
    const bool contextCurrent = !m_list || m_list->IsMainContextCurrent();
    if (image.texture != 0 && !contextCurrent && !force)
        return false;
    // Subtracted before textureBytes can be set to 0 below.
    if (image.texture != 0 && m_list)
        m_list->DecreaseUsageGPUMemorySize(GetTextureMemorySize(quality));
    if (quality == TEXTURE_QUALITY_DETAIL)
        m_lastDeleteDrawNumber = m_list ? m_list->GetTextureDrawNumber() : 0;
    if (force)
        ClearImageBuffer(quality);
    // While pixels remain, the size stays too: a texture remade from them does not pass through
    // Publish, which sets it.
    if (const std::scoped_lock lock(m_handOver); image.state.load(std::memory_order_acquire) == BUFFER_NONE)
        image.textureBytes = 0;
    if (image.texture != 0) {
        // With another context current the name is only forgotten: that context cannot delete it.
        if (contextCurrent) {
            const GLuint name = image.texture.load();
            glDeleteTextures(1, &name);
        }
        image.texture = 0;
    }
    return true;
}

bool OvvTextureList::TextureInfo::ClearImageBuffer(TextureQuality quality) {
    Image& image = m_images[quality];
    const std::scoped_lock lock(m_handOver);
    // The size is read before the swap empties the buffer.
    if (image.state.load(std::memory_order_acquire) == BUFFER_REGISTERED && m_list)
        m_list->DecreaseUsageImageBufferMemorySize(image.buffer.size());
    // Swapping with a temporary gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(image.buffer);
    image.state.store(BUFFER_NONE, std::memory_order_release);
    return true;
}

void OvvTextureList::TextureInfo::RegisterImageBufferMemorySize(TextureQuality quality) {
    Image& image = m_images[quality];
    // Only a loaded detail buffer qualifies, so a second call for the same buffer counts nothing.
    if (quality != TEXTURE_QUALITY_DETAIL || image.state.load(std::memory_order_acquire) != BUFFER_LOADED || !m_list)
        return;
    // Registered before it is counted: counting may free buffers at once, this one among them.
    image.state.store(BUFFER_REGISTERED, std::memory_order_release);
    m_loadedInPrintingMode = m_list->IsTexturePrintingMode();
    RecordDetailUse();
    m_list->IncreaseUsageImageBufferMemorySize(image.buffer.size());
}

// The colour array must hold three floats and stays untouched when the result is false: before the
// simple image was decoded, or when no opaque pixel was found near that edge.
bool OvvTextureList::TextureInfo::GetTextureSampleColor(TextureSampleColorIndex sample, float color[3]) const {
    if (sample < SAMPLE_TOP || sample > SAMPLE_RIGHT || !color)
        return false;
    const std::scoped_lock lock(m_handOver);
    if (!m_samples[sample].present)
        return false;
    std::ranges::copy(m_samples[sample].rgb, color);
    return true;
}

void OvvTextureList::TextureInfo::Publish(TextureQuality quality, int width, int height,
                                          std::vector<std::uint8_t> buffer, ImageBufferState state) {
    Image& image = m_images[quality];
    const std::scoped_lock lock(m_handOver);
    image.width = width;
    image.height = height;
    image.buffer = std::move(buffer);
    // A 256 x 128 image gives 131072 bytes. A failed load leaves the former size alone.
    if (state == BUFFER_LOADED)
        image.textureBytes = image.buffer.size();
    // Stored last, so that a thread which sees the new state without the lock finds the pixels and
    // sizes complete.
    image.state.store(state, std::memory_order_release);
}

} // namespace ovbase
