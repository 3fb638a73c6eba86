/*
 * Lays a grid of texture tiles over a plane, builds texture coordinates for it, imports and
 * exports its images and draws it. The layout comes from UpdateTextureManageInfo or
 * SetTextureManageInfo. CalcTextureBaseCoordTransformationInfo turns its U vector and the plane's
 * first loop into a frame where the outline spans 0 to 1, and the tile boxes, tessellation, import
 * and export work from that frame. Tile ids and draw keys are held row by row. When drawing with a
 * key, the detail tiles go first, because DrawSimpleTexturePlane fills in what their bookkeeping
 * shows as still undrawn.
 */
#include "ovbase/primitives/OvmPrimitiveElementPlane.h"

#include "ovbase/draw/elements/OvvTextureList.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/foundation/OvuOptionalLibManager.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovbase {
namespace {

/// Tiles per millimetre of texture extent.
constexpr double kTilesPerMM = 1 / OvmPrimitiveElementPlaneData::kTileWidth;
/// A shorter texture U vector from a file means no layout.
constexpr double kMinTextureULength = 0.001;
/// The u axis may lean out of the plane by no more than this cosine.
constexpr double kMaxULean = 0.000001;
// Lower bound for du and dv, which the frame divides by; an outline that is a straight line along
// u would otherwise give dv = 0.
constexpr double kMinExtent = 0.000001;
/// More tile corners than a plane can sensibly have; larger counts from a file are damage.
constexpr double kMaxGridPoints = 1 << 20;
constexpr std::int32_t kNoTile = OvmPrimitiveElementData::kTransparentTexture;

/// The grid has a row and a column of corners more than there are tiles, so a count of 0 still costs corners.
bool IsTileCount(double tilesX, double tilesY) {
    // Worked out in double, so large counts cannot overflow, and a NaN fails the comparisons. 1023
    // by 1023 tiles need 1024 * 1024 corners and just pass; 1024 by 1023 do not.
    return tilesX >= 0 && tilesY >= 0 && (tilesX + 1) * (tilesY + 1) <= kMaxGridPoints;
}

// A negative id means that the tile has no image of its own.
int CountSetTiles(const std::vector<std::int32_t>& ids) {
    return static_cast<int>(std::ranges::count_if(ids, [](std::int32_t id) { return id >= 0; }));
}

// Rounding can put a point on the edge of the outline slightly outside 0 to 1.
float Clamp01(double value) {
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

OvbVector3 Direction(const OvbCoord3& point) {
    return point - OvbCoord3();
}

// The result can be null. Import and export test for that, and CutDetailImage relies on its caller
// having done so.
const OvuOptionalLibManager* ModuleLoader() {
    return OrvaneBaseEnv::GetInstance().GetOvuOptionalLibManager();
}

/// A plane's texture frame and where it puts the tile corners, in absolute coordinates. Corner (c, r) lies c tile
/// widths along u and r along v from the frame's corner, except that the last ones lie at the extents du and dv.
struct TileFrame {
    enum Result { kNoFrame, kSingular, kFramed };

    OvbMatrix4 toBase;
    double du = 0;
    double dv = 0;
    double width = 0;
    int tilesX = 0;
    int tilesY = 0;
    OvbCoord3 corner;
    OvbVector3 eu;
    OvbVector3 ev;

    /// kSingular, with an error entry, when the frame cannot be inverted.
    Result Make(const OvmPrimitiveElementPlaneData& plane) {
        // Both calls fail without a valid layout, so width and the tile counts are set together or
        // the frame is not used.
        if (!plane.CalcTextureBaseCoordTransformationInfo(toBase, du, dv) ||
            !plane.GetDetailTileTextureNum(tilesX, tilesY))
            return kNoFrame;
        OvbMatrix4 toModel = toBase;
        if (!toModel.Inverse()) {
            LogError("the texture frame is singular");
            return kSingular;
        }
        width = plane.CalcTextureTileWidth();
        corner = OvbCoord3() * toModel;
        // Transformed, the unit axes would be as long as du and dv; normalizing them lets Corner
        // step along them in model lengths.
        eu = (OvbVector3(1, 0, 0) * toModel).Normalize();
        ev = (OvbVector3(0, 1, 0) * toModel).Normalize();
        return kFramed;
    }

    OvbCoord3 Corner(int column, int row) const {
        // The tile count is rounded up, so the last tile may be narrower than the others. With
        // width 100 and du 250 there are 3 columns, and their corners lie at 0, 100, 200 and 250.
        const double su = column == tilesX ? du : column * width;
        const double sv = row == tilesY ? dv : row * width;
        return corner + eu * su + ev * sv;
    }
};

} // namespace

// Gives -1 for a tile outside the grid or when there is no layout, which the callers use as their
// range check. With 4 columns, tile (2, 1) has index 2 + 1 * 4 = 6.
int OvmPrimitiveElementPlaneData::TileIndex(int column, int row) const {
    if (!m_validLayout || column < 0 || row < 0 || column >= m_tilesX || row >= m_tilesY)
        return -1;
    return column + row * m_tilesX;
}

// Call this after the tile counts have changed: the keys must have one entry per tile, since the
// drawing code indexes them with TileIndex. Any key other than 0 then counts as new.
void OvmPrimitiveElementPlaneData::ResetTileDrawKeys() {
    m_tileDrawKeys.assign(static_cast<std::size_t>(m_tilesX) * static_cast<std::size_t>(m_tilesY), 0);
    m_lastDrawKey = 0;
    m_detailTilesDrawn = 0;
}

// Works out a layout for a plane that has none and leaves an existing one alone, so repeated calls
// do not lose tile ids. With fewer than two hull points nothing changes.
void OvmPrimitiveElementPlaneData::UpdateTextureManageInfo() {
    if (m_validLayout)
        return;
    const Loop& hull = GetConvexHullArray();
    if (hull.size() < 2)
        return;
    // Set before the frame is calculated, because that calculation refuses to run without a valid
    // layout; it is taken back below if the frame or the tile count is unusable.
    m_validLayout = true;
    m_setTileCount = 0;
    // The direction gives the u axis and the length gives the tile width, which
    // CalcTextureTileWidth reads back.
    m_textureU = CalcMinimumAreaRectangleDirection(hull, m_normal) * kTileWidth;
    m_tileIDs.clear();

    OvbMatrix4 frame;
    double du = 0;
    double dv = 0;
    const bool framed = CalcTextureBaseCoordTransformationInfo(frame, du, dv);
    // Rounded up so that the tiles cover the whole outline: an extent of 2.5 tile widths gives 3
    // tiles. The values stay double until IsTileCount has accepted them, as converting an
    // oversized one to int would be undefined.
    const double tilesX = std::ceil(du * kTilesPerMM);
    const double tilesY = std::ceil(dv * kTilesPerMM);
    if (!framed || !IsTileCount(tilesX, tilesY)) {
        m_validLayout = false;
        return;
    }
    m_tilesX = static_cast<int>(tilesX);
    m_tilesY = static_cast<int>(tilesY);
    m_tileIDs.assign(static_cast<std::size_t>(m_tilesX) * static_cast<std::size_t>(m_tilesY), kNoTile);
    SetTextureImageID(kNoTexture);
    ResetTileDrawKeys();
    // Texture coordinates and the tile grid belong to the tessellation, so a new layout has to
    // force a new one.
    InvalidateVertexNormal();
}

// Takes over a stored layout. A U vector that is too short or a grid that is too large leaves the
// plane without a layout and with both counts at 0.
void OvmPrimitiveElementPlaneData::SetTextureManageInfo(const OvbVector3& uVector, int tilesX, int tilesY,
                                                        const std::vector<std::int32_t>& ids) {
    m_textureU = uVector;
    m_validLayout = uVector.Length() > kMinTextureULength && IsTileCount(tilesX, tilesY);
    m_tilesX = m_validLayout ? tilesX : 0;
    m_tilesY = m_validLayout ? tilesY : 0;
    m_tileIDs = ids;
    m_setTileCount = 0;
    if (!m_validLayout)
        return;
    // Makes the list fit the grid whatever its length was: missing ids become kNoTile and surplus
    // ones are dropped. The set tiles are counted afterwards so that dropped ids do not count.
    m_tileIDs.resize(static_cast<std::size_t>(m_tilesX) * static_cast<std::size_t>(m_tilesY), kNoTile);
    m_setTileCount = CountSetTiles(m_tileIDs);
    ResetTileDrawKeys();
    InvalidateVertexNormal();
}

// Without a layout only uVector is written; the counts and ids keep what the caller had in them.
void OvmPrimitiveElementPlaneData::GetTextureManageInfo(OvbVector3& uVector, int& tilesX, int& tilesY,
                                                        std::vector<std::int32_t>& ids) const {
    if (!m_validLayout) {
        uVector = {};
        return;
    }
    uVector = m_textureU;
    tilesX = m_tilesX;
    tilesY = m_tilesY;
    ids = m_tileIDs;
}

bool OvmPrimitiveElementPlaneData::GetDetailTileTextureNum(int& tilesX, int& tilesY) const {
    if (!m_validLayout)
        return false;
    tilesX = m_tilesX;
    tilesY = m_tilesY;
    return true;
}

bool OvmPrimitiveElementPlaneData::SetTileTextureImageID(int column, int row, std::int32_t id) {
    const int index = TileIndex(column, row);
    if (index < 0)
        return false;
    // Keeps the count equal to the number of ids that are not negative, so drawing need not scan
    // the grid. Replacing 7 by -1 gives 0 - 1 = -1, and replacing 7 by 9 gives 1 - 1 = 0.
    m_setTileCount += (id >= 0 ? 1 : 0) - (m_tileIDs[index] >= 0 ? 1 : 0);
    m_tileIDs[index] = id;
    return true;
}

std::int32_t OvmPrimitiveElementPlaneData::GetTileTextureImageID(int column, int row) const {
    const int index = TileIndex(column, row);
    return index < 0 ? kNoTile : m_tileIDs[index];
}

// Expects one id for each tile in row order and does not check the length. Going through
// SetTileTextureImageID keeps m_setTileCount right.
void OvmPrimitiveElementPlaneData::StoreTileIDs(const std::vector<std::int32_t>& ids) {
    for (int row = 0; row < m_tilesY; ++row) {
        for (int column = 0; column < m_tilesX; ++column)
            SetTileTextureImageID(column, row, ids[column + row * m_tilesX]);
    }
}

double OvmPrimitiveElementPlaneData::CalcTextureTileWidth() const {
    return m_validLayout ? m_textureU.Length() : 0;
}

// Builds the matrix that takes absolute coordinates to the texture frame: x and y run from 0 to 1
// over the extents of the first loop, and z is the distance from its mean depth. On failure the
// outputs are left as they were.
bool OvmPrimitiveElementPlaneData::CalcTextureBaseCoordTransformationInfo(OvbMatrix4& toBase, double& du,
                                                                          double& dv) const {
    if (!m_validLayout || m_loops.empty() || m_loops[0].size() < 2)
        return false;
    const OvbVector3 n = OvbVector3(m_normal).Normalize();
    const OvbVector3 a = OvbVector3(m_textureU).Normalize();
    if (std::abs(a % n) > kMaxULean)
        return false;
    // For vectors % is the dot product and * the cross product. With a and n perpendicular, b lies
    // in the plane and c comes out equal to n.
    const OvbVector3 b = (a * n).Normalize();
    const OvbVector3 c = (b * a).Normalize();

    double uMin = std::numeric_limits<double>::max();
    double uMax = std::numeric_limits<double>::lowest();
    double vMin = uMin;
    double vMax = uMax;
    double wSum = 0;
    for (const OvbCoord3& point : m_loops[0]) {
        const OvbVector3 p = Direction(point);
        uMin = std::min(uMin, p % a);
        uMax = std::max(uMax, p % a);
        vMin = std::min(vMin, p % b);
        vMax = std::max(vMax, p % b);
        wSum += p % c;
    }
    du = std::max(uMax - uMin, kMinExtent);
    dv = std::max(vMax - vMin, kMinExtent);

    const OvbVector3 columns[] = {a * (1 / du), b * (1 / dv), c};
    // Shifts the smallest projection to 0. If u runs from 100 to 350, du is 250, and a point at
    // 225 maps to 225 / 250 - 100 / 250 = 0.5.
    const double offsets[] = {-uMin / du, -vMin / dv, -wSum / static_cast<double>(m_loops[0].size())};
    toBase.Initialize();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row)
            toBase.Value(row, column) = columns[column][row];
        toBase.Value(3, column) = offsets[column];
    }
    return true;
}

