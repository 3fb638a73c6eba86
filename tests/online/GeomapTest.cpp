/*
 * Exercises the map-tile overlay from projection arithmetic through tile choice, download, disk
 * cache and decoding to textures and a drawn frame. Most cases share a fixture that aims a camera
 * straight down, writes a loopback server's address into the user configuration and runs a search
 * whose tiles arrive in the background. Results are therefore read after waiting for the fetch to
 * end, except where interrupting it is the point. Configuration, cache folder, tick source and
 * budgets outlive a single map object: a second map finds what the first one cached, and cases
 * that change the ticks or budgets put them back. Cases that redirect the log file or end the
 * environment do so in a child process.
 */
#include "foundation/ScopeExit.h"
#include "online/GeomapState.h"
#include "online/ProjLibrary.h"
#include "online/TileMath.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/online/OvvGeomap.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Image.h"
#include "platform/Text.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"
#include "support/basic/TestHttpServer.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>

namespace ovbase {
namespace {

using namespace testing_support;

constexpr double kEarthRadiusM = 6378137; // Of the spherical web projection.
constexpr double kPi = std::numbers::pi;
constexpr int kWebMercator = 3857;

/// Easting and northing in metres of a tile's north-west corner, in closed form.
std::pair<double, double> NorthWestCorner(int zoom, int x, int y) {
    // The number of tiles along one side at this zoom, 2^zoom. Columns count eastward from the
    // antimeridian and rows southward from the top edge, hence the opposite signs below. Zoom 1, x
    // 1, y 0 gives n = 2, easting -pi*R + pi*R = 0 and northing pi*R.
    const double n = std::ldexp(1.0, zoom);
    return {-kPi * kEarthRadiusM + x * 2 * kPi * kEarthRadiusM / n,
            kPi * kEarthRadiusM - y * 2 * kPi * kEarthRadiusM / n};
}

/// Web-projection metres of a longitude and latitude, in closed form.
std::pair<double, double> WebMercator(double longitude, double latitude) {
    // The term latitude * pi / 360 is half the latitude in radians. At the equator tan(pi / 4) is
    // 1 and its logarithm 0, so northing starts at 0 there; towards the poles it grows without
    // bound.
    return {kEarthRadiusM * longitude * kPi / 180, kEarthRadiusM * std::log(std::tan(kPi / 4 + latitude * kPi / 360))};
}

TEST(GeomapProjection, WebTileCornersFollowTheClosedForm) {
    const auto web = proj::Transformation::Create(kWebMercator);
    ASSERT_TRUE(web) << "the projection library is installed with this system";
    // Zoom, column, row. The list holds the single tile of zoom 0 as well as the last column and
    // row of zoom 5, where 2^5 = 32 makes 31 the highest index.
    const int tilesToTry[][3] = {{0, 0, 0}, {1, 1, 0}, {12, 3637, 1612}, {19, 465661, 206520}, {5, 31, 31}};
    for (const auto& [zoom, x, y] : tilesToTry) {
        // Inverse takes degrees and gives metres, while Forward below takes metres and gives
        // degrees. Swapping the two would feed degrees in as metres.
        const auto corner = web->Inverse({tiles::tilex2long(x, zoom), tiles::tiley2lat(y, zoom)});
        ASSERT_TRUE(corner);
        const auto [easting, northing] = NorthWestCorner(zoom, x, y);
        EXPECT_NEAR(corner->easting, easting, 1e-3) << zoom << "/" << x << "/" << y;
        EXPECT_NEAR(corner->northing, northing, 1e-3) << zoom << "/" << x << "/" << y;
        // Neither start value is a valid index, so an output left untouched cannot pass for column
        // or row 0.
        int backX = -1, backY = -1;
        // Exactly on the corner, rounding could pick the neighbouring tile. One metre east and
        // south is well inside even at zoom 19, where a tile is about 76 m wide.
        const auto centre = web->Forward({easting + 1, northing - 1}); // Just inside the tile.
        ASSERT_TRUE(centre);
        ASSERT_TRUE(tiles::long2tilex(centre->longitude, zoom, backX) &&
                    tiles::lat2tiley(centre->latitude, zoom, backY));
        EXPECT_EQ(backX, x);
        EXPECT_EQ(backY, y);
    }
    // Beyond the pole there is no answer, rather than a number cast from infinity.
    EXPECT_FALSE(web->Inverse({0, 91}));
    int tile = 0;
    EXPECT_FALSE(tiles::long2tilex(std::numeric_limits<double>::infinity(), 3, tile));
}

TEST(GeomapProjection, PlaneRectangularSystemsAndRejectedCodes) {
    const auto japanIX = proj::Transformation::Create(6677);
    ASSERT_TRUE(japanIX);
    // The zero point of this plane system maps back to its reference meridian and parallel, which
    // makes the expected answer known without a second implementation. The meridian lies at 139
    // degrees 50 minutes, that is 139.8333.
    const auto origin = japanIX->Forward({0, 0});
    ASSERT_TRUE(origin);
    EXPECT_NEAR(origin->longitude, 139 + 50.0 / 60, 1e-9);
    EXPECT_NEAR(origin->latitude, 36, 1e-9);

    OvvGeomap geomap(nullptr);
    EXPECT_TRUE(geomap.IsValidEpsg(6677));
    EXPECT_FALSE(geomap.IsValidEpsg(999999));
    EXPECT_FALSE(geomap.IsValidEpsg(0));

    // Unloading while a transformation lives keeps the library until it goes.
    OvvGeomap::UnloadProjDll();
    // The transformation has to compute again after the unload request, not merely still exist: a
    // point with positive offsets must come out east of the origin.
    const auto again = japanIX->Forward({1000, 2000});
    ASSERT_TRUE(again);
    EXPECT_GT(again->longitude, origin->longitude);
    EXPECT_TRUE(OvvGeomap::IsLoadedProjDll());
}

/// A camera looking straight down on a point near Tokyo station, in web-projection millimetres.
class GeomapSearch : public ::testing::Test {
protected:
    static constexpr int kPixels = 256;

