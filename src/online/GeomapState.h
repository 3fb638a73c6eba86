#pragma once

#include "online/ProjLibrary.h"
#include "online/TileMath.h"
#include "ovbase/online/OvvGeomap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ovbase {

/// One lock for the request queues, the worker flag, the per-view records and the tile records of every map.
std::recursive_mutex& GeomapLock();

namespace geomap {

/// What a map keeps of the tiles that no view shows. The same for every map of the process; tests make them small.
struct TileBudgets {
    /// Pixels of decoded tiles, 4 bytes each: some hundreds of tiles of the largest size. The tiles that a view shows
    /// are kept beyond it.
    std::size_t decodedBytes = std::size_t{256} << 20;
    /// Tile records, with or without pixels: a record of a tile that never arrives stays small, but many pans make
    /// many.
    std::size_t records = 8192;
    /// The files of the cache folder: tens of thousands of tiles.
    std::uint64_t cacheBytes = std::uint64_t{1} << 30;
};
OVBASE_API TileBudgets& Budgets();

/// Lets go of the tiles that no view shows, that the latest search did not accept and that are not `keep`, once the
/// records pass a budget, until they are within it again. Call with the map lock held.
void TrimTiles(OvvGeomap::MapData& data, const std::vector<OvvGeomapInfo>& infos,
               const std::vector<OvvGeomapTileAddress>& lastSearch, const OvvGeomapTileAddress& keep);

} // namespace geomap

struct OvvGeomap::State {
    enum class Init : int { NotYet = 0, Ready = 1, Failed = -1 };

    Init init = Init::NotYet;
    std::unique_ptr<proj::Transformation> transformation;
    std::wstring cacheFolder;
    std::wstring serverUrl;             ///< Empty: the default tile server.
    std::wstring additionalCacheFolder; ///< Read first, never written.
    std::array<double, tiles::kZoomLevels> zoomWidthsMM{};

    MapData mapData;
    std::vector<OvvGeomapInfo> infos; ///< By view id.
    /// The tiles that the latest search accepted: a view shows them once that search has ended.
    std::vector<OvvGeomapTileAddress> lastSearch;
    /// Bytes in the cache folder as measured once and grown by each download, for the worker alone.
    std::optional<std::uint64_t> cacheBytes;
    std::vector<std::deque<OvvGeomapTileAddress>> queues;
    int priorityView = 0;

    bool downloadFailed = false;
    std::uint32_t failureTick = 0;

    bool workerRunning = false;
    std::atomic<bool> abortDownload{false};
    std::thread worker;
};

} // namespace ovbase