// Nothing is scaled here, because x and y of the texture frame already are u and v;
// ConvertUVCoordToTextureBaseCoord is the plain inverse.
void OvmPrimitiveElementPlaneData::ConvertTextureBaseCoordToUVCoord(const OvbCoord3& point, double& u, double& v,
                                                                    double& depth) const {
    u = point.x();
    v = point.y();
    depth = point.z();
}

void OvmPrimitiveElementPlaneData::ConvertUVCoordToTextureBaseCoord(double u, double v, OvbCoord3& point,
                                                                    double depth) const {
    point = {u, v, depth};
}

bool OvmPrimitiveElementPlaneData::CalcTilePlaneRoughMMBox(int column, int row, OvbBox& box) const {
    TileFrame frame;
    if (TileIndex(column, row) < 0 || frame.Make(*this) != TileFrame::kFramed)
        return false;
    // The tile may lie at an angle to the model axes, so all four corners are needed. The tile is
    // taken whole, even where the plane's outline cuts through it.
    box = OvbBox(frame.Corner(column, row), frame.Corner(column, row));
    for (const auto& [c, r] : {std::pair{column + 1, row}, {column, row + 1}, {column + 1, row + 1}})
        box += OvbBox(frame.Corner(c, r), frame.Corner(c, r));
    return true;
}