    // Runs before each fixture test: places the camera, builds the picture the server hands out
    // and points the map's configuration at that server. A map created in a test body therefore
    // finds the setting in place.
    GeomapSearch() : view(kPixels, kPixels) {
        // The closed form gives metres, whereas the camera works in model millimetres, so both
        // parts are multiplied by 1000 below.
        const auto [easting, northing] = WebMercator(139.7671, 35.6812);
        TestCamera& camera = view.Camera();
        camera.eye = OvbCoord3(easting * 1000, northing * 1000, 10000);
        camera.target = OvbCoord3(easting * 1000, northing * 1000, 0);
        // Half the visible height: 40000 mm over 256 pixels is about 156 mm a pixel, close enough
        // for the search to go down to the finest zoom.
        camera.halfHeight = 20000;
        camera.zFar = 1e6;
        platform::RgbaImage image(256, 256);
        for (std::size_t i = 0; i < image.pixels.size(); ++i)
            image.pixels[i] = i % 4 == 3 ? 0 : 200; // Transparent in the file, opaque once decoded.
        const platform::SystemPath png = Scratch(L"tile.png");
        platform::WritePng(png, image);
        // The encoded bytes are kept, not just the pixels, because tests serve them again and
        // measure the cache in multiples of their size.
        tilePng = Contents(png);
        server.ServeOthers({200, tilePng, {}, 0});
        // Every tile comes from the loopback server, never from the default one.
        OrvaneBaseEnv::SetApplicationConfigFileName(L"geomap-test.ini");
        const std::wstring url = platform::ToWide(server.Url("/tiles/"));
        OrvaneBaseEnv::WriteUserConfig(L"Geomap", L"ServerUrl", url.c_str());
        // The buffer is filled with NULs to its full length, so the comparison goes through
        // c_str() and stops at the first one; comparing the whole string would differ by the
        // padding. A failed check throws, which ends the test before a map could ask some other
        // server.
        std::wstring stored(OrvaneBaseEnv::ConfigValueLengthMax, L'\0');
        if (!OrvaneBaseEnv::ReadUserConfig(L"Geomap", L"ServerUrl", stored.data()) || stored.c_str() != url)
            throw std::runtime_error("the tile server setting does not hold");
    }

    // Takes a fresh snapshot of view 0 per call. Changes made to view.Camera() reach a search
    // through the next snapshot and do not alter one already taken.
    OvvDrawMethodManagerViewInfo Camera() {
        OvvDrawMethodManagerViewInfo camera;
        EXPECT_TRUE(camera.Update(0, &view, false));
        return camera;
    }

    /// Searches view 0 of a new map and waits for its tiles.
    std::vector<OvvGeomapTileAddress> Search(OvvGeomap& geomap) {
        // The projection code and the display flag are set before the search that depends on them,
        // and the tile list is read after fetching stops. The pan tests call this repeatedly on
        // one map, so the steps have to bear repetition.
        EXPECT_TRUE(geomap.initGeomap());
        geomap.SetGeomapEpsg(kWebMercator);
        geomap.WithGeomapInfo(0, [](OvvGeomapInfo& info) { info.SetMapDisplay(true); });
        EXPECT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
        EXPECT_TRUE(WaitUntil([&] { return !geomap.IsFetchingTiles(); }));
        return geomap.GetGeomapInfo(0)->GetDrawingTile();
    }

    // Tests read this as the number of stored tiles, since the map writes one file per tile
    // directly into the folder.
    int CachedFiles() const {
        return static_cast<int>(platform::ListWhatCanBeSeen(OvvGeomap::GetGeomapImageFolder()).size());
    }

