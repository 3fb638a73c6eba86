#include "online/GeomapState.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Http.h"
#include "platform/Image.h"
#include "platform/Text.h"

#include <fmt/format.h>

#include <system_error>

namespace ovbase {
namespace {

/// The project's public tile server; a host names another with "ServerUrl" of section "Geomap".
constexpr const char* kDefaultServer = "https://tile.openstreetmap.org/";
constexpr const char* kUserAgent = "WININET Sample Program";
constexpr std::uint32_t kBackOffMs = 60000;
constexpr std::size_t kMaxTileBytes = 4u << 20;
constexpr std::uint64_t kMaxTilePixels = 4096u * 4096u;

/// A success that carries no picture (an empty body, a proxy's page) would stand for the tile for good.
bool IsPngBody(const std::string& body) {
    constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    return body.starts_with(kSignature);
}

std::wstring TileFileName(int zoom, int x, int y) {
    return platform::ToWide(fmt::format("map_{}_{}_{}.png", zoom, x, y));
}

} // namespace

void OvvGeomap::PushTileRequest(int view, int zoom, int x, int y) {
    if (view < 0)
        return;
    const std::lock_guard lock(GeomapLock());
    if (static_cast<std::size_t>(view) >= m_state->queues.size())
        m_state->queues.resize(static_cast<std::size_t>(view) + 1);
    m_state->queues[static_cast<std::size_t>(view)].emplace_back(zoom, x, y, view);
}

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
    if (m_state->workerRunning)
        return;
    // A worker that has decided to end holds no lock any more, so it is joined quickly.
    if (m_state->worker.joinable())
        m_state->worker.join();
    m_state->abortDownload = false;
    m_state->workerRunning = true;
    try {
        m_state->worker = std::thread([this] { ThreadEntry(); });
    } catch (const std::system_error&) {
        // The requests wait; the next search that queues one tries the worker again.
        m_state->workerRunning = false;
        LogError("the map tile fetcher cannot start");
    }
}

void OvvGeomap::OnThreadEnd() {
    // Decided and recorded under the lock that OnThreadStart reads the flag under, so that no request queued
    // meanwhile is left without a worker.
    const std::lock_guard lock(GeomapLock());
    m_state->workerRunning = false;
}

void OvvGeomap::RequestThreadTerminate() {
    std::thread worker;
    {
        const std::lock_guard lock(GeomapLock());
        ClearTileRequest();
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
            const std::lock_guard lock(GeomapLock());
            if (IsEmptyTileRequest()) {
                OnThreadEnd();
                return;
            }
            const int priority = GetPriorityViewID();
            if (FrontPopTileRequest(priority, zoom, x, y)) {
                view = priority;
            } else {
                for (int i = 0; i < GetViewSize() && view < 0; ++i) {
                    if (i != priority && FrontPopTileRequest(i, zoom, x, y))
                        view = i;
                }
            }
        }
        GetHttpFile(zoom, x, y);
        GetImageCache(zoom, x, y);
        // The view's record, unless the manager was reset while the tile came: this thread grows no record.
        const std::lock_guard lock(GeomapLock());
        if (static_cast<std::size_t>(view) < m_state->infos.size())
            m_state->infos[static_cast<std::size_t>(view)].AddDrawingCounter();
    }
}

bool OvvGeomap::GetHttpFile(int zoom, int x, int y) {
    State& state = *m_state;
    {
        const std::lock_guard lock(GeomapLock());
        if (state.downloadFailed) {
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
    request.url = fmt::format("{}{}/{}/{}.png", base, zoom, x, y);
    request.userAgent = kUserAgent;
    request.maxBodyBytes = kMaxTileBytes;
    request.abort = &state.abortDownload;
    const platform::HttpResponse response = platform::HttpGet(request);
    if (response.IsSuccess() && IsPngBody(response.body))
        return platform::ReplaceFile(path, response.body) || Fail("cannot store a map tile");
    if (response.outcome == platform::HttpResponse::Outcome::Ok) {
        LogWarning(fmt::format("the tile server answered {} without a picture for {}", response.status, request.url));
        return false;
    }
    // A transfer that broke after the server answered stops downloads for a while; an unreachable server does not.
    if (response.status > 0 && response.outcome != platform::HttpResponse::Outcome::Aborted) {
        const std::lock_guard lock(GeomapLock());
        state.downloadFailed = true;
        state.failureTick = platform::Tick();
    }
    LogWarning("a map tile cannot be downloaded: " + response.error);
    return false;
}

bool OvvGeomap::GetImageCache(int zoom, int x, int y) {
    const State& state = *m_state;
    const std::wstring name = TileFileName(zoom, x, y);
    std::optional<platform::RgbaImage> image;
    if (!state.additionalCacheFolder.empty())
        image = platform::ReadPng(platform::SystemPath(state.additionalCacheFolder) / name, kMaxTilePixels);
    if (!image)
        image = platform::ReadPng(platform::SystemPath(state.cacheFolder) / name, kMaxTilePixels);
    if (!image)
        return false;
    for (std::size_t i = 3; i < image->pixels.size(); i += 4)
        image->pixels[i] = 255;
    const std::lock_guard lock(GeomapLock());
    const auto found = m_state->mapData.tiles.find(OvvGeomapTileAddress(zoom, x, y));
    if (found != m_state->mapData.tiles.end()) {
        found->second.width = image->width;
        found->second.height = image->height;
        found->second.image = std::move(image->pixels);
    }
    return true;
}

bool OvvGeomap::ClearGeomapCacheFile() {
    if (m_state->cacheFolder.empty())
        m_state->cacheFolder = GetGeomapImageFolder();
    if (m_state->cacheFolder.empty())
        return false;
    ClearMapInfo();
    return platform::RemoveTree(m_state->cacheFolder);
}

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
    bytes = 0;
    return false;
}

} // namespace ovbase
