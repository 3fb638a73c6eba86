/*
 * Keeps the textures of one folder: image files in a simple and a detail subfolder, and the OpenGL
 * textures made from them on demand. RegisterTextureImageFile brings files in and gives them an
 * index, and GetGLTextureName later turns the index into a texture, falling back from detail to
 * simple. Entries own their state, while the list of loaded detail textures only points to them in
 * loading order and serves the freeing methods. Limits, modes, memory counts and the main OpenGL
 * context come from the manager. ClearList must stop the loader before the entries go.
 */
#include "ovbase/draw/elements/OvvTextureList.h"

#include "draw/elements/TextureFolder.h"
#include "ovbase/draw/elements/OvvTextureListRequestQueue.h"
#include "ovbase/draw/elements/OvvTextureListTextureInfo.h"
#include "ovbase/draw/elements/OvvTextureManager.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/GlContext.h"
#include "platform/Text.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

namespace ovbase {
namespace {

using enum OvvTextureList::TextureQuality;
using Result = OvvTextureList::TextureInfo::GenerateTextureResult;

constexpr std::uint64_t kQueueSlots = 16384;
constexpr std::int64_t kKeptSimpleRequests = 10;
constexpr std::int64_t kKeptDetailRequests = 1;
/// How many names "<index>_<n>.png" are tried when "<index>.png" is taken.
constexpr int kMaxNameSuffix = 9999;
/// Without a manager the list assumes what every OpenGL implementation offers.
constexpr int kDefaultMaxTextureSize = 2048;
// The wait between two looks at an image that the loader thread is still reading, used only when
// drawing must be complete.
constexpr auto kLoaderPause = std::chrono::milliseconds(1);

/// Moves, or copies when moving fails or is not wanted; only to a name that the system says is free, since a file
/// that could not be looked at may be another texture's image.
bool TransferImage(const std::wstring& source, const std::wstring& target, bool move) {
    const platform::LookUp look = platform::Look(target, platform::Links::Refuse);
    if (look.Unknown())
        LogWarning("cannot look at " + platform::ToUtf8(target) + ": " + platform::ErrorText(look.error));
    if (!look.Absent())
        return false;
    // A rename can fail, for instance between two volumes; the copy below then takes over and the
    // source file stays where it is.
    if (move && platform::Rename(source, target))
        return true;
    platform::ReplaceOptions options;
    options.keepExisting = true;
    return platform::CopyFile(source, target, options);
}

/// Whether an image was given and is a file; empty, with a WARNING, when a given one cannot be looked at.
std::optional<bool> IsGivenImage(const std::wstring& path) {
    // A path that was not given is an ordinary false, distinct from the empty result for a path
    // that could not be examined.
    if (path.empty())
        return false;
    const platform::LookUp look = platform::Look(path);
    if (look.Unknown()) {
        LogWarning("cannot look at the texture image " + platform::ToUtf8(path) + ": " +
                   platform::ErrorText(look.error));
        return std::nullopt;
    }
    // A folder or another special file under this path counts as no image.
    return look.There() && look.info.kind == platform::FileKind::Regular;
}

} // namespace

OvvTextureList::OvvTextureList(OvvTextureManager* manager, std::int64_t listID, const std::wstring& folderPath)
    : m_manager(manager),
      m_listID(listID),
      m_folderPath(folderPath),
      m_simpleRequests(std::make_unique<OpenImageRequestRingQueue>(kKeptSimpleRequests, kQueueSlots)),
      m_detailRequests(std::make_unique<OpenImageRequestRingQueue>(kKeptDetailRequests, kQueueSlots)) {
    // A folder that cannot be made is only logged, and construction goes on.
    for (const TextureQuality quality : {TEXTURE_QUALITY_SIMPLE, TEXTURE_QUALITY_DETAIL}) {
        if (!platform::MakeFolders(TextureSubFolder(m_folderPath, quality)))
            LogError("the texture folder cannot be made");
    }
}

OvvTextureList::~OvvTextureList() {
    ClearList();
}

// Treats an index past the end and an empty slot alike: both are logged and give null. Loops over
// all entries therefore test the slot themselves first, which keeps empty slots out of the log.
OvvTextureList::TextureInfo* OvvTextureList::FindEntry(std::uint64_t index) const {
    if (index < m_entries.size() && m_entries[index])
        return m_entries[index].get();
    LogError("no texture has this index");
    return nullptr;
}

// Checks both images, finds a free name, brings the files in and only then adds the entry. On
// failure the index is not written and no entry is added. One of the two images is enough.
bool OvvTextureList::RegisterTextureImageFile(const std::wstring& simplePath, const std::wstring& detailPath, bool move,
                                              std::uint64_t& index) {
    // Taking one image alone while the other could not be looked at would report both taken.
    const std::optional<bool> givenSimple = IsGivenImage(simplePath);
    const std::optional<bool> givenDetail = IsGivenImage(detailPath);
    if (!givenSimple || !givenDetail)
        return Fail("a texture image cannot be looked at");
    const bool hasSimple = *givenSimple;
    const bool hasDetail = *givenDetail;
    if (!hasSimple && !hasDetail)
        return Fail("neither texture image exists");

    // The new index is the position that push_back will fill, and empty slots count too, so an
    // entry's index equals its place in the list.
    const std::uint64_t newIndex = m_entries.size();
    const std::wstring simpleFolder = TextureSubFolder(m_folderPath, TEXTURE_QUALITY_SIMPLE);
    const std::wstring detailFolder = TextureSubFolder(m_folderPath, TEXTURE_QUALITY_DETAIL);
    const std::wstring simplePrefix = simpleFolder + L"/";
    const std::wstring detailPrefix = detailFolder + L"/";
    std::wstring name;
    // For index 7 the names tried are 7.png, 7_1.png and so on up to 7_9999.png. A name must be
    // free in both subfolders, even for a single image, because an entry stores one file name for
    // both qualities.
    for (int suffix = 0; suffix <= kMaxNameSuffix && name.empty(); ++suffix) {
        std::wstring candidate = std::to_wstring(newIndex);
        if (suffix)
            candidate += L"_" + std::to_wstring(suffix);
        candidate += L".png";
        // Skips names that are taken; TransferImage looks exactly and never replaces a file it could not look at.
        if (!platform::FoundThere(simplePrefix + candidate) && !platform::FoundThere(detailPrefix + candidate))
            name = std::move(candidate);
    }
    if (name.empty())
        return Fail("every name for the texture image is taken");
    if (hasSimple && !TransferImage(simplePath, simpleFolder + L"/" + name, move))
        return Fail("the simple image cannot be copied");
    if (hasDetail && !TransferImage(detailPath, detailFolder + L"/" + name, move)) {
        // The simple image goes back, so that a refused pair leaves neither the folder nor the caller changed.
        if (hasSimple) {
            const std::wstring taken = simpleFolder + L"/" + name;
            if (!move || !platform::Rename(taken, simplePath))
                platform::RemoveFile(taken);
        }
        return Fail("the detail image cannot be copied");
    }

    m_entries.push_back(std::make_unique<TextureInfo>(this, newIndex, name, hasSimple, hasDetail));
    // A new simple image makes the next LoadAllSimpleTexture walk the list again; a detail image
    // alone does not.
    m_simpleTexturesPending |= hasSimple;
    index = newIndex;
    return true;
}

// Removes entries from the end until the given index is gone, together with their image files, so
// the remaining indexes do not shift. With five entries and index 3, entries 4 and 3 go; an index
// at or past the end removes nothing.
void OvvTextureList::UnregisterTextureImagesFrom(std::uint64_t index) {
    while (m_entries.size() > index) {
        // An index file may leave slots empty.
        if (const TextureInfo* entry = m_entries.back().get()) {
            for (const TextureQuality quality : {TEXTURE_QUALITY_SIMPLE, TEXTURE_QUALITY_DETAIL}) {
                if (entry->IsExistImage(quality))
                    platform::RemoveFile(TextureSubFolder(m_folderPath, quality) + L"/" +
                                         entry->GetTextureImageFileName());
            }
        }
        m_entries.pop_back();
    }
}

// The result is empty for an unknown index, for a quality the entry does not have and for a file
// that is no longer found.
std::wstring OvvTextureList::GetTextureImagePath(std::uint64_t index, TextureQuality quality) const {
    const TextureInfo* entry = FindEntry(index);
    if (!entry || !entry->IsExistImage(quality))
        return {};
    std::wstring path = TextureSubFolder(m_folderPath, quality) + L"/" + entry->GetTextureImageFileName();
    // Picks what is loaded and drawn; an empty path fails an export, it removes nothing.
    return platform::FoundFile(path) ? path : std::wstring();
}

bool OvvTextureList::GetTextureSampleColor(std::uint64_t index, TextureSampleColorIndex sample, float color[3]) const {
    const TextureInfo* entry = FindEntry(index);
    return entry && entry->GetTextureSampleColor(sample, color);
}

std::uint32_t OvvTextureList::GetLastUseDetailTextureDrawNumber(std::uint64_t index) const {
    const TextureInfo* entry = FindEntry(index);
    return entry ? entry->GetLastUseDetailTextureDrawNumber() : 0;
}

// Returns an existing texture or tries to make one, and gives 0 when neither works. In the normal
// modes it does not wait for an image: the caller gets the simple texture or 0 for now and asks
// again in a later frame.
std::uint32_t OvvTextureList::GetGLTextureName(std::uint64_t index, TextureQuality quality) {
    // Without a manager no texture is made, since the context, the limits and the current view all
    // come from it.
    TextureInfo* entry = m_manager ? FindEntry(index) : nullptr;
    if (!entry) {
        LogError("the texture list has no manager or no such texture");
        return 0;
    }
    // A detail texture that is not there yet falls back to the simple one; a simple one is tried once.
    const TextureQuality order[] = {quality, TEXTURE_QUALITY_SIMPLE};
    // For the simple quality both places of the array are equal, so one attempt suffices.
    const int attempts = quality == TEXTURE_QUALITY_DETAIL ? 2 : 1;
    TextureQuality tried = quality;
    for (int i = 0; i < attempts; ++i) {
        const TextureQuality attempt = order[i];
        tried = attempt;
        // Asking counts a detail use already, so a texture found here is returned without asking again.
        if (const std::uint32_t name = entry->GetTextureName(attempt); name != 0)
            return name;
        if (!entry->IsExistImage(attempt))
            continue;
        if (attempt == TEXTURE_QUALITY_DETAIL) {
            // The manager decides whether another detail texture may be loaded, given the view and
            // when this one was last deleted. One answer asks for the most recently loaded detail
            // texture to be freed first; a refusal moves on to the simple texture.
            const auto judged = m_manager->JudgeEnableRequestLoadDetailTexture(
                m_manager->GetCurrentViewID(), entry->GetLastDeleteDetailTextureDrawNumber());
            if (judged == OvvTextureManager::LOAD_DETAIL_ENABLED_AFTER_FREEING_LAST)
                FreeLastLoadDetailTexture();
            else if (judged != OvvTextureManager::LOAD_DETAIL_ENABLED)
                continue;
        }
        Result result = Result::GENERATE_TEXTURE_NOT_LOADED;
        // Printing and complete drawing cannot leave a texture for a later frame, so this loop
        // stays until the image is loaded or has failed.
        if (IsTexturePrintingMode() || IsTextureCompleteDrawMode()) {
            // The image is requested in the first round only; later rounds just look whether it
            // has arrived, which avoids queueing the same request again and again.
            for (bool request = true; result == Result::GENERATE_TEXTURE_NOT_LOADED; request = false) {
                result = entry->GenerateTexture(attempt, request, true);
                if (result != Result::GENERATE_TEXTURE_NOT_LOADED)
                    break;
                // Without a loader nobody else would read the image.
                if (IsRunningOpenImageThread())
                    std::this_thread::sleep_for(kLoaderPause);
                else
                    entry->OpenImageFile(attempt);
            }
        } else {
            // Requests the image and goes on at once. If it is not loaded yet, the current view is
            // marked as waiting for it; a negative view number means that there is no view to
            // mark.
            result = entry->GenerateTexture(attempt, true, false);
            if (result == Result::GENERATE_TEXTURE_NOT_LOADED && m_manager->GetCurrentViewID() >= 0)
                m_manager->SetRequestingLoadTextureImage(m_manager->GetCurrentViewID(), true);
        }
        // An image that is not ready or failed leads to the next attempt, which for detail is the
        // simple texture.
        if (result != Result::GENERATE_TEXTURE_DONE)
            continue;
        // Appending keeps the loading order, on which FreeLastLoadDetailTexture depends.
        if (attempt == TEXTURE_QUALITY_DETAIL)
            m_loadedDetailTextures.push_back(entry);
        // Counted here, once for each texture made; the early return for an existing texture does
        // not pass this line.
        IncreaseUsageGPUMemorySize(entry->GetTextureMemorySize(attempt));
        m_texturesLoaded = true;
        break;
    }
    // Asks for the quality that was tried last: the texture just made, or the one that failed.
    return entry->GetTextureName(tried);
}

// Fails when the main context is not current, because texture names are valid only in the context
// that holds them, or one sharing with it.
bool OvvTextureList::FreeAllTexture() {
    return FreeAllTextureImpl(false);
}

// The image buffers are freed in any case, even when the textures must stay and the result is
// false. Force skips the context check, for teardown, where waiting for the right context is not
// possible.
bool OvvTextureList::FreeAllTextureImpl(bool force) {
    FreeAllImageBufferMemory();
    if (m_entries.empty())
        return true;
    if (!force && !IsMainContextCurrent())
        return false;
    for (const auto& entry : m_entries) {
        if (entry) {
            entry->DeleteTexture(TEXTURE_QUALITY_SIMPLE, force);
            entry->DeleteTexture(TEXTURE_QUALITY_DETAIL, force);
        }
    }
    m_loadedDetailTextures.clear();
    // The simple textures are gone but their images remain, so the next LoadAllSimpleTexture must
    // make them again.
    m_simpleTexturesPending = true;
    m_texturesLoaded = false;
    return true;
}

// Frees either the most recently loaded detail texture, ignoring the draw number, or those last
// used before the given draw number.
void OvvTextureList::FreeDetailTextures(bool onlyLast, std::uint32_t drawNumber) {
    auto from = m_loadedDetailTextures.begin();
    // The test for an empty list is needed because stepping back from its end would be undefined.
    if (onlyLast)
        from = m_loadedDetailTextures.empty() ? m_loadedDetailTextures.end() : std::prev(m_loadedDetailTextures.end());
    for (auto it = from; it != m_loadedDetailTextures.end();) {
        TextureInfo* entry = *it;
        // The signed difference keeps the order right when the counter wraps. A last use of
        // 0xFFFFFFFE against draw number 2 gives -4 and counts as older, though it is the larger
        // number. A texture used in exactly that draw gives 0 and is kept. This holds while the
        // two are less than 2 to the power 31 apart.
        const bool unused =
            onlyLast || static_cast<std::int32_t>(entry->GetLastUseDetailTextureDrawNumber() - drawNumber) < 0;
        // A texture that could not be deleted stays in the list, so a later call can try it again.
        if (unused && entry->DeleteTexture(TEXTURE_QUALITY_DETAIL, false))
            it = m_loadedDetailTextures.erase(it);
        else
            ++it;
    }
}

void OvvTextureList::FreeUnusedDetailTexture(std::uint32_t drawNumber) {
    FreeDetailTextures(false, drawNumber);
}

// Applies the same wrap-proof test as FreeDetailTextures but changes nothing, so it tells in
// advance whether freeing would find a candidate.
bool OvvTextureList::HasDetailTextureUnusedSince(std::uint32_t drawNumber) const {
    return std::ranges::any_of(m_loadedDetailTextures, [drawNumber](const TextureInfo* entry) {
        return static_cast<std::int32_t>(entry->GetLastUseDetailTextureDrawNumber() - drawNumber) < 0;
    });
}

void OvvTextureList::FreeLastLoadDetailTexture() {
    FreeDetailTextures(true, 0);
}

void OvvTextureList::LoadAllSimpleTexture() {
    // Reads and clears the flag in one step, so repeated calls cost nothing until an image is
    // registered or all textures are freed.
    if (!std::exchange(m_simpleTexturesPending, false))
        return;
    for (std::uint64_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i])
            GetGLTextureName(i, TEXTURE_QUALITY_SIMPLE);
    }
}