// A frame that fails leaves the plane without texture coordinates and tiles; only a singular one stops the
// tessellation, so that the next call tries again.
bool OvmPrimitiveElementPlaneData::BuildTextureArrays(const OvbCoord3& origin) const {
    // Cleared before anything can fail, so that coordinates of an earlier layout never stay beside
    // new fans.
    m_fanTextureCoords.clear();
    m_tileGrid.clear();
    m_gridTextureUV.clear();
    TileFrame frame;
    const TileFrame::Result framed = frame.Make(*this);
    if (framed != TileFrame::kFramed)
        return framed == TileFrame::kNoFrame;
    const auto addUV = [](OvmDrawArray& coords, const OvbCoord3& point) {
        coords.insert(coords.end(), {Clamp01(point.x()), Clamp01(point.y())});
    };
    for (const OvmDrawArray& points : m_fans.points) {
        // Added even for an empty fan, because DrawSimpleTexturePlane pairs coordinates and fans
        // by position.
        OvmDrawArray& coords = m_fanTextureCoords.emplace_back();
        for (std::size_t i = 0; i + 2 < points.size(); i += 3)
            addUV(coords, (origin + OvbVector3(points[i], points[i + 1], points[i + 2])) * frame.toBase);
    }
    // One more row and column than there are tiles, pushed in the order in which DrawTileQuad
    // calculates its indices.
    for (int row = 0; row <= m_tilesY; ++row) {
        for (int column = 0; column <= m_tilesX; ++column) {
            const OvbCoord3 point = frame.Corner(column, row);
            m_tileGrid.push_back(OvbCoord3() + (point - origin));
            addUV(m_gridTextureUV, point * frame.toBase);
        }
    }
    return true;
}

