/*
 * Keeps the polygons that limit drawing, answers how points and square grid cells lie against
 * them, paints them into a mask image and picks the grid tiles around the camera.
 * SetValidAreaForRestrictDraw leaves each polygon either empty or closed, with the first corner
 * repeated at the end, and the tests and the painter rely on that form. Tests without a polygon
 * argument use the stored area and answer true while the restriction is off.
 */
#include "draw/ManagerState.h"
#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

// The restricted draw area, the geometry of grid cells against it, and the grid tiles around the camera.
namespace ovbase {
namespace {

using Polygon = OvvDrawMethodManager::ValidAreaPolygon;

constexpr std::size_t kMinClosedPoints = 4; ///< Three corners and the first again.
constexpr int kMaskSide = 4096;
constexpr double kMaskMargin = 0.1; ///< Model units around the area, so that its edges lie inside the image.
constexpr int kOutlinePixels = 2;

/// Even-odd rule. A vertex within 1 unit of the point's height counts as 1 unit higher, which keeps a ray through a
/// vertex from counting it twice.
bool IsInside(double x, double y, const Polygon& polygon) {
    // The polygon must repeat its first corner: the loop takes neighbouring pairs and adds no
    // closing edge. A ray runs from the point towards larger x, and an odd number of edges hit
    // means inside. For (5, 5) in a square from 0 to 10, the edge at x = 0 lies behind and the one
    // at x = 10 is hit, so there is one crossing.
    if (polygon.size() < kMinClosedPoints)
        return false;
    bool inside = false;
    for (std::size_t k = 0; k + 1 < polygon.size(); ++k) {
        const auto [x1, y1raw] = polygon[k];
        const auto [x2, y2raw] = polygon[k + 1];
        const double y1 = std::abs(y1raw - y) < 1 ? y1raw + 1 : y1raw;
        const double y2 = std::abs(y2raw - y) < 1 ? y2raw + 1 : y2raw;
        // After the shift no vertex lies at the point's height: a distance d between -1 and 1
        // becomes d + 1, which is above 0. An edge that passes this test therefore has its ends on
        // opposite sides, and y2 - y1 below cannot be zero.
        if (!((y1 < y && y < y2) || (y2 < y && y < y1)))
            continue;
        if (x > x1 && x > x2)
            continue;
        if ((x < x1 && x < x2) || x < (y - y1) / (y2 - y1) * (x2 - x1) + x1)
            inside = !inside;
    }
    return inside;
}

/// Whether two closed segments meet; touching counts.
bool Cross(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c,
           std::pair<double, double> d) {
    const auto [x1, y1] = a;
    const auto [x2, y2] = b;
    const auto [x3, y3] = c;
    const auto [x4, y4] = d;
    // Needed for segments on one line, where both products below are 0: (0, 0)-(1, 1) and (2,
    // 2)-(3, 3) are told apart just by their boxes.
    if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
        std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
        return false;
    // A positive product means that c and d lie on the same side of the line through a and b. The
    // next test asks the same of a and b against the line through c and d; a product of 0 is a
    // touch.
    if (((x1 - x3) * (y1 - y2) + (y3 - y1) * (x1 - x2)) * ((x1 - x4) * (y1 - y2) + (y4 - y1) * (x1 - x2)) > 0)
        return false;
    return ((y1 - y3) * (x3 - x4) + (x3 - x1) * (y3 - y4)) * ((y2 - y3) * (x3 - x4) + (x3 - x2) * (y3 - y4)) <= 0;
}

/// The cell's corners and its centre.
std::array<std::pair<double, double>, 5> TestPoints(double x, double y, double w) {
    return {{{x, y}, {x, y + w}, {x + w, y}, {x + w, y + w}, {x + w / 2, y + w / 2}}};
}

/// Fills the polygons white by the even-odd rule into an image of opaque black, and outlines them. The image has
/// 16 million pixels and is made again whenever the area changes, so rows and spans are written whole.
class MaskPainter {
public:
    MaskPainter(std::vector<unsigned char>& pixels) : m_pixels(pixels) {
        constexpr std::size_t kRowBytes = std::size_t{4} * kMaskSide;
        // Resizing keeps what the caller's vector already held, so the whole image is written: the
        // first row pixel by pixel, the others as copies of it.
        m_pixels.resize(kRowBytes * kMaskSide);
        constexpr unsigned char kOpaqueBlack[4] = {0, 0, 0, 0xFF};
        for (int x = 0; x < kMaskSide; ++x)
            std::memcpy(&m_pixels[std::size_t{4} * x], kOpaqueBlack, 4);
        for (int row = 1; row < kMaskSide; ++row)
            std::memcpy(&m_pixels[kRowBytes * row], m_pixels.data(), kRowBytes);
    }