    TestView view;
    TestHttpServer server;
    std::string tilePng;
};

TEST_F(GeomapSearch, RefinesFromTheHorizonZoomAndFetchesEachTileOnce) {
    OvvGeomap geomap(nullptr);
    const std::vector<OvvGeomapTileAddress> tiles = Search(geomap);
    ASSERT_FALSE(tiles.empty());

    // The first tile is the one under the centre at the zoom that the horizon distance picks.
    const double horizon = tiles::CalcDistHorizon(10000 + 20000);
    // Rounding up picks the lowest zoom whose tiles, measured along the equator, are no wider than
    // the horizon distance. A ratio of 3000, for example, has log2 of about 11.55 and gives zoom
    // 12, with 4096 tiles around.
    const int zoom = static_cast<int>(std::ceil(std::log2(tiles::kEquatorMM / horizon)));
    int centreX = 0, centreY = 0;
    tiles::long2tilex(139.7671, zoom, centreX);
    tiles::lat2tiley(35.6812, zoom, centreY);
    // The front of the list is the coarsest starting tile and the back belongs to the finest zoom,
    // an order that later tests rely on when they use front() and back().
    EXPECT_EQ(tiles.front(), OvvGeomapTileAddress(zoom, centreX, centreY));
    EXPECT_EQ(tiles.back().GetZoom(), tiles::kFinestZoom);

    std::set<std::string> paths;
    geomap.GetMapData([&](const OvvGeomap::MapData& data) {
        for (const OvvGeomapTileAddress& tile : tiles) {
            // A drawn tile without a record makes at() throw, which fails the test. The ASSERT
            // below, by contrast, leaves just this lambda and not the test.
            const OvvGeomap::TileRecord& record = data.tiles.at(tile);
            EXPECT_EQ(record.width, 256);
            ASSERT_EQ(record.image.size(), 256u * 256u * 4u);
            EXPECT_EQ(record.image[3], 255);
            paths.insert(fmt::format("/tiles/{}/{}/{}.png", tile.GetZoom(), tile.GetTileX(), tile.GetTileY()));
        }
    });
    // The total and the per-path counts work together: one request per distinct path plus a total
    // equal to the list's length also rules out duplicates in the list and requests for tiles that
    // are not drawn.
    EXPECT_EQ(server.TotalRequests(), static_cast<int>(tiles.size()));
    for (const std::string& path : paths)
        EXPECT_EQ(server.Requests(path), 1) << path;
    EXPECT_EQ(CachedFiles(), static_cast<int>(tiles.size()));
    EXPECT_GE(geomap.GetGeomapInfo(0)->GetDrawingCounter(), tiles.size());

    // The textures follow the records, corners in model millimetres.
    geomap.initTexture(0);
    const OvvGeomapInfo info = geomap.GetGeomapInfo(0).value();
    EXPECT_FALSE(info.IsDiffDrawingCounter());
    // The cache is indexed by zoom first and then by texture within that zoom. Corner 0 is the
    // north-west one, compared in millimetres with a tolerance of 1 mm.
    const auto& first = info.GetTextureCache().at(static_cast<std::size_t>(zoom)).at(0);
    const auto [west, north] = NorthWestCorner(zoom, centreX, centreY);
    EXPECT_NEAR(first.corners[0].x(), west * 1000, 1);
    EXPECT_NEAR(first.corners[0].y(), north * 1000, 1);

    // An unchanged camera does not search again, and the next run finds every tile in the cache.
    EXPECT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
    // A new map starts without records in memory, so an unchanged request total means that its
    // tiles came from the files on disk.
    OvvGeomap nextRun(nullptr);
    EXPECT_EQ(Search(nextRun), tiles);
    EXPECT_EQ(server.TotalRequests(), static_cast<int>(tiles.size()));

    std::uint64_t bytes = 0;
    EXPECT_TRUE(nextRun.GetGeomapCacheDirectorySize(bytes));
    // The same picture answers each tile, so the size is a plain product. It also shows that files
    // are stored as received: a re-encoded picture could differ in length.
    EXPECT_EQ(bytes, tiles.size() * tilePng.size());
    EXPECT_TRUE(nextRun.ClearGeomapCacheFile());
    EXPECT_FALSE(platform::FoundThere(OvvGeomap::GetGeomapImageFolder()));
}

TEST(GeomapCache, ASizeIsGivenOnlyForACacheThatCouldBeListedWhole) {
    const platform::SystemPath cache(OvvGeomap::GetGeomapImageFolder());
    OvvGeomap geomap(nullptr);
    // Starts away from 0 so that the zero expected below must have been written by the call.
    std::uint64_t bytes = 7;
    EXPECT_TRUE(geomap.GetGeomapCacheDirectorySize(bytes)) << "a cache never made holds nothing";
    EXPECT_EQ(bytes, 0u);

    WriteFile(cache / "12_3637_1612.png", "12345");
    // A file in a subfolder counts as well: 5 bytes plus 3 bytes make the 8 expected below.
    WriteFile(cache / "old" / "3_1_1.png", "123");
    EXPECT_TRUE(geomap.GetGeomapCacheDirectorySize(bytes));
    EXPECT_EQ(bytes, 8u);
    // One unreadable subfolder is enough to refuse an answer. The result is then failure and 0,
    // not the partial sum of 5 from the files that could still be seen. The log capture is new in
    // each round, so an earlier message cannot satisfy a later check.
    for (const char* unreadable : {"_OpenStreetMap", "/old"}) {
        const LogCapture log;
        const FailingLooks failing(unreadable, EIO);
        EXPECT_FALSE(geomap.GetGeomapCacheDirectorySize(bytes)) << unreadable;
        EXPECT_EQ(bytes, 0u) << unreadable;
        EXPECT_TRUE(log.Contains("cannot measure the map cache")) << unreadable;
    }
}

// Tiles are in model millimetres; a host drawing in metres sees the same map.
TEST_F(GeomapSearch, TheSameTilesAreChosenAtAnyDrawScale) {
    for (const auto projection : {TestCamera::Projection::Parallel, TestCamera::Projection::Perspective}) {
        view.Camera().projection = projection;
        std::vector<OvvGeomapTileAddress> chosen[2];
        for (const int i : {0, 1}) {
            // At scale 1 the host draws in millimetres, at 0.001 in metres. The camera is left as
            // it is, so a tile choice that mixed up the two units would differ between the rounds.
            view->SetDrawScale(i == 0 ? 1.0 : 0.001);
            // Built on the view's manager instead of nullptr, so that the map belongs to the view
            // whose scale was just set.
            OvvGeomap geomap(&view.GetManager());
            chosen[i] = Search(geomap);
        }
        SCOPED_TRACE(projection == TestCamera::Projection::Parallel ? "parallel" : "perspective");
        ASSERT_FALSE(chosen[0].empty());
        EXPECT_EQ(chosen[1], chosen[0]);
    }
}

// Stands in for the clock while the back-off is tested. It sits at namespace scope so that a
// lambda without captures can return it, and it is advanced after fetching has stopped.
std::uint32_t g_tick = 1000;

TEST_F(GeomapSearch, ErrorAnswersAreNotCachedAndACutTransferBacksOff) {
    server.ServeOthers({404, "<html>no tile</html>", {}, 0});
    OvvGeomap geomap(nullptr);
    const std::vector<OvvGeomapTileAddress> tiles = Search(geomap);
    ASSERT_FALSE(tiles.empty());
    // An error status uses up one request for its own tile and does not hold back the others,
    // unlike the broken transfer further down.
    EXPECT_EQ(server.TotalRequests(), static_cast<int>(tiles.size()));
    EXPECT_EQ(CachedFiles(), 0);
    geomap.GetMapData([](const OvvGeomap::MapData& data) {
        for (const auto& [address, record] : data.tiles)
            EXPECT_FALSE(record.HasImage());
    });
    // Nor is a success that brings no picture, such as a proxy's sign-in page.
    for (const std::string& body : {std::string(), std::string("<html>sign in first</html>")}) {
        server.ServeOthers({200, body, {}, 0});
        // A new map carries over no failed records, so asking for the full set again shows that
        // the previous answers left nothing on disk.
        OvvGeomap other(nullptr);
        const int before = server.TotalRequests();
        EXPECT_EQ(Search(other).size(), tiles.size());
        EXPECT_EQ(server.TotalRequests() - before, static_cast<int>(tiles.size())) << body;
        EXPECT_EQ(CachedFiles(), 0) << body;
    }

    platform::SetTickSource([] { return g_tick; });
    // The last field is 0 where the whole body is sent; half the picture's size makes the
    // connection break off midway.
    server.ServeOthers({200, tilePng, {}, tilePng.size() / 2});
    const int beforeCut = server.TotalRequests();
    // Moving the eye by 1 mm is enough to make the camera count as changed. Without it the search
    // would be skipped and nothing would be requested.
    view.Camera().eye += OvbVector3(1, 0, 0);
    ASSERT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
    ASSERT_TRUE(WaitUntil([&] { return !geomap.IsFetchingTiles(); }));
    const int afterCut = server.TotalRequests();
    EXPECT_EQ(afterCut, beforeCut + 1); // The first broke; the others waited.
    EXPECT_EQ(CachedFiles(), 0);

    server.ServeOthers({200, tilePng, {}, 0});
    // The wait is bracketed from both sides: after 59000 ticks the map still sends nothing, and
    // after 1001 more, 60001 in total, it asks again.
    g_tick += 59000;
    view.Camera().eye += OvbVector3(1, 0, 0);
    ASSERT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
    ASSERT_TRUE(WaitUntil([&] { return !geomap.IsFetchingTiles(); }));
    EXPECT_EQ(server.TotalRequests(), afterCut);

    g_tick += 1001;
    view.Camera().eye += OvbVector3(1, 0, 0);
    ASSERT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
    ASSERT_TRUE(WaitUntil([&] { return !geomap.IsFetchingTiles(); }));
    // Restored before the final checks, so that later tests in this process run on the real clock.
    platform::SetTickSource(nullptr);
    EXPECT_GT(server.TotalRequests(), afterCut);
    EXPECT_GT(CachedFiles(), 0);
}

/// The ERROR entries in the log file that the environment names.
std::size_t ErrorEntries() {
    // Reads the whole log anew on each call. Callers compare the count before and after an action,
    // so entries from earlier actions do not matter.
    std::istringstream log(Contents(Scratch("log")));
    std::size_t errors = 0;
    for (std::string line; std::getline(log, line);)
        errors += line.starts_with("ERROR");
    return errors;
}

TEST_F(GeomapSearch, EveryCallRefusesAViewIdThatNoViewHasWithAnErrorEntry) {
    // The refusals write entries without a message, which only the log file shows.
    setenv("ORVANE_BASE_LOG_FILE_PATH", Scratch("log").c_str(), 1);
    // The variable is set before the child starts, so the child inherits it, and it is removed in
    // the parent once the child is done.
    RunInChildProcess([&] {
        OvvDrawMethodManager& manager = view.GetManager();
        OvvGeomap& geomap = *manager.GetGeomap();
        ASSERT_TRUE(geomap.initGeomap());
        geomap.SetGeomapEpsg(kWebMercator);
        // View ids count from 0, so the number of views is itself the first id that no view has.
        const int registered = manager.GetViewNum();
        // The predicate returns true when the call was refused. The entry count must also grow, so
        // a refusal that stays silent fails here.
        const auto refuses = [](const char* call, const std::function<bool()>& refused) {
            const std::size_t before = ErrorEntries();
            EXPECT_TRUE(refused()) << call;
            EXPECT_GT(ErrorEntries(), before) << call << " logs no error";
        };
        for (const int id : {-1, registered, 2000000, std::numeric_limits<int>::max()}) {
            SCOPED_TRACE(id);
            // Shows that the callback is not run on a refused id, which the return value alone
            // would not tell.
            bool used = false;
            refuses("WithGeomapInfo", [&] { return !geomap.WithGeomapInfo(id, [&](OvvGeomapInfo&) { used = true; }); });
            EXPECT_FALSE(used);
            refuses("GetGeomapInfo", [&] { return !geomap.GetGeomapInfo(id); });
            refuses("the manager's GetGeomapInfo", [&] { return !manager.GetGeomapInfo(id); });
            // Zero is the answer for an unknown view, so the log entry is what sets the refusal
            // apart from a genuine height of 0.
            refuses("calcMapZPos", [&] { return geomap.calcMapZPos(id) == 0; });
            refuses("SearchGeomap", [&] { return !geomap.SearchGeomap(id, 0); });
            refuses("SearchGeomap with a camera", [&] { return !geomap.SearchGeomap(id, Camera(), 0); });
            // This call returns nothing, so the wrapper reports true and the check rests on the
            // log entry alone.
            refuses("initTexture", [&] {
                geomap.initTexture(id);
                return true;
            });
        }
        // None of them made a record: the next view to be registered is still unknown.
        EXPECT_EQ(manager.GetAllGeomapInfo().size(), static_cast<std::size_t>(registered));
        EXPECT_FALSE(geomap.GetGeomapInfo(registered));
        // A manager that was reset has no views: the record of its old view 0 stands for none.
        manager.ResetDrawMethodManager();
        refuses("calcMapZPos after a reset", [&] { return geomap.calcMapZPos(0) == 0; });
        refuses("SearchGeomap after a reset", [&] { return !geomap.SearchGeomap(0, Camera(), 0); });
        refuses("initTexture after a reset", [&] {
            geomap.initTexture(0);
            return true;
        });
        // A map without a manager takes as many views as a manager can have.
        OvvGeomap bare(nullptr);
        EXPECT_TRUE(bare.GetGeomapInfo(OvvDrawMethodManager::MAX_VIEW_NUM - 1));
        for (const int id : {-1, OvvDrawMethodManager::MAX_VIEW_NUM, 2000000, std::numeric_limits<int>::max()})
            refuses("GetGeomapInfo without a manager", [&] { return !bare.GetGeomapInfo(id); });
    });
    unsetenv("ORVANE_BASE_LOG_FILE_PATH");
}

/// The bytes of a PNG file of one colour, `side` pixels square.
std::string SquarePng(int side) {
    // Calls share one scratch file, each overwriting the last. The bytes are returned, so earlier
    // results stay valid.
    platform::RgbaImage image(side, side);
    std::fill(image.pixels.begin(), image.pixels.end(), std::uint8_t{90});
    const platform::SystemPath png = Scratch(L"square.png");
    platform::WritePng(png, image);
    return Contents(png);
}

// Sums the decoded pixels held in memory; a record without a picture adds 0. A full 256-pixel tile
// counts 256 * 256 * 4 = 262144 bytes.
std::size_t DecodedBytes(const OvvGeomap& geomap) {
    std::size_t bytes = 0;
    geomap.GetMapData([&](const OvvGeomap::MapData& data) {
        for (const auto& [address, record] : data.tiles)
            bytes += record.image.size();
    });
    return bytes;
}

TEST_F(GeomapSearch, PicturesLargerThanWebTilesAreRefusedOverManyPans) {
    server.ServeOthers({200, SquarePng(1024), {}, 0});
    OvvGeomap geomap(nullptr);
    const LogCapture log;
    int requested = 0;
    for (int pan = 0; pan < 8; ++pan) {
        // Eye and target move together, which keeps the camera looking straight down. The 400 m
        // step is ten times the visible height, so each pan brings fresh fine tiles into view.
        view.Camera().eye += OvbVector3(400000, 0, 0);
        view.Camera().target += OvbVector3(400000, 0, 0);
        const int before = server.TotalRequests();
        ASSERT_FALSE(Search(geomap).empty());
        requested += server.TotalRequests() - before;
        EXPECT_EQ(DecodedBytes(geomap), 0u) << pan;
    }
    // Guards against an empty success: nothing decoded and nothing cached would also hold if no
    // picture had been requested.
    EXPECT_GT(requested, 8);
    EXPECT_EQ(CachedFiles(), 0); // Not kept, so that the next run asks again rather than decoding it.
    EXPECT_TRUE(log.Contains("map tiles are at most 512 pixels square"));

    // Nor is one that lies in the cache from elsewhere; tiles of high-density servers are taken.
    ASSERT_TRUE(geomap.GetGeomapInfo(0));
    const std::vector<OvvGeomapTileAddress> shown = geomap.GetGeomapInfo(0)->GetDrawingTile();
    // Must give the same file name that the map looks for. With another name the planted files
    // would go unnoticed, the server's 1024-pixel picture would be fetched and refused, and the
    // check on the last tile would fail.
    const auto cached = [&](const OvvGeomapTileAddress& tile) {
        return platform::SystemPath(OvvGeomap::GetGeomapImageFolder()) /
               fmt::format("map_{}_{}_{}.png", tile.GetZoom(), tile.GetTileX(), tile.GetTileY());
    };
    WriteFile(cached(shown.front()), SquarePng(2048));
    // Exactly 512 pixels is still accepted, so the limit is inclusive. The 2048-pixel file planted
    // above lies past it and leaves its record without an image.
    WriteFile(cached(shown.back()), SquarePng(512));
    OvvGeomap nextRun(nullptr);
    ASSERT_EQ(Search(nextRun), shown);
    nextRun.GetMapData([&](const OvvGeomap::MapData& data) {
        EXPECT_FALSE(data.tiles.at(shown.front()).HasImage());
        EXPECT_EQ(data.tiles.at(shown.back()).width, 512);
    });
}

TEST_F(GeomapSearch, TilesThatNoViewShowsAreLetGoPastTheBudgets) {
    // Budgets of a few searches' worth, so that a few pans pass them.
    geomap::TileBudgets& budgets = geomap::Budgets();
    // A copy, whereas the line above it holds a reference to the shared budgets. The guard below
    // writes the copy back on any way out of the test, a failed ASSERT included, so later tests
    // see the usual limits.
    const geomap::TileBudgets before = budgets;
    const ScopeExit restore([&] { budgets = before; });
    constexpr std::size_t kTileBytes = 256 * 256 * 4;
    OvvGeomap geomap(nullptr);
    const std::size_t perSearch = Search(geomap).size();
    ASSERT_GT(perSearch, 2u);
    // The three limits differ, so they are passed at different pans. If a search shows 10 tiles,
    // 20 stay decoded, 40 keep a record and 30 files stay on disk. The decoded limit has room for
    // two searches, so the tiles in view fit into it.
    budgets.decodedBytes = 2 * perSearch * kTileBytes;
    budgets.records = 4 * perSearch;
    budgets.cacheBytes = 3 * perSearch * tilePng.size();

    std::size_t mostDecoded = 0, mostRecords = 0;
    std::uint64_t mostCached = 0;
    for (int pan = 0; pan < 12; ++pan) {
        view.Camera().eye += OvbVector3(400000, 0, 0);
        view.Camera().target += OvbVector3(400000, 0, 0);
        const std::vector<OvvGeomapTileAddress> shown = Search(geomap);
        ASSERT_FALSE(shown.empty());
        // Peaks are sampled once the fetch is idle, so the limits are checked between searches and
        // not while tiles are arriving.
        mostDecoded = std::max(mostDecoded, DecodedBytes(geomap));
        geomap.GetMapData([&](const OvvGeomap::MapData& data) {
            mostRecords = std::max(mostRecords, data.tiles.size());
            for (const OvvGeomapTileAddress& tile : shown)
                EXPECT_TRUE(data.tiles.contains(tile) && data.tiles.at(tile).HasImage()) << pan;
        });
        std::uint64_t cached = 0;
        EXPECT_TRUE(geomap.GetGeomapCacheDirectorySize(cached));
        mostCached = std::max(mostCached, cached);
        // What the view shows is drawn: every texture it prepares has its pixels.
        geomap.initTexture(0);
        // Counts the textures that have full-size pixels. One that lost its pixels to the trimming
        // would make the count fall short of the tiles shown.
        std::size_t drawn = 0;
        const std::optional<OvvGeomapInfo> info = geomap.GetGeomapInfo(0);
        ASSERT_TRUE(info) << pan;
        for (const auto& level : info->GetTextureCache()) {
            for (const auto& texture : level)
                drawn += texture.width == 256 && texture.rgba.size() == kTileBytes ? 1 : 0;
        }
        EXPECT_EQ(drawn, shown.size()) << pan;
    }
    EXPECT_LE(mostDecoded, budgets.decodedBytes);
    EXPECT_LE(mostRecords, budgets.records);
    EXPECT_LE(mostCached, budgets.cacheBytes);
    // Four searches' worth is the largest of the three budgets, so more requests than that mean
    // the limits were put to the test.
    EXPECT_GT(server.TotalRequests(), static_cast<int>(4 * perSearch)); // The pans did pass the budgets.
}

// A tile server's URL may carry its user's password; the tiles that fail are logged by their URL, without it.
TEST_F(GeomapSearch, TheTileServersPasswordStaysOutOfTheLog) {
    // Failed answers are not cached, so the round for each password goes out to the server again
    // and produces log messages of its own.
    server.ServeOthers({404, "<html>no tile</html>", {}, 0});
    const std::string plain = server.Url("/tiles/");
    for (const std::string password : {"S3cretTok", "Kw3it's;a,b=cZq7", "Kw3x%3Dy%3A%2F%2Fz%40hZq7"}) {
        SCOPED_TRACE(password);
        // Cuts the scheme off the plain address and puts user and password in front of the host.
        // The passwords cover plain letters, punctuation that could end a naive match early, and
        // percent escapes.
        const std::string url = "http://mapuser:" + password + "@" + plain.substr(std::string("http://").size());
        OrvaneBaseEnv::WriteUserConfig(L"Geomap", L"ServerUrl", platform::ToWide(url).c_str());
        const LogCapture log;
        const int before = server.TotalRequests();
        OvvGeomap geomap(nullptr);
        ASSERT_FALSE(Search(geomap).empty());
        EXPECT_GT(server.TotalRequests(), before); // The URL was good enough to reach the server.
        const std::vector<std::string> messages = log.Messages();
        EXPECT_FALSE(messages.empty());
        // Counts messages that contain the beginning or the end of a password, so a mask that
        // hides just part of it is caught too.
        int holding = 0;
        for (const std::string& message : messages) {
            holding += message.find("S3cretTok") != std::string::npos || message.find("Kw3") != std::string::npos ||
                       message.find("Zq7") != std::string::npos;
        }
        EXPECT_EQ(holding, 0) << testing::PrintToString(messages);
        // The user name stays readable and the password becomes three asterisks. This also proves
        // that the URL was logged at all.
        EXPECT_TRUE(log.Contains("http://mapuser:***@")) << testing::PrintToString(messages);
    }
}

TEST_F(GeomapSearch, ANewCodeDropsTheTilesAndARejectedOneTurnsTheMapOff) {
    OvvGeomap geomap(nullptr);
    ASSERT_FALSE(Search(geomap).empty());
    geomap.SetGeomapEpsg(999999);
    // The rejection is checked after this search, when the code reads 0 and the tiles are gone.
    // The search still returns true although the map is off; false is the answer for an unknown
    // view, as the last check shows.
    EXPECT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
    EXPECT_EQ(geomap.GetGeomapEpsg(), 0);
    geomap.GetMapData([](const OvvGeomap::MapData& data) { EXPECT_TRUE(data.tiles.empty()); });
    EXPECT_EQ(geomap.GetGeomapInfo(0)->GetDrawingCounter(), 0u);
    EXPECT_FALSE(geomap.SearchGeomap(-1, Camera(), 0));
}

TEST_F(GeomapSearch, ClearingWhileTilesArriveStopsTheWorkerFirst) {
    // Repeated because the outcome depends on how far the worker has got. There is deliberately no
    // wait between the search and the clearing.
    for (int round = 0; round < 5; ++round) {
        OvvGeomap geomap(nullptr);
        ASSERT_TRUE(geomap.initGeomap());
        geomap.SetGeomapEpsg(kWebMercator);
        geomap.WithGeomapInfo(0, [](OvvGeomapInfo& info) { info.SetMapDisplay(true); });
        ASSERT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
        geomap.initTexture(0);
        EXPECT_TRUE(geomap.ClearGeomapCacheFile());
        // Read right after the clearing returns, without waiting: the worker must have stopped by
        // then, or a late tile could bring back a record or a file.
        EXPECT_FALSE(geomap.IsFetchingTiles());
        geomap.GetMapData([](const OvvGeomap::MapData& data) { EXPECT_TRUE(data.tiles.empty()); });
        EXPECT_EQ(geomap.GetGeomapInfo(0)->GetDrawingCounter(), 0u);
    }
}

// Ends the environment, and with it the process's work folder: in a process of its own.
TEST_F(GeomapSearch, AMapKeepsItsProjectionThroughTheEnvironmentsEnd) {
    RunInChildProcess([&] {
        OvvGeomap& geomap = *view->GetGeomap();
        geomap.WithGeomapInfo(0, [](OvvGeomapInfo& info) { info.SetMapDisplay(true); });
        ASSERT_FALSE(Search(geomap).empty());
        OrvaneBaseEnv::GetInstance().Initialize(L"", false);
        OrvaneBaseEnv::GetInstance().Finalize(); // Lets go of the projection library.
        // The shifted eye forces a new search, which has to convert coordinates after the library
        // was let go. With an unchanged camera the test would pass without projecting anything.
        view.Camera().eye += OvbVector3(500, 0, 0);
        EXPECT_TRUE(geomap.SearchGeomap(0, Camera(), 0));
        EXPECT_TRUE(WaitUntil([&] { return !geomap.IsFetchingTiles(); }));
        EXPECT_FALSE(geomap.GetGeomapInfo(0)->GetDrawingTile().empty());
        // The copy ends without leaving the test, so the map stops its worker here, as the view's end would.
        geomap.Finalize();
    });
}

TEST_F(GeomapSearch, TilesShowWhereTheyBelongAndNorthUp) {
    // Each tile is red in its north-west quarter and green elsewhere.
    platform::RgbaImage image(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            std::uint8_t* pixel = image.Pixel(x, y);
            // Row 0 is the top of the picture and so its northern edge. Marking one quarter alone
            // makes a flip in either direction or a rotation visible.
            const bool northWest = x < 128 && y < 128;
            pixel[0] = northWest ? 255 : 0;
            pixel[1] = northWest ? 0 : 255;
            pixel[2] = 0;
            pixel[3] = 255;
        }
    }
    platform::WritePng(Scratch(L"marked.png"), image);
    server.ServeOthers({200, Contents(Scratch(L"marked.png")), {}, 0});

