/*
 * Fetches map tiles on one worker thread, keeps them as PNG files in a cache folder and decodes
 * them into the records that the views share. Requests wait in one queue for each view;
 * ThreadEntry takes the priority view's first, has GetHttpFile store the file and GetImageCache
 * fill the record, and ends once the queues are empty. GeomapLock guards queues, records and
 * worker flags, and methods holding it call others that take it again, so it has to be recursive.
 * Downloads and decoding run outside it. TrimTiles bounds decoded pixels in memory,
 * KeepCacheWithinBudget the files on disk.
 */
#include "online/GeomapState.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Http.h"
#include "platform/Image.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>

namespace ovbase {
namespace {

/// The project's public tile server; a host names another with "ServerUrl" of section "Geomap".
constexpr const char* kDefaultServer = "https://tile.openstreetmap.org/";
constexpr const char* kUserAgent = "WININET Sample Program";
// For this minute after a broken transfer GetHttpFile returns false at once; tiles already on disk
// are still decoded.
constexpr std::uint32_t kBackOffMs = 60000;
constexpr std::size_t kMaxTileBytes = 4u << 20;
/// Web map tiles are 256 pixels square, 512 from servers for high-density screens. A larger picture only costs memory:
/// a 4096-pixel tile takes 64 MiB once decoded.
constexpr int kMaxTileSide = 512;
// 512 by 512 gives 262144 pixels. The limit is on the area alone, so 1024 by 256 would pass it;
// IsTileSized checks the sides.
constexpr std::uint64_t kMaxTilePixels = std::uint64_t{kMaxTileSide} * kMaxTileSide;
/// What is left of the cache budget once the oldest files are gone, so that the folder is not listed at each download.
constexpr std::uint64_t kCacheKeptShare = 4;

/// A success that carries no picture (an empty body, a proxy's page) would stand for the tile for good.
bool IsPngBody(const std::string& body) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    return body.starts_with(kSignature);
}

/// Width and height from the header that begins every PNG file; nothing for too short a body.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PngSize(std::string_view body) {
    constexpr std::size_t kWidthAt = 16, kHeightAt = 20;
    // Both numbers need 24 bytes: 8 of signature, 4 of length, 4 of type at offset 12, then width
    // and height.
    if (body.size() < kHeightAt + 4 || body.substr(12, 4) != "IHDR")
        return std::nullopt;
    // Bytes 00 00 01 00 give 256. Without the cast to unsigned char, a byte from 0x80 up could be
    // sign-extended and overwrite the higher bits.
    const auto bigEndian = [&](std::size_t at) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(body[at + i]);
        return value;
    };
    return std::pair(bigEndian(kWidthAt), bigEndian(kHeightAt));
}

bool IsTileSized(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kMaxTileSide && height <= kMaxTileSide;
}

std::string TileText(int zoom, int x, int y) {
    return fmt::format("{}/{}/{}", zoom, x, y);
}

// Names the tile in both cache folders. ListCache recognises tiles by the same "map_" and ".png",
// so the two have to change together.
std::wstring TileFileName(int zoom, int x, int y) {
    return platform::ToWide(fmt::format("map_{}_{}_{}.png", zoom, x, y));
}

/// The bytes of the files in the cache folder, and the tile files among them oldest first; nothing when it cannot be
/// listed whole.
struct CacheListing {
    std::uint64_t bytes = 0;
    std::vector<platform::FolderEntry> tiles;
};
std::optional<CacheListing> ListCache(const platform::SystemPath& folder) {
    platform::Listing listing = platform::ListWholeFolder(folder);
    // A folder that does not exist yet counts as an empty cache of 0 bytes, not as a failure.
    if (!listing.Whole() && !listing.FolderAbsent()) {
        LogWarning("cannot measure the map cache " + folder.string() + ": " + platform::ErrorText(listing.error));
        return std::nullopt;
    }
    CacheListing cache;
    for (platform::FolderEntry& entry : listing.entries) {
        if (entry.info.kind != platform::FileKind::Regular)
            continue;
        // Other files count towards the size too, though only tile files become candidates for
        // removal. The size is read before the entry is moved away.
        cache.bytes += entry.info.size;
        if (entry.name.starts_with(L"map_") && entry.name.ends_with(L".png"))
            cache.tiles.push_back(std::move(entry));
    }
    std::ranges::sort(cache.tiles, [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
        return std::pair(a.info.modified, a.info.modifiedNanoseconds) <
               std::pair(b.info.modified, b.info.modifiedNanoseconds);
    });
    return cache;
}

} // namespace

