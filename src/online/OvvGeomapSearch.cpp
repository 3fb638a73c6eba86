/*
 * Chooses the map tiles that a camera view needs and queues those without a picture for the
 * download worker. SearchGeomap brings the transformation in line with the requested EPSG code,
 * skips an unchanged camera, picks a starting zoom and tries the nine tiles around the centre. It
 * then refines accepted tiles into their four children, level by level. Candidates pass through
 * GetTileInfo, which computes the corners, tests them against the view and records the tile.
 * Projected coordinates are multiplied by 1000 to reach model millimetres.
 */
#include "online/GeomapState.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/foundation/OvuLog.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace ovbase {
namespace {

// Lower limit for the height of the view volume, the viewport height and the drawing units per
// pixel, which are divided by or compared later.
constexpr double kTiny = 1e-6;
/// A tile is refined while it covers at least this many pixels on either side.
constexpr double kMinTilePixels = 200;
constexpr double kPerspectiveReferenceDepthMM = 100;
// Used when the horizon exceeds none of the widths in the zoom table.
constexpr int kFallbackZoom = 18;

/// The nine tiles around the centre, in the order they are tried.
constexpr int kBaseOffsets[9][2] = {{0, 0}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

// Sides of the view volume in eye coordinates. The eye looks along negative z, so zNear and zFar
// are compared with -z.
struct Frustum {
    double left, right, bottom, top, zNear, zFar;
};

Frustum FrustumOf(const OvvDrawMethodManagerViewInfo& camera) {
    return {camera.GetFrustumLeft(), camera.GetFrustumRight(), camera.GetFrustumBottom(),
            camera.GetFrustumTop(),  camera.GetFrustumNear(),  camera.GetFrustumFar()};
}

/// Whether, for each side of the view volume, some corner of the box lies on its inner side.
bool CheckInsideViewVolume(const OvbMatrix4& modelview, bool parallel, const Frustum& f, const OvbBox& box) {
    constexpr int kAll = 63;
    // Bits 1 and 2 stand for far and near. A parallel view starts with both set, which leaves
    // depth to CheckLengthOnNearPlane.
    int mask = parallel ? 3 : 0;
    // The bits of i pick the corner: 5 is 101 in binary and takes the largest x, smallest y and
    // largest z.
    for (int i = 0; i < 8 && mask != kAll; ++i) {
        const OvbCoord3 corner((i & 4) ? box.GetMax().x() : box.GetMin().x(),
                               (i & 2) ? box.GetMax().y() : box.GetMin().y(),
                               (i & 1) ? box.GetMax().z() : box.GetMin().z());
        const OvbCoord3 eye = corner * modelview;
        const double x = eye.x(), y = eye.y(), z = eye.z();
        if (parallel) {
            mask |= (x >= f.left ? 4 : 0) | (x <= f.right ? 8 : 0) | (y >= f.bottom ? 16 : 0) | (y <= f.top ? 32 : 0);
        } else {
            // The sides widen with depth, and multiplying by zNear avoids a division. With zNear
            // 1, left -1 and z -10, x -5 gives 10 - 5 = 5 and is inside, x -12 gives -2 and is
            // outside.
            mask |= (z >= -f.zFar ? 1 : 0) | (z <= -f.zNear ? 2 : 0) | (z * f.left + x * f.zNear >= 0 ? 4 : 0) |
                    (z * f.right + x * f.zNear <= 0 ? 8 : 0) | (z * f.bottom + y * f.zNear >= 0 ? 16 : 0) |
                    (z * f.top + y * f.zNear <= 0 ? 32 : 0);
        }
    }
    // Different corners may satisfy different sides, so a box just outside an edge of the volume
    // can pass, but one that reaches into it is not rejected.
    return mask == kAll;
}

/// Whether the tile covers at least 200 by 200 pixels and lies between the near and far planes.
bool CheckLengthOnNearPlane(const OvbMatrix4& modelview, bool parallel, const Frustum& f, double unitsPerPixel,
                            const OvvGeomap::TileRecord& record, double mapZ) {
    double minX = std::numeric_limits<double>::max(), maxX = -minX, minY = minX, maxY = -minX;
    double minDepth = minX, maxDepth = -minX;
    for (const auto& [easting, northing] : record.corners) {
        const OvbCoord3 eye = OvbCoord3(easting * 1000, northing * 1000, mapZ) * modelview;
        minX = std::min(minX, eye.x());
        maxX = std::max(maxX, eye.x());
        minY = std::min(minY, eye.y());
        maxY = std::max(maxY, eye.y());
        minDepth = std::min(minDepth, -eye.z());
        maxDepth = std::max(maxDepth, -eye.z());
    }
    // Only a tile wholly beyond the far plane or wholly before the near plane is dropped; one that
    // crosses a plane stays.
    if (minDepth > f.zFar || maxDepth < f.zNear)
        return false;
    // Projects the size to the near plane by the nearest corner: with zNear 10 and depth 40 the
    // scale is 0.25. The maximum caps it at 1 for a tile that reaches past the near plane.
    const double scale = parallel ? 1 : f.zNear / std::max(minDepth, f.zNear);
    const double side = kMinTilePixels * unitsPerPixel;
    // Areas are compared, so a tile seen as 400 by 100 pixels passes just as one of 200 by 200
    // does.
    return std::abs((maxX - minX) * (maxY - minY)) * scale * scale >= side * side;
}

} // namespace

// Fills the record's geometry. On false it may be partly filled and has to be discarded, as
// GetTileInfo does.
bool OvvGeomap::GetTileCornerInfo(int zoom, int x, int y, double mapZ, TileRecord& record) const {
    if (!m_state->transformation)
        return false;
    // A tile's index gives its west and north edges; the next index gives the opposite ones.
    const double west = tiles::tilex2long(x, zoom), east = tiles::tilex2long(x + 1, zoom);
    const double north = tiles::tiley2lat(y, zoom), south = tiles::tiley2lat(y + 1, zoom);
    record.longitudeMin = std::min(west, east);
    record.longitudeMax = std::max(west, east);
    record.latitudeMin = std::min(north, south);
    record.latitudeMax = std::max(north, south);
    const proj::LonLat corners[4] = {{west, north}, {west, south}, {east, south}, {east, north}};
    double minE = std::numeric_limits<double>::max(), maxE = -minE, minN = minE, maxN = -minE;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<proj::EastNorth> point = m_state->transformation->Inverse(corners[i]);
        if (!point)
            return false; // Outside the system's area: no tile.
        record.corners[i] = {point->easting, point->northing};
        minE = std::min(minE, point->easting);
        maxE = std::max(maxE, point->easting);
        minN = std::min(minN, point->northing);
        maxN = std::max(maxN, point->northing);
    }
    // The box is flat at mapZ and aligned with the axes, so it can be larger than the tile where
    // the projection turns or bends it.
    record.box = OvbBox(OvbCoord3(minE * 1000, minN * 1000, mapZ), OvbCoord3(maxE * 1000, maxN * 1000, mapZ));
    return true;
}

