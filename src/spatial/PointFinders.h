#pragma once

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/spatial/OvuFind3DPoint.h"
#include "ovbase/spatial/OvuVisitPoints.h"

#include <limits>

// The visitors behind OvuFind3DPoint. Each serves one search on the caller's thread.
namespace ovbase::finders {

/// Carries points by a cloud's own matrix, kept from the cloud's last point; the common affine case without the
/// homogeneous divide. A grid tile opened for a search is deleted after it, and the next tile may get its address:
/// `Forget` on every change of cloud makes the next point read its own cloud's matrix.
class PointPlacer {
public:
    OvbCoord3 Apply(const OvmPointCloud* cloud, const float position[3]);
    void Forget() { m_cloud = nullptr; }

private:
    const OvmPointCloud* m_cloud = nullptr;
    OvbMatrix4 m_matrix;
    bool m_affine = false;
};

/// The point that a view shows nearest to a pick depth within a small square of pixels.
class PointFinder final : public OvuVisitPoints {
public:
    PointFinder(const OvvDrawMethodManagerViewInfo& view, const OvvClipPlanes& clipPlanes, double drawScale,
                const double input[3], ScreenPoint pixel, int halfSquare, double depthTolerance);

    void OnFilesChanged(const OvmFiles* files) override;
    void OnPointCloudChanged(const OvmPointCloud* cloud) override;
    int CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) override;
    /// Passes only a point in the square and depth range that is no worse than the best so far.
    int CheckPointPosition(const OvmPointCloud* cloud, const float position[3]) override;
    void VisitPoint(const OvmPointCloud* cloud, const float position[3], const float*, const unsigned char*,
                    const unsigned char* layer, const std::uint16_t*) override;

    bool IsFound() const { return m_found; }
    /// In the coordinates of the total matrices, kept in double: far from the origin a float steps by half a metre.
    const OvbCoord3& GetFound() const { return m_foundPosition; }
    double GetPickDepth() const { return m_pickDepth; }

private:
    /// Pixel of a point given in device coordinates, clamped so that far points cannot overflow.
    std::pair<int, int> ToPixel(const OvbCoord3& device) const;
    int PixelX(double deviceX) const;
    int PixelY(double deviceY) const;
    /// Its distance from the pick depth when the point shows in the square and within the tolerance, else a negative
    /// number.
    double DepthDifference(const float position[3]) const;

    const OvvDrawMethodManagerViewInfo& m_view;
    const OvvClipPlanes& m_clipPlanes;
    const double m_drawScale;
    double m_pickDepth = 0;
    const double m_depthTolerance;
    int m_square[4];       ///< left, top, right, bottom
    const double m_width;  ///< of the viewport
    const double m_height; ///< of the viewport
    const unsigned char* m_layerVisible = nullptr;
    OvbMatrix4 m_total;
    OvbMatrix4 m_toScreen;
    bool m_toScreenAffine = false; ///< A parallel view: points need no homogeneous divide.
    OvbMatrix4 m_toEye;
    bool m_found = false;
    double m_bestDifference = std::numeric_limits<double>::max();
    OvbCoord3 m_foundPosition;
};

/// The nearest point straight above or below a position.
class VerticalNearestPointFinder final : public OvuVisitPoints {
public:
    VerticalNearestPointFinder(const double input[3], OvuFind3DPoint::FindVertical_SearchDirection direction,
                               double side, double gap);

    void OnFilesChanged(const OvmFiles* files) override;
    void OnPointCloudChanged(const OvmPointCloud*) override { m_place.Forget(); }
    int CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) override;
    int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kTake; }
    void VisitPoint(const OvmPointCloud* cloud, const float position[3], const float*, const unsigned char*,
                    const unsigned char* layer, const std::uint16_t*) override;

    bool IsFound() const { return m_found; }
    const OvbCoord3& GetBest() const { return m_best; }

private:
    double m_minX, m_maxX, m_minY, m_maxY;
    double m_upper, m_lower;
    const unsigned char* m_layerVisible = nullptr;
    OvuFind3DPoint::FindVertical_SearchDirection m_direction;
    PointPlacer m_place;
    bool m_found = false;
    OvbCoord3 m_best;
};

/// What grid visits of the two height searches share: the rectangle and the manager.
class RectangleFinder : public OvuVisitPoints {
public:
    RectangleFinder(OvvDrawMethodManager* manager, double minX, double minY, double maxX, double maxY)
        : m_manager(manager), m_minX(minX), m_minY(minY), m_maxX(maxX), m_maxY(maxY) {}

    OvvDrawMethodManager* GetDrawMethodManager() override { return m_manager; }
    GridCellAnswer CheckGridPointCloudRect(int level, double minX, double minY, double maxX, double maxY) override;

protected:
    bool MeetsRectangle(double minX, double minY, double maxX, double maxY) const {
        return minX <= m_maxX && maxX >= m_minX && minY <= m_maxY && maxY >= m_minY;
    }
    bool StrictlyInside(double minX, double minY, double maxX, double maxY) const {
        return minX > m_minX && maxX < m_maxX && minY > m_minY && maxY < m_maxY;
    }

    OvvDrawMethodManager* m_manager;
    double m_minX, m_minY, m_maxX, m_maxY;
};

/// The lowest and highest z of the boxes of the clouds that meet the rectangle; no point is visited.
class MinMaxRoughHeightFinder final : public RectangleFinder {
public:
    using RectangleFinder::RectangleFinder;

    int CheckPointCloud(const OvmPointCloud* cloud) override;
    int CheckNodeBox(const OvmPointCloud*, const float[2][3]) override { return kSkip; }
    int CheckPointPosition(const OvmPointCloud*, const float[3]) override { return kSkip; }
    void VisitPoint(const OvmPointCloud*, const float[3], const float*, const unsigned char*, const unsigned char*,
                    const std::uint16_t*) override {}

    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
};

/// Inside the rectangle, the lowest point above a floor and the highest point below a ceiling.
class MinMaxHeightPointFinder final : public RectangleFinder {
public:
    MinMaxHeightPointFinder(OvvDrawMethodManager* manager, double minX, double minY, double maxX, double maxY,
                            double floor, double ceiling)
        : RectangleFinder(manager, minX, minY, maxX, maxY), m_floor(floor), m_ceiling(ceiling) {}

    void OnFilesChanged(const OvmFiles* files) override;
    void OnPointCloudChanged(const OvmPointCloud*) override { m_place.Forget(); }
    int CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) override;
    /// Passes only a point that could become the lowest or the highest, which spares reading the others.
    int CheckPointPosition(const OvmPointCloud* cloud, const float position[3]) override;
    void VisitPoint(const OvmPointCloud* cloud, const float position[3], const float*, const unsigned char*,
                    const unsigned char* layer, const std::uint16_t*) override;

    double lowest = std::numeric_limits<double>::max();
    double highest = std::numeric_limits<double>::lowest();
    OvbCoord3 lowestPoint;
    OvbCoord3 highestPoint;

private:
    const double m_floor;
    const double m_ceiling;
    const unsigned char* m_layerVisible = nullptr;
    PointPlacer m_place;
};

} // namespace ovbase::finders