// Has no such flag and walks all entries on each call; where a detail texture is not available,
// GetGLTextureName may make the simple one.
void OvvTextureList::LoadAllDetailTexture() {
    for (std::uint64_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i])
            GetGLTextureName(i, TEXTURE_QUALITY_DETAIL);
    }
}

void OvvTextureList::RegisterAllTextureImageBufferMemorySize() {
    for (const auto& entry : m_entries) {
        if (entry)
            entry->RegisterImageBufferMemorySize(TEXTURE_QUALITY_DETAIL);
    }
}

// False can also mean that the index is unknown.
bool OvvTextureList::FreeImageBufferMemory(std::uint64_t index, TextureQuality quality) {
    TextureInfo* entry = FindEntry(index);
    return entry && entry->ClearImageBuffer(quality);
}

void OvvTextureList::FreeAllImageBufferMemory() {
    for (const auto& entry : m_entries) {
        if (entry) {
            entry->ClearImageBuffer(TEXTURE_QUALITY_SIMPLE);
            entry->ClearImageBuffer(TEXTURE_QUALITY_DETAIL);
        }
    }
}

// Drops only the detail buffers of entries marked as loaded while printing; simple buffers are
// left alone.
void OvvTextureList::FreeImageBufferMemoryLoadInPrintingMode() {
    for (const auto& entry : m_entries) {
        if (entry && entry->IsLoadedImageInPrintingMode())
            entry->ClearImageBuffer(TEXTURE_QUALITY_DETAIL);
    }
}

