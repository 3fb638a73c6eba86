#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/online/OvvGeomapInfo.h"
#include "ovbase/online/OvvGeomapTileAddress.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

class OvvDrawMethodManager;
class OvvDrawMethodManagerViewInfo;

/// The web map under the scene of a draw-method manager's views. Model x and y are the easting and northing of the
/// project's EPSG system in millimetres. Tiles are searched on the drawing thread, fetched on one worker per map
/// into a cache folder, and prepared as textures per view.
///
/// The per-view records and the tile records are shared with the worker: read and change them through
/// WithGeomapInfo, GetMapData and ModifyMapData, which hold the map lock.
class OVBASE_API OvvGeomap {
public:
    /// One tile that some view accepted since the map was last cleared.
    struct TileRecord {
        double longitudeMin = 0, longitudeMax = 0; ///< Degrees, west and east edge.
        double latitudeMin = 0, latitudeMax = 0;   ///< South and north edge.
        /// (easting, northing) in metres: north-west, south-west, south-east, north-east.
        std::array<std::pair<double, double>, 4> corners{};
        OvbBox box; ///< Model millimetres, flat at the map height of the search that made it.
        bool created = true;
        std::vector<std::uint8_t> image; ///< RGBA rows from the north row down; empty until decoded.
        int width = 0;
        int height = 0;

        bool HasImage() const { return width > 0 && height > 0 && !image.empty(); }
    };
    class OVBASE_API MapData {
    public:
        virtual ~MapData() = default;
        std::map<OvvGeomapTileAddress, TileRecord> tiles; ///< Keys carry view id -1.
    };

    static constexpr int kZoomLevels = 20;

    explicit OvvGeomap(OvvDrawMethodManager* owner);
    OvvGeomap(const OvvGeomap&) = delete;
    OvvGeomap& operator=(const OvvGeomap&) = delete;
    virtual ~OvvGeomap();

    /// Stops the worker, drops every tile and the transformation; the next initGeomap starts again.
    virtual void Finalize();

    /// Loads the projection library on first use.
    static bool IsLoadedProjDll();
    /// Forgets the library; maps that still hold a transformation keep it loaded until they finalise.
    static void UnloadProjDll();

    /// First-use set-up; false while the projection library or the cache folder is missing.
    bool initGeomap();
    /// The height of the view's map plane (mm).
    double calcMapZPos(int view);
    /// Chooses the view's tiles and queues the missing ones. True at once when the camera did not move.
    bool SearchGeomap(int view, double mapZ);
    /// The same for a camera that the caller gives.
    bool SearchGeomap(int view, const OvvDrawMethodManagerViewInfo& camera, double mapZ);
    /// Rebuilds the view's textures from its drawing tiles.
    void initTexture(int view);
    /// Whether the projection library knows the system of `code`.
    bool IsValidEpsg(int code);

    void SetGeomapEpsg(int code) { m_requestedEpsg = code; }
    int GetGeomapEpsg() const { return m_requestedEpsg; }
    void SetGeomapPrintLicense(bool print) { m_printLicense = print; }
    bool IsGeomapPrintLicense() const { return m_printLicense; }

    /// The view's record. It is made when the manager registers the view (without a manager, on first use of an id
    /// below OvvDrawMethodManager::MAX_VIEW_NUM); any other id is refused with an error entry: false, or nothing.
    bool WithGeomapInfo(int view, const std::function<void(OvvGeomapInfo&)>& use);
    std::optional<OvvGeomapInfo> GetGeomapInfo(int view);
    void GetMapData(const std::function<void(const MapData&)>& use) const;
    void ModifyMapData(const std::function<void(MapData&)>& use);

    /// Empties and removes the cache folder, after stopping the worker and dropping every tile.
    bool ClearGeomapCacheFile();
    bool GetGeomapCacheDirectorySize(std::uint64_t& bytes);
    /// The cache folder: "STELLMARK/_OpenStreetMap" in the user's settings folder.
    static std::wstring GetGeomapImageFolder();

    /// Whether the tile worker runs, for hosts and tests that wait for tiles.
    bool IsFetchingTiles() const;

private:
    struct State;

    bool HasView(int view) const;
    void ClearMapInfo();
    void SetServerUrl(std::wstring url);
    void SetAdditionalCacheDirectory(std::wstring folder);
    /// The view whose requests the worker serves first.
    int GetPriorityViewID() const;
    /// The number of request queues.
    int GetViewSize() const;
    bool CreateProj(int code);
    void DeleteProj();

    void PushTileRequest(int view, int zoom, int x, int y);
    bool FrontPopTileRequest(int view, int& zoom, int& x, int& y);
    bool IsEmptyTileViewRequest(int view) const;
    bool IsEmptyTileRequest() const;
    void ClearTileViewRequest(int view);
    void ClearTileRequest();
    void OnThreadStart();
    void OnThreadEnd();
    void RequestThreadTerminate();
    void ThreadEntry();
    bool GetHttpFile(int zoom, int x, int y);
    bool GetImageCache(int zoom, int x, int y);
    /// After a download of that many bytes, removes the oldest tiles of the cache folder when it passes its budget.
    void KeepCacheWithinBudget(std::uint64_t storedBytes);

    /// `modelview` takes model millimetres into the camera's eye coordinates.
    bool GetTileInfo(int view, int zoom, int x, int y, const OvvDrawMethodManagerViewInfo& camera,
                     const OvbMatrix4& modelview, double unitsPerPixel, double mapZ);
    bool GetTileCornerInfo(int zoom, int x, int y, double mapZ, TileRecord& record) const;

    OvvDrawMethodManager* m_owner;
    std::unique_ptr<State> m_state;
    int m_requestedEpsg = 0;
    bool m_printLicense = true;
};

} // namespace ovbase
