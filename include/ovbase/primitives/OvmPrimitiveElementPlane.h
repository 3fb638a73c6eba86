#pragma once

#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbVector3.h"
#include "ovbase/primitives/OvmPrimitiveElement.h"
#include "ovbase/primitives/OvmPrimitiveElementSolid.h"

#include <cstdint>
#include <vector>

namespace ovbase {

class OvbBox;

/// A flat face fitted to scanned points: an outline (loop 0) with holes (the other loops), and for every edge a
/// connection record that tells whether it meets another element. It may carry a texture: a simple image over the
/// whole face and detail images on square tiles of 2000 mm.
///
/// Edge k of a loop runs from point k to point k + 1, the last one closing the loop. A record holds three values;
/// -1, -1, -1 (or a shorter record) is no connection, and only the first value is looked at.
/// Shape setters make the rough box dirty and, but for a new hole, the texture layout invalid; none of them clears the
/// drawing arrays, areas or hull: the drawing code forces the tessellation, or the host invalidates them.
class OVBASE_API OvmPrimitiveElementPlaneData : public OvmPrimitiveElementData {
public:
    using Loop = std::vector<OvbCoord3>;
    using LoopArray = std::vector<Loop>;
    using ConnectionEdge = std::vector<std::int32_t>;
    using ConnectionEdgeList = std::vector<ConnectionEdge>;
    using ConnectionEdgeArray = std::vector<ConnectionEdgeList>;

    /// Edge of a detail tile, in millimetres.
    static constexpr double kTileWidth = 2000;

    using OvmPrimitiveElementData::OvmPrimitiveElementData;

    ElementType GetType() const override { return PRIMITIVE_PLANE; }
    bool IsSupportTextureDrawing() const override { return true; }
    /// The box of the outline. False without one.
    bool UpdateRoughMMBox() const override;

    const LoopArray& GetAllPointArray() const { return m_loops; }
    int GetLoopNum() const { return static_cast<int>(m_loops.size()); }
    void ModifyAllPointArray(const LoopArray& loops);
    bool ModifyPointArray(int loop, const Loop& points);
    bool GetPointArray(int loop, Loop& points) const;
    int GetPointNum(int loop) const;
    /// Both only act on a plane without loops and records, and give every edge an empty record.
    void SetOuterPointArrayWithNoConnectionEdge(const Loop& points);
    void SetAllPointArrayWithNoConnectionEdge(const LoopArray& loops);
    /// Adds a hole; with `validate` only when the loops then still form a valid face. Keeps the texture layout.
    bool AddInnerPointArrayWithNoConnectionEdge(const Loop& points, bool validate);

    /// Notifies nobody.
    void SetNormal(const OvbVector3& normal) { m_normal = normal; }
    const OvbVector3& GetNormal() const { return m_normal; }
    /// The first point of the outline, which has at least three points.
    bool GetRefPointAndNormal(double point[3], float normal[3]) const;

    /// These notify nobody.
    void SetAllConnectionEdgeArray(const ConnectionEdgeArray& records) { m_connections = records; }
    const ConnectionEdgeArray& GetAllConnectionEdgeArray() const { return m_connections; }
    bool ModifyConnectionEdgeArray(int loop, const ConnectionEdgeList& records);
    void SetConnectionEdge(int loop, int edge, std::int32_t a, std::int32_t b, std::int32_t c);
    void GetConnectionEdge(int loop, int edge, std::int32_t& a, std::int32_t& b, std::int32_t& c) const;
    bool IsExistConnection() const;
    bool IsLoopFree(int loop) const;

    /// In square millimetres. Holes wound against the outline reduce the total; the outer area ignores holes.
    /// The values stay until the next tessellation or SetValidArea(false).
    bool GetArea(float& total, float& outer) const;
    bool IsValidArea() const { return m_validArea; }
    void SetValidArea(bool valid) const { m_validArea = valid; }
    /// Of the outline, counter-clockwise about the normal; the outline itself when it spans no area.
    const Loop& GetConvexHullArray() const;
    bool IsValidConvexHull() const { return m_validHull; }
    void SetValidConvexHull(bool valid) const { m_validHull = valid; }
    /// The unit direction of an edge of the smallest rectangle around `hull` in the plane of `normal`.
    static OvbVector3 CalcMinimumAreaRectangleDirection(const Loop& hull, const OvbVector3& normal);