void OvvTextureList::RemoveAllTextureLoadedImageInPrintingModeFlag() {
    for (const auto& entry : m_entries) {
        if (entry)
            entry->RemoveLoadedImageInPrintingModeFlag();
    }
}

// The order matters: the loader stops first so that it cannot work on entries being destroyed,
// then the textures are freed by force, and the plain pointers are dropped before the entries they
// point to.
void OvvTextureList::ClearList() {
    QuitOpenImageThread();
    FreeAllTextureImpl(true);
    m_loadedDetailTextures.clear();
    m_entries.clear();
}

// The manager's side, or the defaults without one.

bool OvvTextureList::IsAllowedUseImageBufferMemory() const {
    return m_manager && m_manager->IsAllowedUseImageBufferMemory();
}

std::uint32_t OvvTextureList::GetTextureDrawNumber() const {
    return m_manager ? m_manager->GetTextureDrawNumber() : 0;
}

bool OvvTextureList::IsTexturePrintingMode() const {
    return m_manager && m_manager->IsTexturePrintingMode();
}

bool OvvTextureList::IsTextureCompleteDrawMode() const {
    return m_manager && m_manager->IsTextureCompleteDrawMode();
}

bool OvvTextureList::IsSupportNonPow2Texture() const {
    return m_manager && m_manager->IsSupportNonPow2Texture();
}

