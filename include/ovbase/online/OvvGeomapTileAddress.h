#pragma once

#include "ovbase/foundation/Export.h"

#include <tuple>

namespace ovbase {

/// A web map tile: zoom level, column and row, and the view that asked for it (-1 for none).
class OVBASE_API OvvGeomapTileAddress {
public:
    OvvGeomapTileAddress(int zoom = 0, int tileX = 0, int tileY = 0, int viewId = -1)
        : m_viewId(viewId), m_zoom(zoom), m_tileX(tileX), m_tileY(tileY) {}
    virtual ~OvvGeomapTileAddress() = default;
    OvvGeomapTileAddress(const OvvGeomapTileAddress&) = default;
    OvvGeomapTileAddress& operator=(const OvvGeomapTileAddress&) = default;

    int GetViewID() const { return m_viewId; }
    int GetZoom() const { return m_zoom; }
    int GetTileX() const { return m_tileX; }
    int GetTileY() const { return m_tileY; }

    bool operator==(const OvvGeomapTileAddress& other) const {
        return m_viewId == other.m_viewId && m_zoom == other.m_zoom && m_tileX == other.m_tileX &&
               m_tileY == other.m_tileY;
    }
    /// By zoom, then column, then row.
    bool operator<(const OvvGeomapTileAddress& other) const {
        return std::tie(m_zoom, m_tileX, m_tileY, m_viewId) <
               std::tie(other.m_zoom, other.m_tileX, other.m_tileY, other.m_viewId);
    }

private:
    int m_viewId;
    int m_zoom;
    int m_tileX;
    int m_tileY;
};

} // namespace ovbase