bool OvmPrimitiveElementPlaneData::IsSetExportableTextureImage() const {
    return m_validLayout && OvmPrimitiveElementData::IsSetExportableTextureImage();
}

// Registers a simple image for the whole plane and, from the detail image, one image per tile. If
// only a detail image is given, the simple one is made by reducing it. A path that is given but
// not found fails the import even if the other file exists.
OV_RESULT OvmPrimitiveElementPlaneData::ImportTextureImage(const std::wstring& simplePath,
                                                           const std::wstring& detailPath, OvvTextureList* list,
                                                           bool consume, const std::wstring& workFolder) {
    if (!m_validLayout)
        return OV_RESULT_NO_TEXTURE;
    if (!list)
        return OV_RESULT_MISSING_INPUT;
    // These only pick the failure answered; the images are looked at exactly when they are registered.
    const bool hasSimple = !simplePath.empty() && platform::FoundFile(simplePath);
    const bool hasDetail = !detailPath.empty() && platform::FoundFile(detailPath);
    if ((!simplePath.empty() && !hasSimple) || (!detailPath.empty() && !hasDetail) || (!hasSimple && !hasDetail) ||
        workFolder.empty() || !platform::FoundFolder(workFolder))
        return OV_RESULT_MISSING_INPUT;
    const OvuOptionalLibManager* loader = ModuleLoader();
    if (!loader) {
        LogError("the environment is not initialised");
        return OV_RESULT_NO_MODULE_LOADER;
    }

    // The caller's images are copied and only deleted once everything has worked, so that a failure keeps them.
    std::wstring simple = simplePath;
    bool moveSimple = false;
    bool makeTiles = hasDetail;
    if (!hasSimple) {
        const std::wstring reduced = workFolder + L"/reductionImage.png";
        switch (loader->ExecuteCreateReductionImage(detailPath, reduced, GetStandardSimpleTextureImageResolution())) {
        case OvuOptionalLibManager::Reduction_MissingLibrary: return OV_RESULT_MISSING_OPTIONAL_LIBRARY;
        case OvuOptionalLibManager::Reduction_Failed: return OV_RESULT_FAILED;
        case OvuOptionalLibManager::Reduction_Written:
            simple = reduced;
            moveSimple = true;
            break;
        case OvuOptionalLibManager::Reduction_NotNeeded:
            // The detail image serves as the simple one, so there is nothing to gain from tiles.
            // It is the caller's file, hence moveSimple stays false.
            simple = detailPath;
            makeTiles = false;
            break;
        default: return OV_RESULT_IMAGE_REFUSED;
        }
    }
    // What a refused tile takes back, so that "refused" means nothing was imported.
    const std::uint64_t firstNewID = list->GetNextTextureID();
    const std::int32_t formerID = GetTextureImageID();
    const std::vector<std::int32_t> formerTileIDs = m_tileIDs;
    std::uint64_t id = 0;
    const bool registered = list->RegisterTextureImageFile(simple, {}, moveSimple, id);
    if (moveSimple)
        platform::RemoveFile(simple); // the reduced image, had it to be copied
    if (!registered) {
        LogError("the texture list refused the simple image");
        return OV_RESULT_IMAGE_REFUSED;
    }
    SetTextureImageID(static_cast<std::int32_t>(id));

    // A stored layout may have 0 tiles in a direction, which leaves nothing to cut.
    if (makeTiles && m_tilesX >= 1 && m_tilesY >= 1) {
        const OV_RESULT cut = CutDetailImage(detailPath, *list, workFolder);
        // Only a refusal is rolled back; after any other failure of the cutting the new simple
        // image stays in place.
        if (cut == OV_RESULT_IMAGE_REFUSED) {
            list->UnregisterTextureImagesFrom(firstNewID);
            StoreTileIDs(formerTileIDs);
            SetTextureImageID(formerID);
        }
        if (cut != OV_RESULT_SUCCESS)
            return cut;
    } else {
        // Clears the tiles of an earlier import, which would otherwise be drawn in place of the
        // new simple image.
        StoreTileIDs(std::vector<std::int32_t>(m_tileIDs.size(), kNoTile));
    }
    if (consume) {
        platform::RemoveFile(simplePath);
        platform::RemoveFile(detailPath);
    }
    return OV_RESULT_SUCCESS;
}