// Returns whether the tile belongs to the view, not whether its picture is there. The caller has
// checked view, which indexes infos here.
bool OvvGeomap::GetTileInfo(int view, int zoom, int x, int y, const OvvDrawMethodManagerViewInfo& camera,
                            const OvbMatrix4& modelview, double unitsPerPixel, double mapZ) {
    TileRecord record;
    if (!GetTileCornerInfo(zoom, x, y, mapZ, record))
        return false;
    const bool parallel = camera.IsParallel();
    const Frustum frustum = FrustumOf(camera);
    if (!CheckInsideViewVolume(modelview, parallel, frustum, record.box) ||
        !CheckLengthOnNearPlane(modelview, parallel, frustum, unitsPerPixel, record, mapZ))
        return false;
    // Stays true for a known record without a picture too, so a tile whose download failed is
    // asked for again by a later search.
    bool request = true;
    {
        const std::lock_guard lock(GeomapLock());
        auto& tilesByAddress = m_state->mapData.tiles;
        const OvvGeomapTileAddress address(zoom, x, y);
        const auto found = tilesByAddress.find(address);
        // Added before TrimTiles runs, so that tiles of the search in progress are not trimmed.
        m_state->lastSearch.push_back(address);
        if (found == tilesByAddress.end()) {
            tilesByAddress.emplace(address, std::move(record));
            geomap::TrimTiles(m_state->mapData, m_state->infos, m_state->lastSearch, address);
        } else if (found->second.HasImage()) {
            m_state->infos[static_cast<std::size_t>(view)].AddDrawingCounter();
            request = false;
        }
    }
    if (request) {
        // Pushed before the worker is started: one started first could find the queues empty and
        // end, leaving the request waiting.
        PushTileRequest(view, zoom, x, y);
        OnThreadStart();
    }
    return true;
}