    void Fill(const std::vector<std::array<int, 2>>& corners) {
        std::vector<double> crossings;
        for (int row = 0; row < kMaskSide; ++row) {
            // Rows are sampled at their centres. Corners are whole numbers, so none lies at this
            // height, and horizontal edges fail the test below, which keeps its division from
            // meeting zero.
            const double y = row + 0.5;
            crossings.clear();
            for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
                const auto [x1, y1] = corners[k];
                const auto [x2, y2] = corners[k + 1];
                if ((y1 <= y) != (y2 <= y))
                    crossings.push_back(x1 + (y - y1) / (y2 - y1) * (x2 - x1));
            }
            std::ranges::sort(crossings);
            for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
                // Takes the pixels whose centres lie in the span: crossings at 2 and 5 give
                // ceil(1.5) = 2 to floor(4.5) = 4. Filling only adds white, so overlapping
                // polygons join instead of cancelling out.
                const int from = std::max(0, static_cast<int>(std::ceil(crossings[i] - 0.5)));
                const int to = std::min(kMaskSide - 1, static_cast<int>(std::floor(crossings[i + 1] - 0.5)));
                if (from <= to)
                    std::memset(&m_pixels[Offset(from, row)], 0xFF, std::size_t{4} * (to - from + 1));
            }
        }
    }

    void Outline(const std::vector<std::array<int, 2>>& corners) {
        for (std::size_t k = 0; k + 1 < corners.size(); ++k) {
            const auto [x1, y1] = corners[k];
            const auto [x2, y2] = corners[k + 1];
            // One step per pixel of the longer axis leaves no gaps, and the minimum of 1 keeps a
            // zero-length edge from dividing by zero. From (0, 0) to (4, 2) the rows are 0, 0, 1,
            // 1, 2.
            const int steps = std::max({std::abs(x2 - x1), std::abs(y2 - y1), 1});
            for (int s = 0; s <= steps; ++s) {
                const int x = x1 + (x2 - x1) * s / steps;
                const int y = y1 + (y2 - y1) * s / steps;
                // The 2 by 2 block covers offsets -1 and 0. It leaves a mark even for a polygon
                // too thin to hold a pixel's centre, and White clips it at the image border.
                for (int dy = 0; dy < kOutlinePixels; ++dy)
                    for (int dx = 0; dx < kOutlinePixels; ++dx)
                        White(x + dx - kOutlinePixels / 2, y + dy - kOutlinePixels / 2);
            }
        }
    }

private:
    static std::size_t Offset(int x, int y) {
        return 4 * (static_cast<std::size_t>(y) * kMaskSide + static_cast<std::size_t>(x));
    }

    void White(int x, int y) {
        if (x >= 0 && y >= 0 && x < kMaskSide && y < kMaskSide)
            std::memset(&m_pixels[Offset(x, y)], 0xFF, 4);
    }

    std::vector<unsigned char>& m_pixels;
};

bool IsDrawable(const OvmPointCloud* tile) {
    return tile && tile->IsShow() && tile->IsOpened() && tile->IsLoaded();
}

} // namespace

void OvvDrawMethodManager::SetRestrictDrawAreaMode(bool on) {
    if (on == IsRestrictDrawAreaMode())
        return;
    OvvDisplaySettings::SetRestrictDrawAreaMode(on);
    RedrawAllViews();
}

void OvvDrawMethodManager::SetValidAreaForRestrictDraw(const std::vector<ValidAreaPolygon>& polygons) {
    // Drawing threads read the area without a lock.
    const OvvAsyncDrawPointCloud::StopDrawing stopped;
    // Held in an optional so that it can be let go before the redraw at the end, while drawing
    // stays stopped.
    std::optional<OvmFiles::CriticalSectionForFiles> projectLock(std::in_place);
    for (OvmFiles* project : OvmFilesManager::GetInstance().GetFilesArray()) {
        for (OvuGridPointCloudInfoManager* grid :
             project ? project->GetGridPocInfoManagerArray() : std::vector<OvuGridPointCloudInfoManager*>{}) {
            if (grid)
                grid->ClearValidAreaCache();
        }
    }
    if (OvvPointCloudDrawMethod* method = GetPointCloudDrawMethod())
        method->InvalidateValidAreaImageForRestrictDraw();

    std::vector<ValidAreaPolygon>& area = m_state->validArea;
    area = polygons;
    constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
    for (ValidAreaPolygon& polygon : area) {
        if (polygon.empty())
            continue;
        // A corner at infinity or not a number has no place in the image of the area, nor in any test against it.
        if (!std::ranges::all_of(polygon,
                                 [](const auto& p) { return std::isfinite(p.first) && std::isfinite(p.second); })) {
            LogError("a polygon of the restricted draw area has a corner that is not a finite number: it is left out");
            polygon.clear();
            continue;
        }
        const auto [x0, y0] = polygon.front();
        const auto [xn, yn] = polygon.back();
        // An open triangle of 3 points becomes 4 and stays; 2 different points become 3 and are
        // cleared below. Cleared polygons remain in the list as empty entries, so positions still
        // match the caller's.
        if (std::abs(x0 - xn) > kEpsilon || std::abs(y0 - yn) > kEpsilon)
            polygon.push_back(polygon.front());
        if (polygon.size() < kMinClosedPoints)
            polygon.clear();
    }
    // The area cuts the grid tiles' points in every view: a picture cut otherwise is not shown again. Outside the
    // project lock, as invalidating may stop drawing, which goes before that lock.
    projectLock.reset();
    RedrawAllViews();
}