namespace geomap {

TileBudgets& Budgets() {
    static TileBudgets budgets;
    return budgets;
}

// Drops decoded records until both budgets are met. The caller holds GeomapLock. Tiles of the last
// search, tiles that a view draws and the one in keep stay, so the budgets can remain exceeded
// when nothing else is left.
void TrimTiles(OvvGeomap::MapData& data, const std::vector<OvvGeomapInfo>& infos,
               const std::vector<OvvGeomapTileAddress>& lastSearch, const OvvGeomapTileAddress& keep) {
    const TileBudgets& budgets = Budgets();
    std::size_t decoded = 0;
    for (const auto& [address, record] : data.tiles)
        decoded += record.image.size();
    if (decoded <= budgets.decodedBytes && data.tiles.size() <= budgets.records)
        return;
    std::set<OvvGeomapTileAddress> kept(lastSearch.begin(), lastSearch.end());
    kept.insert(keep);
    for (const OvvGeomapInfo& info : infos)
        kept.insert(info.GetDrawingTile().begin(), info.GetDrawingTile().end());
    // Goes in the container's order, not by age, and stops as soon as both limits hold. The image
    // size is subtracted before the erase destroys the record.
    for (auto it = data.tiles.begin();
         it != data.tiles.end() && (decoded > budgets.decodedBytes || data.tiles.size() > budgets.records);) {
        if (kept.contains(it->first)) {
            ++it;
            continue;
        }
        decoded -= it->second.image.size();
        it = data.tiles.erase(it);
    }
}

} // namespace geomap

void OvvGeomap::PushTileRequest(int view, int zoom, int x, int y) {
    if (view < 0)
        return;
    const std::lock_guard lock(GeomapLock());
    // Queues grow on demand: view 3 with one queue present makes four. Nothing looks for
    // duplicates, so an address pushed twice is served twice.
    if (static_cast<std::size_t>(view) >= m_state->queues.size())
        m_state->queues.resize(static_cast<std::size_t>(view) + 1);
    m_state->queues[static_cast<std::size_t>(view)].emplace_back(zoom, x, y, view);
}

// Test and removal share one lock, so two callers cannot take the same entry. On false the three
// outputs are left untouched.
bool OvvGeomap::FrontPopTileRequest(int view, int& zoom, int& x, int& y) {
    const std::lock_guard lock(GeomapLock());
    if (view < 0 || static_cast<std::size_t>(view) >= m_state->queues.size())
        return false;
    auto& queue = m_state->queues[static_cast<std::size_t>(view)];
    if (queue.empty())
        return false;
    zoom = queue.front().GetZoom();
    x = queue.front().GetTileX();
    y = queue.front().GetTileY();
    queue.pop_front();
    return true;
}

bool OvvGeomap::IsEmptyTileViewRequest(int view) const {
    const std::lock_guard lock(GeomapLock());
    return view < 0 || static_cast<std::size_t>(view) >= m_state->queues.size() ||
           m_state->queues[static_cast<std::size_t>(view)].empty();
}

int OvvGeomap::GetPriorityViewID() const {
    const std::lock_guard lock(GeomapLock());
    return m_state->priorityView;
}

int OvvGeomap::GetViewSize() const {
    const std::lock_guard lock(GeomapLock());
    return static_cast<int>(m_state->queues.size());
}