bool OvvGeomap::SearchGeomap(int view, double mapZ) {
    if (!m_owner)
        return false;
    if (view < 0 || static_cast<std::size_t>(view) >= m_owner->GetAllViewInfo().size())
        return Fail();
    return SearchGeomap(view, m_owner->GetViewInfo(view), mapZ);
}

bool OvvGeomap::SearchGeomap(int view, const OvvDrawMethodManagerViewInfo& camera, double mapZ) {
    State& state = *m_state;
    if (!HasView(view))
        return Fail();
    // No search while the view is being moved. The stored camera stays as it was, so the first
    // call afterwards compares against the last searched one.
    if (camera.IsInViewOperating())
        return true;
    const int currentCode = state.transformation ? state.transformation->EpsgCode() : 0;
    // Tiles placed with the old system do not fit the new one, so they go together with the
    // transformation. Code 0 stands for no system.
    if (m_requestedEpsg != currentCode) {
        DeleteProj();
        ClearMapInfo();
    }
    if (!state.transformation && m_requestedEpsg != 0 && !CreateProj(m_requestedEpsg)) {
        LogWarning("the map cannot use EPSG:" + std::to_string(m_requestedEpsg));
        // Forgets the unusable code, so that the attempt and its warning are not repeated at each
        // search.
        m_requestedEpsg = 0;
    }
    if (m_requestedEpsg == 0)
        return true;
    if (!state.transformation)
        return false;

    // Tiles are in model millimetres; the camera's matrices work in drawing coordinates, the model's times the draw
    // scale. These two take model coordinates to the eye and back.
    const double drawScale = m_owner ? m_owner->GetDrawScale() : 1.0;
    // Written as a negation so that NaN is refused as well; the scale is divided by below.
    if (!(drawScale > 0) || !std::isfinite(drawScale))
        return Fail();
    // Points are multiplied from the left, so the scale applies first; the inverse therefore has
    // the two in reverse order.
    const OvbMatrix4 modelview = OvbMatrix4().Scale(drawScale) * camera.GetModelviewMatrix();
    const OvbMatrix4 modelviewInv = camera.GetModelviewMatrixInv() * OvbMatrix4().Scale(1 / drawScale);

    const bool parallel = camera.IsParallel();
    bool unchanged = false;
    WithGeomapInfo(view, [&](OvvGeomapInfo& info) {
        // The projection matrix counts only for parallel views. The new camera is stored before
        // the search, so a repeated call with it returns true without searching, even when this
        // search finds no tile.
        unchanged = parallel == info.IsPreMapSearchOrtho() &&
                    modelview.IsEqualMatrix(info.GetPreMapSearchModelViewMatrix()) &&
                    (!parallel || camera.GetProjectionMatrix().IsEqualMatrix(info.GetPreMapSearchPrjMatrix()));
        if (!unchanged) {
            info.SetPreMapSearchOrtho(parallel);
            info.SetPreMapSearchModelViewMatrix(modelview);
            info.SetPreMapSearchPrjMatrix(camera.GetProjectionMatrix());
        }
    });
    if (unchanged)
        return true;

    const Frustum f = FrustumOf(camera);
    const double viewportHeight = camera.GetViewportHeight();
    // Also refuses a volume whose top lies below its bottom, since the difference is then
    // negative.
    if (f.top - f.bottom < kTiny || viewportHeight < kTiny || (f.top - f.bottom) / viewportHeight < kTiny)
        return false;
    const double unitsPerPixel = (f.top - f.bottom) / viewportHeight;

    // Eye coordinates are drawing units: the reference depth is scaled as the model is.
    const OvbCoord3 reference =
        OvbCoord3((f.left + f.right) / 2, (f.bottom + f.top) / 2,
                  parallel ? (f.right - f.left) / 2 : f.zNear + kPerspectiveReferenceDepthMM * drawScale) *
        modelviewInv;
    const double horizon = tiles::CalcDistHorizon(reference.z());
    int zoom = kFallbackZoom;
    // The lowest level whose width is below the horizon wins, because the scan ends at the first
    // match.
    for (int z = 0; z < tiles::kZoomLevels; ++z) {
        if (horizon > state.zoomWidthsMM[static_cast<std::size_t>(z)]) {
            zoom = z;
            break;
        }
    }

    // Drops what an earlier camera position of this view still had waiting; requests of other
    // views stay.
    ClearTileViewRequest(view);
    const std::optional<proj::LonLat> centre =
        state.transformation->Forward({reference.x() / 1000, reference.y() / 1000});
    int centreX = 0, centreY = 0;
    if (!centre || !tiles::long2tilex(centre->longitude, zoom, centreX) ||
        !tiles::lat2tiley(centre->latitude, zoom, centreY))
        return false; // Outside the system's area: no tile.
    {
        const std::lock_guard lock(GeomapLock());
        // The worker now serves this view first. lastSearch starts empty because GetTileInfo
        // appends to it; tiles of other views stay protected by their drawing lists.
        state.priorityView = view;
        state.lastSearch.clear();
    }

    const double lastTile = tiles::TilesPerRow(zoom) - 1;
    std::vector<OvvGeomapTileAddress> accepted;
    std::deque<OvvGeomapTileAddress> work;
    for (const auto& [dx, dy] : kBaseOffsets) {
        const double x = static_cast<double>(centreX) + dx, y = static_cast<double>(centreY) + dy;
        // Tiles past the edge of the map are skipped, not wrapped round to the other side.
        if (x < 0 || y < 0 || x > lastTile || y > lastTile)
            continue;
        if (GetTileInfo(view, zoom, static_cast<int>(x), static_cast<int>(y), camera, modelview, unitsPerPixel, mapZ)) {
            accepted.emplace_back(zoom, static_cast<int>(x), static_cast<int>(y));
            work.push_back(accepted.back());
        }
    }
    if (accepted.empty())
        return false;
    // Published before the refinement, so the coarse tiles can be drawn while finer ones are
    // sought.
    WithGeomapInfo(view, [&](OvvGeomapInfo& info) { info.SetDrawingTile(accepted); });
    // Works first in, first out, so coarser tiles are accepted and requested before finer ones.
    // Parents stay in the list beside their children.
    for (; !work.empty(); work.pop_front()) {
        const OvvGeomapTileAddress tile = work.front();
        if (tile.GetZoom() >= tiles::kFinestZoom)
            continue;
        for (int i = 0; i < 4; ++i) {
            // Tile (5, 3) has the children (10, 6), (10, 7), (11, 6) and (11, 7), in this order.
            const int x = 2 * tile.GetTileX() + (i >= 2 ? 1 : 0), y = 2 * tile.GetTileY() + i % 2;
            if (GetTileInfo(view, tile.GetZoom() + 1, x, y, camera, modelview, unitsPerPixel, mapZ)) {
                accepted.emplace_back(tile.GetZoom() + 1, x, y);
                work.push_back(accepted.back());
            }
        }
        WithGeomapInfo(view, [&](OvvGeomapInfo& info) { info.SetDrawingTile(accepted); });
    }
    return true;
}

} // namespace ovbase
