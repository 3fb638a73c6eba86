#pragma once

#include "ovbase/foundation/Export.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ovbase {

class OvvTextureManager;

/// One texture folder of a project: the PNG images in its "Simple" and "Detail" sub-folders, its index file
/// "TextureMap.dat", and the OpenGL textures made from them.
///
/// Everything but the loader runs on the drawing thread that owns the main rendering context. The loader decodes
/// images on its own thread and hands each buffer over with its state; the two request queues have that thread as
/// their only consumer and the drawing thread as their only producer.
class OVBASE_API OvvTextureList {
public:
    enum TextureQuality : int { TEXTURE_QUALITY_SIMPLE = 0, TEXTURE_QUALITY_DETAIL = 1 };
    /// Edges of the simple image, as the buffer holds it (its first row is the image's top row).
    enum TextureSampleColorIndex : int { SAMPLE_TOP = 0, SAMPLE_BOTTOM = 1, SAMPLE_LEFT = 2, SAMPLE_RIGHT = 3 };

    class TextureInfo;
    class OpenImageRequestRingQueue;
    class TextureImageMappingFileReader;

    /// Makes the two sub-folders when they are missing. Works without a manager, with its defaults.
    OvvTextureList(OvvTextureManager* manager, std::int64_t listID, const std::wstring& folderPath);
    OvvTextureList(const OvvTextureList&) = delete;
    OvvTextureList& operator=(const OvvTextureList&) = delete;
    virtual ~OvvTextureList();

    const std::wstring& GetTextureFolderPath() const { return m_folderPath; }
    std::int64_t GetListID() const { return m_listID; }
    std::uint64_t GetNextTextureID() const { return m_entries.size(); }
    bool IsLoadedTextureImage() const { return m_texturesLoaded; }

    /// Copies (or with `move` moves) the images into the sub-folders under a new name. Either path may be empty.
    /// False when neither image exists or a transfer fails.
    bool RegisterTextureImageFile(const std::wstring& simplePath, const std::wstring& detailPath, bool move,
                                  std::uint64_t& index);
    /// Forgets the entries from `index` on, with the image files they brought into the folder: how an import that
    /// fails part of the way takes back what it had registered. Only for entries no drawing has used yet.
    void UnregisterTextureImagesFrom(std::uint64_t index);
    /// Empty when the entry has no such image or its file is gone.
    std::wstring GetTextureImagePath(std::uint64_t index, TextureQuality quality) const;
    /// The texture of that quality, or the simple one while the detail one is not loaded; 0 when neither is.
    std::uint32_t GetGLTextureName(std::uint64_t index, TextureQuality quality);
    /// Red, green and blue in 0 to 1 of one edge of the simple image, once the loader has read it.
    bool GetTextureSampleColor(std::uint64_t index, TextureSampleColorIndex sample, float color[3]) const;
    std::uint32_t GetLastUseDetailTextureDrawNumber(std::uint64_t index) const;

    /// Queues an image for the loader without waiting for it.
    void RequestPreLoadImage(std::uint64_t index, TextureQuality quality);
    /// Drops the older queued requests at the loader's next pass.
    void ClearOpenRequest();
    void BeginOpenImageThread();
    /// Waits for the loader to end and empties both queues.
    void QuitOpenImageThread();
    bool IsRunningOpenImageThread() const { return m_loader.joinable(); }

    bool FreeAllTexture();
    /// Deletes the detail textures last used before draw number `drawNumber`; numbers may wrap.
    void FreeUnusedDetailTexture(std::uint32_t drawNumber);
    /// Whether a detail texture on the GPU was last used before draw number `drawNumber`, so that a later free may
    /// take it.
    bool HasDetailTextureUnusedSince(std::uint32_t drawNumber) const;
    void FreeLastLoadDetailTexture();
    void LoadAllSimpleTexture();
    void LoadAllDetailTexture();

    void RegisterAllTextureImageBufferMemorySize();
    bool FreeImageBufferMemory(std::uint64_t index, TextureQuality quality);
    void FreeAllImageBufferMemory();
    void FreeImageBufferMemoryLoadInPrintingMode();
    void RemoveAllTextureLoadedImageInPrintingModeFlag();

    /// The index file. Reading checks every count against the file's size; a failed save leaves the old file.
    static bool ReadTextureImageMappingFile(const std::wstring& path, TextureImageMappingFileReader& reader);
    bool LoadTextureImageMappingFile(const std::wstring& path);
    bool SaveTextureImageMappingFile(const std::wstring& path, const std::set<std::uint64_t>& indices) const;

    /// What the manager says, or the defaults without one.
    bool IsAllowedUseImageBufferMemory() const;
    std::uint32_t GetTextureDrawNumber() const;
    bool IsTexturePrintingMode() const;
    bool IsTextureCompleteDrawMode() const;
    bool IsSupportNonPow2Texture() const;
    int GetSupportMaxTextureSize() const;
    void IncreaseUsageGPUMemorySize(std::uint64_t bytes);
    void DecreaseUsageGPUMemorySize(std::uint64_t bytes);
    void IncreaseUsageImageBufferMemorySize(std::uint64_t bytes);
    void DecreaseUsageImageBufferMemorySize(std::uint64_t bytes);
    void RegisterDetailTextureUsageHistory(std::uint64_t index);

private:
    friend class TextureInfo;
    /// The manager reads index files into new lists with the list's loader.
    friend class OvvTextureManager;
    class LC_MappingFileLoader;

    /// The loader thread's procedure: 10 when started without a list, else 0 once the list tells it to quit.
    static unsigned OpenImageThreadFunc(OvvTextureList* list);

    TextureInfo* FindEntry(std::uint64_t index) const;
    void RequestOpenImage(TextureInfo& entry, TextureQuality quality, bool wait);
    bool IsMainContextCurrent() const;
    void WakeLoader();
    void FreeDetailTextures(bool onlyLast, std::uint32_t drawNumber);
    bool FreeAllTextureImpl(bool force);
    void ClearList();

    OvvTextureManager* m_manager;
    std::int64_t m_listID;
    std::wstring m_folderPath;
    std::vector<std::unique_ptr<TextureInfo>> m_entries;
    bool m_simpleTexturesPending = false;
    bool m_texturesLoaded = false;
    std::list<TextureInfo*> m_loadedDetailTextures;
    std::unique_ptr<OpenImageRequestRingQueue> m_simpleRequests;
    std::unique_ptr<OpenImageRequestRingQueue> m_detailRequests;
    std::atomic<bool> m_quitLoader = false;
    /// Counts requests and the quit order, so that an idle loader can sleep until one comes.
    std::atomic<std::uint32_t> m_loaderWork = 0;
    std::thread m_loader;
};

} // namespace ovbase