// Holds the lock across the loop, so that the answer describes a single moment for the views
// together.
bool OvvGeomap::IsEmptyTileRequest() const {
    const std::lock_guard lock(GeomapLock());
    for (int view = 0; view < GetViewSize(); ++view) {
        if (!IsEmptyTileViewRequest(view))
            return false;
    }
    return true;
}

void OvvGeomap::ClearTileViewRequest(int view) {
    const std::lock_guard lock(GeomapLock());
    if (view >= 0 && static_cast<std::size_t>(view) < m_state->queues.size())
        m_state->queues[static_cast<std::size_t>(view)].clear();
}

// Empties the queues but keeps them, so GetViewSize does not shrink.
void OvvGeomap::ClearTileRequest() {
    const std::lock_guard lock(GeomapLock());
    for (auto& queue : m_state->queues)
        queue.clear();
}

bool OvvGeomap::IsFetchingTiles() const {
    const std::lock_guard lock(GeomapLock());
    return m_state->workerRunning;
}

void OvvGeomap::OnThreadStart() {
    const std::lock_guard lock(GeomapLock());
    // A running worker looks at the queues under this same lock before it ends, so it will find
    // the request pushed before this call.
    if (m_state->workerRunning)
        return;
    // A worker that has decided to end holds no lock any more, so it is joined quickly.
    if (m_state->worker.joinable())
        m_state->worker.join();
    // RequestThreadTerminate leaves the flag set; a new worker would start with its downloads
    // already told to stop.
    m_state->abortDownload = false;
    // Set here and not by the new thread, so that a second call before that thread first runs does
    // not start another.
    m_state->workerRunning = true;
    m_state->worker = std::thread([this] { ThreadEntry(); });
}

void OvvGeomap::OnThreadEnd() {
    // Decided and recorded under the lock that OnThreadStart reads the flag under, so that no request queued
    // meanwhile is left without a worker.
    const std::lock_guard lock(GeomapLock());
    m_state->workerRunning = false;
}

// Stops the worker and waits for it. The worker needs the lock to find the queues empty and to
// end, so joining while holding it would deadlock; the thread is moved out first and joined after
// the block.
void OvvGeomap::RequestThreadTerminate() {
    std::thread worker;
    {
        const std::lock_guard lock(GeomapLock());
        ClearTileRequest();
        // The cleared queues end the loop after the current tile; this flag cuts short the
        // transfer of that tile.
        m_state->abortDownload = true;
        worker = std::move(m_state->worker);
    }
    if (worker.joinable())
        worker.join();
}

void OvvGeomap::ThreadEntry() {
    for (;;) {
        int view = -1, zoom = 0, x = 0, y = 0;
        {
            // One lock spans the emptiness test and the removal, so a request is certain to be
            // found below and view is set when the block ends.
            const std::lock_guard lock(GeomapLock());
            if (IsEmptyTileRequest()) {
                OnThreadEnd();
                return;
            }
            const int priority = GetPriorityViewID();
            if (FrontPopTileRequest(priority, zoom, x, y)) {
                view = priority;
            } else {
                // With priority view 2 empty and three queues, views 0 and 1 are tried in that
                // order.
                for (int i = 0; i < GetViewSize() && view < 0; ++i) {
                    if (i != priority && FrontPopTileRequest(i, zoom, x, y))
                        view = i;
                }
            }
        }
        // The result is not needed: after a failed or paused download the tile may still come from
        // the additional folder or from an earlier file.
        GetHttpFile(zoom, x, y);
        GetImageCache(zoom, x, y);
        WithGeomapInfo(view, [](OvvGeomapInfo& info) { info.AddDrawingCounter(); });
    }
}