// A tile the module did not write has no image; that it did not is known only when the system says that its file is not
// there. A tile the list refuses, one that cannot be looked at included, fails the import, so that the caller keeps its
// sources.
OV_RESULT OvmPrimitiveElementPlaneData::CutDetailImage(const std::wstring& detailPath, OvvTextureList& list,
                                                       const std::wstring& workFolder) {
    OvbMatrix4 frame;
    double du = 0;
    double dv = 0;
    if (!CalcTextureBaseCoordTransformationInfo(frame, du, dv))
        return OV_RESULT_TEXTURE_FRAME_FAILED;
    std::vector<std::wstring> tilePaths;
    tilePaths.reserve(m_tileIDs.size());
    // The number in the file name is the tile's index, so position i means the same tile here, in
    // the module's output and in m_tileIDs.
    for (std::size_t i = 0; i < m_tileIDs.size(); ++i)
        tilePaths.push_back(workFolder + L"/Detail_" + std::to_wstring(i) + L".png");
    const OV_RESULT cut = ModuleLoader()->ExecuteCreateDividePlaneDetailTextureImage(
        du, dv, CalcTextureTileWidth(), m_tilesX, m_tilesY, detailPath, tilePaths);
    if (cut != OV_RESULT_SUCCESS)
        return cut;

    // Collected apart and stored after the last registration, so a refusal midway leaves m_tileIDs
    // untouched.
    std::vector<std::int32_t> ids(tilePaths.size(), kNoTile);
    for (std::size_t i = 0; i < tilePaths.size(); ++i) {
        std::uint64_t id = 0;
        const platform::LookUp look = platform::Look(tilePaths[i]);
        if (look.Absent())
            continue;
        if (look.Unknown())
            LogWarning("cannot look at the tile image " + platform::ToUtf8(tilePaths[i]) + ": " +
                       platform::ErrorText(look.error));
        if (!list.RegisterTextureImageFile({}, tilePaths[i], true, id)) {
            // The caller takes back what was registered; the tiles not yet taken are this import's own files.
            for (std::size_t rest = i; rest < tilePaths.size(); ++rest)
                platform::RemoveFile(tilePaths[rest]);
            return OV_RESULT_IMAGE_REFUSED;
        }
        ids[i] = static_cast<std::int32_t>(id);
    }
    StoreTileIDs(ids);
    return OV_RESULT_SUCCESS;
}