    /// Fans of the face, outline polylines split by connection, and with a texture layout the texture coordinates
    /// and the tile grid. Relative vertices have the outline's first point as their origin.
    void RecalcDrawPointArray(bool force, bool relative) const;
    void InvalidateVertexNormal() const { SetValidVertexNormal(false); }
    const OvmDrawArrayList& GetDrawPointArray() const { return m_fans.points; }
    const OvmDrawArrayList& GetDrawNormalArray() const { return m_fans.normals; }
    const OvmDrawArrayList& GetDrawTextureArray() const { return m_fanTextureCoords; }
    const OvmDrawArrayList& GetDrawProfilePointArrayFree() const { return m_freeOutlines; }
    const OvmDrawArrayList& GetDrawProfilePointArrayConnect() const { return m_connectedOutlines; }
    /// What to add to the cached vertices to get model coordinates.
    const OvbCoord3& GetDrawOrigin() const { return m_drawOrigin; }

    // Texture layout: the U vector gives the texture's u direction and, by its length, the tile width. Tile (column,
    // row) has its id at column + row * tilesX; -2 (any negative id) is a tile without a detail image.
    void UpdateTextureManageInfo() override;
    /// As stored in a file. Counts that are negative, too large or overflow leave the layout invalid; missing ids are
    /// padded with -2.
    void SetTextureManageInfo(const OvbVector3& uVector, int tilesX, int tilesY, const std::vector<std::int32_t>& ids);
    void GetTextureManageInfo(OvbVector3& uVector, int& tilesX, int& tilesY, std::vector<std::int32_t>& ids) const;
    bool IsValidTextureManageInfo() const { return m_validLayout; }
    bool GetDetailTileTextureNum(int& tilesX, int& tilesY) const;
    bool SetTileTextureImageID(int column, int row, std::int32_t id);
    std::int32_t GetTileTextureImageID(int column, int row) const;
    double CalcTextureTileWidth() const;
    /// p x toBase = ((p . a - umin) / du, (p . b - vmin) / dv, distance from the mean plane).
    bool CalcTextureBaseCoordTransformationInfo(OvbMatrix4& toBase, double& du, double& dv) const override;
    void ConvertTextureBaseCoordToUVCoord(const OvbCoord3& point, double& u, double& v, double& depth) const override;
    void ConvertUVCoordToTextureBaseCoord(double u, double v, OvbCoord3& point, double depth) const override;
    bool CalcTilePlaneRoughMMBox(int column, int row, OvbBox& box) const;

    bool IsSetExportableTextureImage() const override;
    /// Registers the simple image and cuts the detail image into tile images in `workFolder`.
    OV_RESULT ImportTextureImage(const std::wstring& simplePath, const std::wstring& detailPath, OvvTextureList* list,
                                 bool consume, const std::wstring& workFolder) override;
    /// The detail image is merged from the tiles.
    std::pair<OV_RESULT, OV_RESULT> ExportTextureImage(const std::wstring& simplePath, const std::wstring& detailPath,
                                                       const OvvTextureList* list) const override;

    /// Calls of the element renderer, with the texture bound, in one pass identified by `key`.
    void DrawDetailTextureTilePlane(int column, int row, std::uint32_t key) const;
    bool IsNeedDrawSimpleTexturePlane(std::uint32_t key) const;
    void DrawSimpleTexturePlane(std::uint32_t key) const;

private:
    void OnChangedOutline();
    void InvalidateTextureLayout() { m_validLayout = false; }
    bool BuildTextureArrays(const OvbCoord3& origin) const;
    bool IsDrawable() const;
    int TileIndex(int column, int row) const;
    void ResetTileDrawKeys();
    void StoreTileIDs(const std::vector<std::int32_t>& ids);
    void DrawTileQuad(int column, int row, bool detail) const;
    OV_RESULT CutDetailImage(const std::wstring& detailPath, OvvTextureList& list, const std::wstring& workFolder);

