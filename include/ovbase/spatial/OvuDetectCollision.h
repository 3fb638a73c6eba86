#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbCoord3.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <cstdint>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvmPointCloud;

/// Whether a body, given as sample points and placed by a matrix, runs into the scanned surroundings, judged from the
/// depth data that the projects keep for their clouds: a cell in which the scanner saw a surface within the body's
/// range of distances is a collision; surfaces seen behind the body in every cell it covers prove it free.
///
/// Also writes that depth data (GenerateDepthMap). The loops run on the default team of parallel threads; the caller
/// keeps the projects still, and one object runs one detection at a time.
class OVBASE_API OvuDetectCollision {
public:
    enum LASTSTATUS : int {
        kNotRun = 0,       ///< Or switched off by STM_SKIP_DETECT_COLLISION.
        kDone = 1,         ///< Every output point fitted.
        kOverCapacity = 2, ///< More output points than the capacity.
        kRefused = 3       ///< The setup is invalid.
    };

    OvuDetectCollision() = default;
    OvuDetectCollision(const OvuDetectCollision&) = default;
    OvuDetectCollision& operator=(const OvuDetectCollision&) = default;
    virtual ~OvuDetectCollision();

    /// Sample points x, y, z in the body's coordinates (mm), borrowed until the detection.
    void Setup(OvmFiles* files, std::uint64_t count, const float* points);
    void Setup(const std::vector<int>& ids, std::uint64_t count, const float* points);
    /// Six floats appended to `out` per colliding cell; points `first` to `last` (inclusive; negative: the ends).
    void SetupEx(OvmFiles* files, std::vector<float>* out, const std::vector<OvbCoord3>* points, std::int32_t first,
                 std::int32_t last);
    void SetupEx(const std::vector<int>& ids, std::vector<float>* out, const std::vector<OvbCoord3>* points,
                 std::int32_t first, std::int32_t last);

    /// Writes the nearest and farthest scanned point of each colliding cell to `points` (at most `capacity`), in
    /// world or body coordinates; `*count` may exceed the capacity. Always true: see GetLastStatus.
    bool DoDetect(const OvbMatrix4& matrix, std::uint64_t capacity, std::uint64_t* count, float* points,
                  bool worldCoordinates);
    /// 1 collision, 0 proven free, -1 undetermined, switched off or refused.
    long DoDetectEx(const OvbMatrix4& matrix);

    void SetTargetPointCloudNumMax_for_DetailedCheck(std::int32_t count) { m_detailedCheckTarget = count; }
    long GetTargetPointCloudNumMax_for_DetailedCheck() const { return m_detailedCheckTarget; }
    void SetTargetPointCloudNumMax_for_Limitter(std::int32_t count) { m_limiter = count; }
    long GetTargetPointCloudNumMax_for_Limitter() const { return m_limiter; }
    /// Area (mm²) the body shows a scanner; 0 or less uses every sample point.
    void SetArea(double area) { m_area = area; }
    double GetArea() const { return m_area; }
    void SetWithVisibleScanOnly(bool visibleOnly) { m_visibleScansOnly = visibleOnly; }
    bool IsWithVisibleScanOnly() const { return m_visibleScansOnly; }
    /// Decides with the redundancy how many trajectory segments are examined (mm); 0 or less examines none.
    void SetRegionHalfWidth(double halfWidth) { m_regionHalfWidth = halfWidth; }
    double GetRegionHalfWidth() const { return m_regionHalfWidth; }
    void SetRedunduncy(double redundancy) { m_redundancy = redundancy; }
    double GetRedunduncy() { return m_redundancy; }
    LASTSTATUS GetLastStatus() const { return m_lastStatus; }

    /// Writes the ".dpm" file of every cloud of the project; true when one of them succeeded.
    static bool GenerateDepthMap(const OvmFiles& files, int windowSize, int columns, double planeTolerance,
                                 double pitch, double cellSize);
    /// One cloud; the masks (256 bytes or null) pick the points that the collision detection is to see.
    static bool GenerateDepthMap(OvmPointCloud* cloud, const unsigned char* visibleLayers,
                                 const unsigned char* pickableLayers, int windowSize, int columns,
                                 double planeTolerance, double pitch, double cellSize);

private:
    class Run;

    /// Of whichever input is set.
    std::uint64_t PointTotal() const;
    /// The float input, only while it counts: a count of 0 makes it none, whatever pointer is left beside it.
    const float* FloatInput() const { return m_floatPointCount != 0 ? m_floatPoints : nullptr; }

    std::vector<int> m_projectIds;
    LASTSTATUS m_lastStatus = kNotRun;
    bool m_visibleScansOnly = true;
    bool m_worldCoordinates = true;
    std::uint64_t m_floatPointCount = 0;
    const float* m_floatPoints = nullptr;
    const std::vector<OvbCoord3>* m_coordPoints = nullptr;
    std::uint64_t m_outputCapacity = 0;
    std::uint64_t* m_outputCount = nullptr;
    float* m_outputPoints = nullptr;
    std::vector<float>* m_outputVector = nullptr;
    long m_detailedCheckTarget = 4;
    long m_limiter = 10;
    double m_area = -1.0;
    long m_firstIndex = -1;
    long m_lastIndex = -1;
    double m_regionHalfWidth = 1000.0;
    double m_redundancy = 2.5;
};

} // namespace ovbase