    // Look down on the middle of one tile at zoom 17, which then is the finest that covers 200 pixels.
    constexpr int kZoom = 17;
    int tileX = 0, tileY = 0;
    tiles::long2tilex(139.7671, kZoom, tileX);
    tiles::lat2tiley(35.6812, kZoom, tileY);
    const auto [west, north] = NorthWestCorner(kZoom, tileX, tileY);
    // The tile side in millimetres, about 305748 at zoom 17. Over 256 pixels the view below shows
    // 200000 mm, 781.25 mm a pixel, so this tile spans some 391 pixels and one of zoom 18 only
    // about 196.
    const double sideMM = 2 * kPi * kEarthRadiusM / std::ldexp(1.0, kZoom) * 1000;
    // Half a side east and south of the north-west corner; northing decreases southward, hence the
    // minus.
    const OvbCoord3 centre(west * 1000 + sideMM / 2, north * 1000 - sideMM / 2, 0);
    TestCamera& camera = view.Camera();
    camera.eye = centre + OvbVector3(0, 0, 10000);
    camera.target = centre;
    camera.halfHeight = 100000;
    // White is neither of the marking colours, so a spot that the map leaves uncovered cannot pass
    // as a tile.
    view.background = {255, 255, 255, 255};

    // A frame draws only while a project is open.
    const int projectId = OvmFilesManager::GetInstance().CreateFiles();
    const ScopeExit closeProject([&] { OvmFilesManager::GetInstance().RemoveFiles(projectId); });
    OvvGeomap& geomap = *view->GetGeomap();
    ASSERT_TRUE(view->SetGeomapEpsg(kWebMercator));
    geomap.WithGeomapInfo(0, [](OvvGeomapInfo& info) {
        info.SetMapDisplay(true);
        info.SetMapIgnoreZPos(true);
    });
    // Keeps the licence text out of the frame, where it could cover a probed pixel.
    view->SetGeomapPrintLicense(false);
    for (const double scale : {1.0, 0.001}) {
        SCOPED_TRACE(scale);
        view->SetDrawScale(scale);
        // The first frame starts the search and the download. The frame that gets examined is
        // drawn after the tiles have arrived.
        view.Draw();
        ASSERT_TRUE(WaitUntil([&] { return !geomap.IsFetchingTiles(); }));
        const Frame frame = view.Draw();
        const OvvGeomapInfo info = geomap.GetGeomapInfo(0).value();
        ASSERT_FALSE(info.GetDrawingTile().empty());
        EXPECT_EQ(info.GetDrawingTile().back().GetZoom(), kZoom);
        EXPECT_FALSE(info.IsDiffDrawingCounter());
        // A map behind everything lies just in front of the far plane, in model millimetres.
        EXPECT_NEAR(geomap.calcMapZPos(0), camera.eye.z() - camera.zFar + 0.01, 1e-6);

        // A quarter of the side from the centre, about 98 pixels, lands in the middle of each
        // quarter and clear of the colour borders. Coarser tiles carry the same marks, so one of
        // them drawn over the finest could show up as a wrong colour.
        const double quarter = sideMM / 4;
        const struct {
            OvbVector3 offset;
            Rgba color;
        } probes[] = {
            {OvbVector3(-quarter, quarter, 0), {255, 0, 0, 255}},  // North-west.
            {OvbVector3(quarter, quarter, 0), {0, 255, 0, 255}},   // North-east.
            {OvbVector3(-quarter, -quarter, 0), {0, 255, 0, 255}}, // South-west.
            {OvbVector3(quarter, -quarter, 0), {0, 255, 0, 255}},  // South-east.
        };
        for (const auto& probe : probes) {
            const ScreenPoint pixel = view.PixelOf(centre + probe.offset);
            EXPECT_TRUE(frame.Color(pixel.x, pixel.y).IsNear(probe.color))
                << frame.Color(pixel.x, pixel.y) << " at " << pixel.x << ", " << pixel.y;
        }
    }
}

} // namespace
} // namespace ovbase
