#pragma once

#include "online/ProjLibrary.h"
#include "online/TileMath.h"
#include "ovbase/online/OvvGeomap.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovbase {

/// One lock for the request queues, the worker flag, the per-view records and the tile records of every map.
std::recursive_mutex& GeomapLock();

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
    std::vector<std::deque<OvvGeomapTileAddress>> queues;
    int priorityView = 0;

    bool downloadFailed = false;
    std::uint32_t failureTick = 0;

    bool workerRunning = false;
    std::atomic<bool> abortDownload{false};
    std::thread worker;
};

} // namespace ovbase
