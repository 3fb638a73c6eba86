#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/online/OvvGeomapTileAddress.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ovbase {

/// One view's map background: whether it is shown, how, and what its last tile search found.
class OVBASE_API OvvGeomapInfo {
public:
    /// One tile's image with its corners in model millimetres (z 0): north-west, south-west, south-east, north-east.
    struct _TextureCache {              // NOLINT(bugprone-reserved-identifier): its public name, which hosts use
        std::vector<std::uint8_t> rgba; ///< Rows from the top (north) row down.
        std::array<OvbCoord3, 4> corners{};
        int width = 0;
        int height = 0;
    };

    OvvGeomapInfo() = default;
    virtual ~OvvGeomapInfo() = default;
    OvvGeomapInfo(const OvvGeomapInfo&) = default;
    OvvGeomapInfo& operator=(const OvvGeomapInfo&) = default;

    double GetMapZPos() const { return m_mapZ; }
    void SetMapZPos(double z) { m_mapZ = z; }
    bool IsMapDisplay() const { return m_display; }
    void SetMapDisplay(bool display) { m_display = display; }
    /// Drawn as a background before the scene instead of at its height.
    bool IsIgnoreZPos() const { return m_ignoreZ; }
    void SetMapIgnoreZPos(bool ignore) { m_ignoreZ = ignore; }
    int GetMapOpacity() const { return m_opacity; }
    void SetMapOpacity(int opacity) { m_opacity = opacity; }

    bool IsPreMapSearchOrtho() const { return m_preSearchParallel; }
    void SetPreMapSearchOrtho(bool parallel) { m_preSearchParallel = parallel; }
    const OvbMatrix4& GetPreMapSearchModelViewMatrix() const { return m_preSearchModelview; }
    void SetPreMapSearchModelViewMatrix(const OvbMatrix4& matrix) { m_preSearchModelview = matrix; }
    const OvbMatrix4& GetPreMapSearchPrjMatrix() const { return m_preSearchProjection; }
    void SetPreMapSearchPrjMatrix(const OvbMatrix4& matrix) { m_preSearchProjection = matrix; }

    /// Raised whenever a tile of this view is served or found ready.
    unsigned long GetDrawingCounter() const { return m_drawingCounter; }
    void SetDrawingCounter(unsigned long counter) { m_drawingCounter = counter; }
    void AddDrawingCounter() { ++m_drawingCounter; }
    /// The drawing counter when the textures were last prepared.
    unsigned long GetPreDrawingCounter() const { return m_preDrawingCounter; }
    void SetPreDrawingCounter(unsigned long counter) { m_preDrawingCounter = counter; }
    bool IsDiffDrawingCounter() const { return m_drawingCounter != m_preDrawingCounter; }

    const std::vector<OvvGeomapTileAddress>& GetDrawingTile() const { return m_drawingTiles; }
    void SetDrawingTile(const std::vector<OvvGeomapTileAddress>& tiles) { m_drawingTiles = tiles; }

    /// One list per zoom level once prepared.
    const std::vector<std::vector<_TextureCache>>& GetTextureCache() const { return m_textures; }
    void SetTextureCache(const std::vector<std::vector<_TextureCache>>& textures) { m_textures = textures; }
    bool IsEmptyTextureCache() const { return m_textures.empty(); }
    const OvbBox& GetMapBox() const { return m_mapBox; }
    void SetMapBox(const OvbBox& box) { m_mapBox = box; }

private:
    double m_mapZ = 0;
    bool m_display = false;
    bool m_ignoreZ = false;
    int m_opacity = 255;
    bool m_preSearchParallel = true;
    OvbMatrix4 m_preSearchModelview;
    OvbMatrix4 m_preSearchProjection;
    unsigned long m_drawingCounter = 0;
    unsigned long m_preDrawingCounter = 0;
    std::vector<OvvGeomapTileAddress> m_drawingTiles;
    std::vector<std::vector<_TextureCache>> m_textures;
    OvbBox m_mapBox;
};

} // namespace ovbase