bool OvvGeomap::GetHttpFile(int zoom, int x, int y) {
    State& state = *m_state;
    {
        const std::lock_guard lock(GeomapLock());
        if (state.downloadFailed) {
            // A failure at tick 5000 holds downloads back up to tick 64999; at 65000 the
            // difference is no longer below 60000 and the flag is cleared.
            if (platform::Tick() - state.failureTick < kBackOffMs)
                return false;
            state.downloadFailed = false;
        }
    }
    const platform::SystemPath path = platform::SystemPath(state.cacheFolder) / TileFileName(zoom, x, y);
    // A cache hit; on a miss the tile is fetched again and replaces the cached copy whole.
    if (platform::FoundFile(path))
        return true;

    platform::HttpRequest request;
    const std::string base = state.serverUrl.empty() ? std::string(kDefaultServer) : platform::ToUtf8(state.serverUrl);
    // Nothing is put between base and zoom, so a configured server address has to end with a
    // slash. Zoom 3, x 4, y 2 appends "3/4/2.png".
    request.url = fmt::format("{}{}/{}/{}.png", base, zoom, x, y);
    request.userAgent = kUserAgent;
    request.maxBodyBytes = kMaxTileBytes;
    request.abort = &state.abortDownload;
    const platform::HttpResponse response = platform::HttpGet(request);
    if (response.IsSuccess() && IsPngBody(response.body)) {
        // Checked before the file is stored, because a stored file counts as a hit from then on
        // and would keep the tile from being fetched again. A body without a readable header is
        // logged as 0 by 0.
        if (const auto size = PngSize(response.body); !size || !IsTileSized(size->first, size->second)) {
            LogWarning(fmt::format("the tile server sent {} a picture of {} by {} pixels; map tiles are at most {} "
                                   "pixels square",
                                   TileText(zoom, x, y), size ? size->first : 0, size ? size->second : 0,
                                   kMaxTileSide));
            return false;
        }
        if (!platform::ReplaceFile(path, response.body))
            return Fail("cannot store a map tile");
        KeepCacheWithinBudget(response.body.size());
        return true;
    }
    // An answer without a picture concerns this tile alone, so downloads of other tiles are not
    // paused.
    if (response.outcome == platform::HttpResponse::Outcome::Ok) {
        LogWarning(fmt::format("the tile server answered {} without a picture for {}", response.status, request.url));
        return false;
    }
    // A transfer that broke after the server answered stops downloads for a while; an unreachable server does not.
    if (response.status > 0 && response.outcome != platform::HttpResponse::Outcome::Aborted) {
        // An aborted transfer is left out above, since the stop was asked for here and tells
        // nothing about the server.
        const std::lock_guard lock(GeomapLock());
        state.downloadFailed = true;
        state.failureTick = platform::Tick();
    }
    LogWarning("a map tile cannot be downloaded: " + response.error);
    return false;
}

// Reads the tile from the additional folder first, then from the cache folder, and hands the
// pixels to the tile's record. False means that neither held a usable picture.
bool OvvGeomap::GetImageCache(int zoom, int x, int y) {
    const State& state = *m_state;
    const std::wstring name = TileFileName(zoom, x, y);
    std::optional<platform::RgbaImage> image;
    if (!state.additionalCacheFolder.empty())
        image = platform::ReadPng(platform::SystemPath(state.additionalCacheFolder) / name, kMaxTilePixels);
    const platform::SystemPath cached = platform::SystemPath(state.cacheFolder) / name;
    // A picture of the wrong size in the additional folder is treated like a missing one and gives
    // way to the cached file.
    if (!image || !IsTileSized(image->width, image->height))
        image = platform::ReadPng(cached, kMaxTilePixels);
    if (!image || !IsTileSized(image->width, image->height)) {
        // Only picks the message: a tile that never arrived has said why already.
        if (platform::FoundFile(cached))
            LogWarning(fmt::format("the map tile {} is no picture of at most {} pixels square", TileText(zoom, x, y),
                                   kMaxTileSide));
        return false;
    }
    // Bytes 3, 7, 11 and so on are the alpha values; setting them makes the tile opaque whatever
    // the file says.
    for (std::size_t i = 3; i < image->pixels.size(); i += 4)
        image->pixels[i] = 255;
    // Taken only now, so that searches and drawing do not wait for reading and decoding.
    const std::lock_guard lock(GeomapLock());
    const OvvGeomapTileAddress address(zoom, x, y);
    const auto found = m_state->mapData.tiles.find(address);
    // The record may have been trimmed while the tile was on its way. The pixels are then dropped,
    // and the file stays for a later request.
    if (found != m_state->mapData.tiles.end()) {
        found->second.width = image->width;
        found->second.height = image->height;
        found->second.image = std::move(image->pixels);
        // The new pixels may have passed the budget. The address goes along so that the tile just
        // filled is not the one removed.
        geomap::TrimTiles(m_state->mapData, m_state->infos, m_state->lastSearch, address);
    }
    return true;
}