const std::vector<OvvDrawMethodManager::ValidAreaPolygon>& OvvDrawMethodManager::GetValidAreaForRestrictDraw() const {
    return m_state->validArea;
}

void OvvDrawMethodManager::CreateValidAreaImageForRestrictDraw(int& width, int& height,
                                                               std::vector<unsigned char>& pixels, double& scale,
                                                               std::pair<double, double>& origin) const {
    // These values stand when there is no area, or one too large: a single pixel of zeros, scale 1
    // and origin 0.
    width = height = 1;
    pixels.assign(4, 0);
    scale = 1.0;
    origin = {0, 0};
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const ValidAreaPolygon& polygon : m_state->validArea) {
        for (const auto& [x, y] : polygon) {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    if (minX > maxX)
        return;
    minX -= kMaskMargin, minY -= kMaskMargin, maxX += kMaskMargin, maxY += kMaskMargin;
    const double span = std::max(maxX - minX, maxY - minY);
    // Corners so far apart that their distance overflows would all land on pixels that no number names.
    if (!std::isfinite(span)) {
        LogError("the restricted draw area is too large for its image");
        return;
    }
    // One scale for both axes keeps the shape, so the shorter axis fills just part of the image.
    // Corners from 0 to 99.8 get a span of 100 with the margins and a factor of 40.96, and x =
    // 49.9 lands on (49.9 + 0.1) * 40.96 = 2048.
    scale = 1 / span;
    origin = {minX, minY};
    const double factor = scale * kMaskSide;

    MaskPainter painter(pixels);
    for (const ValidAreaPolygon& polygon : m_state->validArea) {
        std::vector<std::array<int, 2>> corners;
        for (const auto& [x, y] : polygon)
            corners.push_back({static_cast<int>((x - minX) * factor), static_cast<int>((y - minY) * factor)});
        painter.Fill(corners);
        painter.Outline(corners);
    }
    width = height = kMaskSide;
}

bool OvvDrawMethodManager::IsPointInsideValidArea(double x, double y, const std::vector<ValidAreaPolygon>& polygons) {
    return std::ranges::any_of(polygons, [&](const ValidAreaPolygon& polygon) { return IsInside(x, y, polygon); });
}

bool OvvDrawMethodManager::IsPointInsideValidArea(double x, double y) const {
    return !IsRestrictDrawAreaMode() || IsPointInsideValidArea(x, y, m_state->validArea);
}

bool OvvDrawMethodManager::IsGridDataInValidAreaForRestrictDraw(double x, double y, double w,
                                                                const std::vector<ValidAreaPolygon>& polygons) {
    const auto points = TestPoints(x, y, w);
    for (const ValidAreaPolygon& polygon : polygons) {
        if (polygon.size() < kMinClosedPoints)
            continue;
        // Three tests, as none is enough alone: a corner of the polygon in the cell, a test point
        // of the cell in the polygon, or an edge across a diagonal. A long strip from x = 2 to 3
        // through a cell from 0 to 10 passes the first two unseen, but its edge meets a diagonal
        // at (2, 2).
        for (std::size_t k = 0; k + 1 < polygon.size(); ++k) {
            const auto [px, py] = polygon[k];
            if (px >= x && px <= x + w && py >= y && py <= y + w)
                return true;
        }
        for (const auto& [px, py] : points) {
            if (IsInside(px, py, polygon))
                return true;
        }
        for (std::size_t k = 0; k + 1 < polygon.size(); ++k) {
            if (Cross(polygon[k], polygon[k + 1], {x, y}, {x + w, y + w}) ||
                Cross(polygon[k], polygon[k + 1], {x, y + w}, {x + w, y}))
                return true;
        }
    }
    return false;
}

bool OvvDrawMethodManager::IsGridDataInValidAreaForRestrictDraw(double x, double y, double w) const {
    return !IsRestrictDrawAreaMode() || IsGridDataInValidAreaForRestrictDraw(x, y, w, m_state->validArea);
}

bool OvvDrawMethodManager::IsGridDataCompletelyIncludedInValidArea(double x, double y, double w,
                                                                   const std::vector<ValidAreaPolygon>& polygons) {
    const auto points = TestPoints(x, y, w);
    // Carried over from polygon to polygon, so two that each take some of the cell's points count
    // together. The answer rests on these five points.
    std::array<bool, 5> covered{};
    for (const ValidAreaPolygon& polygon : polygons) {
        if (polygon.size() < kMinClosedPoints)
            continue;
        for (std::size_t i = 0; i < points.size(); ++i)
            covered[i] = covered[i] || IsInside(points[i].first, points[i].second, polygon);
        if (std::ranges::all_of(covered, std::identity()))
            return true;
    }
    return false;
}

bool OvvDrawMethodManager::IsGridDataCompletelyIncludedInValidArea(double x, double y, double w) const {
    return !IsRestrictDrawAreaMode() || IsGridDataCompletelyIncludedInValidArea(x, y, w, m_state->validArea);
}

// The list holds bare pointers: a listener must be removed before it is destroyed, and one added
// twice is told twice. Removal takes out all its entries.
void OvvDrawMethodManager::AddGridPocRequestListener(GridPocRequestListener* listener) {
    m_state->gridRequestListeners.push_back(listener);
}

void OvvDrawMethodManager::RemoveGridPocRequestListener(GridPocRequestListener* listener) {
    std::erase(m_state->gridRequestListeners, listener);
}

void OvvDrawMethodManager::NotifyGridPointCloudRequest(const std::wstring& fileName) {
    // The loop runs over the list itself, so a listener must not add or remove any while it is
    // being told.
    for (GridPocRequestListener* listener : m_state->gridRequestListeners) {
        if (listener)
            listener->NotifyGridPointCloudRequest(fileName);
    }
}

bool OvvDrawMethodManager::IsNowDownloadingGridPointCloud(const std::wstring& fileName) {
    return std::ranges::any_of(m_state->gridRequestListeners, [&](GridPocRequestListener* listener) {
        return listener && listener->IsNowDownloadingGridPointCloud(fileName);
    });
}

void OvvDrawMethodManager::AcceptDrawGridByEyePoint(VisitDrawGridOperationInterface& visitor,
                                                    const OvvDrawMethodManagerViewInfo& view, const OvbCoord3&,
                                                    int level, std::int32_t x, std::int32_t y, double,
                                                    double drawScale) {
    // The camera's own cell is visited without asking whether its tile is drawable or in view,
    // which is left to the visitor; the eight neighbours are checked first.
    visitor.Visit(level, x, 0, y, 0);
    const OvuGridPointCloudInfoManager* grid = visitor.GetGridPointCloudInfoManager();
    if (!grid) {
        LogError("the grid visit has no grid-tile manager");
        return;
    }
    // A cell at the edge of what an int numbers has no neighbour beyond it.
    const auto neighbour = [](std::int32_t cell, int step) -> std::optional<std::int32_t> {
        // Added in 64 bits, as 2147483647 + 1 would overflow an int before it could be compared.
        const std::int64_t next = std::int64_t{cell} + step;
        if (next < std::numeric_limits<std::int32_t>::min() || next > std::numeric_limits<std::int32_t>::max())
            return std::nullopt;
        return static_cast<std::int32_t>(next);
    };
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            const std::optional<std::int32_t> nx = neighbour(x, dx), ny = neighbour(y, dy);
            if ((dx == 0 && dy == 0) || !nx || !ny)
                continue;
            const OvmPointCloud* tile = grid->GetGridPointCloud(*nx, *ny, level, false);
            double box[2][3];
            if (!IsDrawable(tile) || !tile->GetMMBoxTransformedWithMatrix(box, false))
                continue;
            // A transform can swap the two corners along an axis, so the box is put back in order
            // before it is tested against the view.
            const OvbBox sorted(
                {std::min(box[0][0], box[1][0]), std::min(box[0][1], box[1][1]), std::min(box[0][2], box[1][2])},
                {std::max(box[0][0], box[1][0]), std::max(box[0][1], box[1][1]), std::max(box[0][2], box[1][2])});
            if (OvuGridPointCloudInfoManager::CheckInsideViewVolume(view, sorted, drawScale))
                visitor.Visit(level, *nx, 0, *ny, 0);
        }
    }
}

} // namespace ovbase