    mutable OvmDrawPatchList m_fans;
    mutable OvmDrawArrayList m_fanTextureCoords;
    mutable OvmDrawArrayList m_freeOutlines;
    mutable OvmDrawArrayList m_connectedOutlines;
    mutable bool m_validHull = false;
    mutable Loop m_hull;
    mutable bool m_validArea = false;
    mutable float m_outerArea = 0;
    mutable float m_totalArea = 0;

    bool m_validLayout = false;
    mutable std::vector<OvbCoord3> m_tileGrid;  ///< (tilesY + 1) rows of tilesX + 1 corners, relative.
    mutable std::vector<float> m_gridTextureUV; ///< u, v of each corner in the simple image.
    int m_setTileCount = 0;
    mutable std::uint32_t m_lastDrawKey = 0;
    mutable int m_detailTilesDrawn = 0;
    mutable std::vector<std::uint32_t> m_tileDrawKeys;

    mutable bool m_relative = false;
    /// The last tessellation gave no fans; said once in the log, not at every draw.
    mutable bool m_undividable = false;
    mutable OvbCoord3 m_drawOrigin;
    LoopArray m_loops;
    OvbVector3 m_normal;
    ConnectionEdgeArray m_connections;
    OvbVector3 m_textureU;
    int m_tilesX = 0;
    int m_tilesY = 0;
    std::vector<std::int32_t> m_tileIDs;
};

class OVBASE_API OvmPrimitiveElementPlane : public OvmPrimitiveElementWithData<OvmPrimitiveElementPlaneData> {
public:
    using LoopArray = OvmPrimitiveElementPlaneData::LoopArray;
    using ConnectionEdgeArray = OvmPrimitiveElementPlaneData::ConnectionEdgeArray;

    void SetAllPointArray(const LoopArray& loops) { m_data.ModifyAllPointArray(loops); }
    const LoopArray& GetAllPointArray() const { return m_data.GetAllPointArray(); }
    void SetNormal(const OvbVector3& normal) { m_data.SetNormal(normal); }
    const OvbVector3& GetNormal() const { return m_data.GetNormal(); }
    void SetAllConnectionEdgeArray(const ConnectionEdgeArray& records) { m_data.SetAllConnectionEdgeArray(records); }
    const ConnectionEdgeArray& GetAllConnectionEdgeArray() const { return m_data.GetAllConnectionEdgeArray(); }
    void SetConnectionEdge(int loop, int edge, std::int32_t a, std::int32_t b, std::int32_t c) {
        m_data.SetConnectionEdge(loop, edge, a, b, c);
    }
    void GetConnectionEdge(int loop, int edge, std::int32_t& a, std::int32_t& b, std::int32_t& c) const {
        m_data.GetConnectionEdge(loop, edge, a, b, c);
    }
    bool ModifyConnectionEdgeArray(int loop, const OvmPrimitiveElementPlaneData::ConnectionEdgeList& records) {
        return m_data.ModifyConnectionEdgeArray(loop, records);
    }
    bool IsExistConnection() const { return m_data.IsExistConnection(); }
    bool IsLoopFree(int loop) const { return m_data.IsLoopFree(loop); }
    void SetOuterPointArrayWithNoConnectionEdge(const OvmPrimitiveElementPlaneData::Loop& points) {
        m_data.SetOuterPointArrayWithNoConnectionEdge(points);
    }
    void SetTextureManageInfo(const OvbVector3& uVector, int tilesX, int tilesY, const std::vector<std::int32_t>& ids) {
        m_data.SetTextureManageInfo(uVector, tilesX, tilesY, ids);
    }
    void GetTextureManageInfo(OvbVector3& uVector, int& tilesX, int& tilesY, std::vector<std::int32_t>& ids) const {
        m_data.GetTextureManageInfo(uVector, tilesX, tilesY, ids);
    }

protected:
    friend class OvmPrimitiveModel;
    OvmPrimitiveElementPlane() = default;
    ~OvmPrimitiveElementPlane() override = default;
};

} // namespace ovbase