void OvvGeomap::KeepCacheWithinBudget(std::uint64_t storedBytes) {
    State& state = *m_state;
    const std::uint64_t budget = geomap::Budgets().cacheBytes;
    // An empty cacheBytes means not measured yet. Once measured, stored sizes are only added up,
    // and the folder is listed again when the sum passes the budget.
    if (state.cacheBytes) {
        *state.cacheBytes += storedBytes;
        if (*state.cacheBytes <= budget)
            return;
    }
    std::optional<CacheListing> cache = ListCache(state.cacheFolder);
    if (!cache)
        return;
    // The listing already includes the file just stored, so storedBytes is not added here.
    state.cacheBytes = cache->bytes;
    if (cache->bytes <= budget)
        return;
    // The tiles written longest ago go first; one that cannot be removed still counts.
    for (const platform::FolderEntry& tile : cache->tiles) {
        // Stops at three quarters: with a budget of 400 bytes, removal goes on until 300 or fewer
        // are left.
        if (*state.cacheBytes <= budget - budget / kCacheKeptShare)
            break;
        // The minimum keeps the unsigned total from wrapping below zero.
        if (platform::RemoveFile(platform::SystemPath(state.cacheFolder) / tile.name))
            *state.cacheBytes -= std::min(*state.cacheBytes, tile.info.size);
    }
    if (*state.cacheBytes > budget)
        LogWarning("the map cache " + platform::ToUtf8(state.cacheFolder) + " holds more than its budget of " +
                   std::to_string(budget) + " bytes, and its tiles cannot be removed");
}

bool OvvGeomap::ClearGeomapCacheFile() {
    if (m_state->cacheFolder.empty())
        m_state->cacheFolder = GetGeomapImageFolder();
    // Without a known folder nothing is removed; an empty path must not reach RemoveTree.
    if (m_state->cacheFolder.empty())
        return false;
    ClearMapInfo();
    // The old total no longer holds, so the next stored tile measures the folder anew.
    m_state->cacheBytes.reset();
    return platform::RemoveTree(m_state->cacheFolder);
}

// Sums the regular files including those in subfolders, which ListCache leaves out. The walk is a
// std::function because it has to call itself.
bool OvvGeomap::GetGeomapCacheDirectorySize(std::uint64_t& bytes) {
    bytes = 0;
    if (m_state->cacheFolder.empty())
        m_state->cacheFolder = GetGeomapImageFolder();
    if (m_state->cacheFolder.empty())
        return false;
    // A folder that cannot be listed whole would give too small a size, so there is none then; one that is not there
    // (never made, or removed meanwhile) holds 0 bytes.
    std::function<bool(const platform::SystemPath&)> add = [&](const platform::SystemPath& folder) {
        const platform::Listing listing = platform::ListWholeFolder(folder);
        if (!listing.Whole() && !listing.FolderAbsent()) {
            LogWarning("cannot measure the map cache " + folder.string() + ": " + platform::ErrorText(listing.error));
            return false;
        }
        for (const platform::FolderEntry& entry : listing.entries) {
            if (entry.info.kind == platform::FileKind::Regular)
                bytes += entry.info.size;
            else if (entry.info.kind == platform::FileKind::Folder && !add(folder / entry.name))
                return false;
        }
        return true;
    };
    if (add(m_state->cacheFolder))
        return true;
    // Drops the partial sum, so that false comes with 0 bytes.
    bytes = 0;
    return false;
}

} // namespace ovbase