// Gives one result for the simple image and one for the detail image. The simple image is written
// first, and its result is returned even when the detail export fails.
std::pair<OV_RESULT, OV_RESULT> OvmPrimitiveElementPlaneData::ExportTextureImage(const std::wstring& simplePath,
                                                                                 const std::wstring& detailPath,
                                                                                 const OvvTextureList* list) const {
    if (!list)
        return {OV_RESULT_MISSING_INPUT, OV_RESULT_MISSING_INPUT};
    if (!m_validLayout)
        return {OV_RESULT_NO_TEXTURE, OV_RESULT_NO_TEXTURE};
    const OV_RESULT simple = simplePath.empty()
                                 ? OV_RESULT_NO_TEXTURE
                                 : OvmPrimitiveElementData::ExportTextureImage(simplePath, {}, list).first;
    if (detailPath.empty() || m_tilesX < 1 || m_tilesY < 1)
        return {simple, OV_RESULT_NO_TEXTURE};
    const OvuOptionalLibManager* loader = ModuleLoader();
    if (!loader) {
        LogError("the environment is not initialised");
        return {simple, OV_RESULT_NO_MODULE_LOADER};
    }
    OvbMatrix4 frame;
    double du = 0;
    double dv = 0;
    if (!CalcTextureBaseCoordTransformationInfo(frame, du, dv))
        return {simple, OV_RESULT_TEXTURE_FRAME_FAILED};
    std::vector<std::wstring> tilePaths;
    tilePaths.reserve(m_tileIDs.size());
    for (const std::int32_t id : m_tileIDs)
        tilePaths.push_back(id >= 0 ? list->GetTextureImagePath(id, OvvTextureList::TEXTURE_QUALITY_DETAIL) : L"");
    return {simple, loader->ExecuteMergePlaneDetailTexture(du, dv, CalcTextureTileWidth(), m_tilesX, m_tilesY,
                                                           tilePaths, detailPath)};
}

// Drawing. The grid and the texture coordinates exist only while the tessellation and the layout are valid and the
// frame could be built; without them nothing is drawn from them.