// Unlike the other defaults, this one is not zero or false, so sizes can still be limited without
// a manager.
int OvvTextureList::GetSupportMaxTextureSize() const {
    return m_manager ? m_manager->GetSupportMaxTextureSize() : kDefaultMaxTextureSize;
}

// With no context current, the main context stays unset and the result is false, so a later call
// can still choose it.
bool OvvTextureList::IsMainContextCurrent() const {
    if (!m_manager)
        return false;
    const platform::GlContextHandle current = platform::CurrentGlContext();
    // The first texture made anywhere decides which context holds them all.
    if (!m_manager->GetMainRC())
        m_manager->SetMainRC(current);
    return current && current == m_manager->GetMainRC();
}

// Without a manager, memory use is simply not counted, here and in the three methods below.
void OvvTextureList::IncreaseUsageGPUMemorySize(std::uint64_t bytes) {
    if (m_manager)
        m_manager->IncreaseUsageGPUMemorySize(bytes);
}

void OvvTextureList::DecreaseUsageGPUMemorySize(std::uint64_t bytes) {
    if (m_manager)
        m_manager->DecreaseUsageGPUMemorySize(bytes);
}

void OvvTextureList::IncreaseUsageImageBufferMemorySize(std::uint64_t bytes) {
    if (m_manager)
        m_manager->IncreaseUsageImageBufferMemorySize(bytes);
}

void OvvTextureList::DecreaseUsageImageBufferMemorySize(std::uint64_t bytes) {
    if (m_manager)
        m_manager->DecreaseUsageImageBufferMemorySize(bytes);
}

// The list's own number goes along because an index is unique only within one list.
void OvvTextureList::RegisterDetailTextureUsageHistory(std::uint64_t index) {
    if (m_manager)
        m_manager->RegisterDetailTextureUsageHistory(m_listID, index);
}

} // namespace ovbase