void OvmPrimitiveElementPlaneData::DrawTileQuad(int column, int row, bool detail) const {
    // A row has m_tilesX + 1 corners. With 3 columns, tile (1, 1) uses corners 5, 9, 10 and 6.
    // Going along v first and then u makes the quad counter-clockwise as seen from the side the
    // normal points to.
    const auto corner = [&](int c, int r) { return static_cast<std::size_t>(c + r * (m_tilesX + 1)); };
    const std::size_t corners[] = {corner(column, row), corner(column, row + 1), corner(column + 1, row + 1),
                                   corner(column + 1, row)};
    const float detailUV[][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    glBegin(GL_QUADS);
    glNormal3d(m_normal.x(), m_normal.y(), m_normal.z());
    for (int i = 0; i < 4; ++i) {
        const std::size_t k = corners[i];
        // A detail image covers exactly its own tile, so it is used from 0 to 1; the simple image
        // covers the whole plane, so the tile takes its share of it.
        if (detail)
            glTexCoord2fv(detailUV[i]);
        else
            glTexCoord2f(m_gridTextureUV[2 * k], m_gridTextureUV[2 * k + 1]);
        glVertex3d(m_tileGrid[k].x(), m_tileGrid[k].y(), m_tileGrid[k].z());
    }
    glEnd();
}

// Draws one tile with its own image and records it under the key. The count rises with each call,
// so it stands for distinct tiles only if a tile is drawn once per key.
void OvmPrimitiveElementPlaneData::DrawDetailTextureTilePlane(int column, int row, std::uint32_t key) const {
    const int index = TileIndex(column, row);
    if (!IsValidVertexNormal() || index < 0 ||
        m_tileGrid.size() != static_cast<std::size_t>(m_tilesX + 1) * static_cast<std::size_t>(m_tilesY + 1))
        return;
    DrawTileQuad(column, row, true);
    if (key == m_lastDrawKey) {
        ++m_detailTilesDrawn;
    } else {
        m_lastDrawKey = key;
        m_detailTilesDrawn = 1;
    }
    m_tileDrawKeys[index] = key;
}

bool OvmPrimitiveElementPlaneData::IsNeedDrawSimpleTexturePlane(std::uint32_t key) const {
    if (!m_validLayout || !IsValidVertexNormal())
        return false;
    // With 6 set tiles and 4 drawn under this key the simple image is still needed; after the
    // sixth it is not.
    return key != m_lastDrawKey || m_detailTilesDrawn < m_setTileCount;
}

void OvmPrimitiveElementPlaneData::DrawSimpleTexturePlane(std::uint32_t key) const {
    if (!m_validLayout || !IsValidVertexNormal())
        return;
    // Some detail tiles are already there, so drawing the whole plane would cover them again. Only
    // tiles that have an id but were not drawn under this key are filled in; tiles without an id
    // are left out.
    if (key == m_lastDrawKey && m_detailTilesDrawn > 0) {
        if (m_detailTilesDrawn >= m_setTileCount || m_gridTextureUV.size() != 2 * m_tileGrid.size() ||
            m_tileGrid.empty())
            return;
        for (int row = 0; row < m_tilesY; ++row) {
            for (int column = 0; column < m_tilesX; ++column) {
                const int index = column + row * m_tilesX;
                if (m_tileIDs[index] >= 0 && m_tileDrawKeys[index] != key)
                    DrawTileQuad(column, row, false);
            }
        }
        return;
    }
    // Without a usable frame there are no coordinates, and the fans are still drawn, just without
    // them.
    const bool textured = m_fanTextureCoords.size() == m_fans.points.size();
    for (std::size_t i = 0; i < m_fans.points.size(); ++i) {
        const OvmDrawArray& points = m_fans.points[i];
        glBegin(GL_TRIANGLE_FAN);
        for (std::size_t v = 0; 3 * v + 2 < points.size(); ++v) {
            if (textured && 2 * v + 1 < m_fanTextureCoords[i].size())
                glTexCoord2fv(&m_fanTextureCoords[i][2 * v]);
            glNormal3fv(&m_fans.normals[i][3 * v]);
            glVertex3fv(&points[3 * v]);
        }
        glEnd();
    }
}

} // namespace ovbase
