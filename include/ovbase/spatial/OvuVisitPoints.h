#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/spatial/GridVisit.h"

#include <cstdint>
#include <memory>

namespace wql {
class WqmGpPointEditorBase;
}

namespace ovbase {

class OvmFiles;
class OvmPointCloud;
class OvuGridPointCloudInfoManager;
class OvvDrawMethodManager;

/// Receives the points of loaded clouds one at a time.
///
/// A driver (the registry, a project, a cloud or the drawing) offers projects, grid cells, clouds, tree nodes and at
/// last points, and the visitor says at each level whether to go on. All calls come on the driver's thread, under the
/// project-data lock. Boxes, positions and normals are in the cloud's own coordinates.
class OVBASE_API OvuVisitPoints {
public:
    /// Answers of CheckNodeBox and CheckPointPosition; only the sign counts.
    static constexpr int kSkip = -1;
    static constexpr int kTestEachPoint = 0;
    static constexpr int kTake = 1;

    OvuVisitPoints();
    OvuVisitPoints(const OvuVisitPoints&) = delete;
    OvuVisitPoints& operator=(const OvuVisitPoints&) = delete;
    virtual ~OvuVisitPoints();

    /// The cloud last traversed by the kernel. The drawing does not set it: use the cloud handed to each call.
    virtual const OvmPointCloud* GetPointCloud() const { return m_pointCloud; }

    /// Asked between projects, between clouds and during a traversal; true ends the visit.
    virtual bool CheckAborted() { return false; }

    virtual void OnFilesChanged(const OvmFiles* /*files*/) {}
    virtual void OnGridPocInfoManagerChanged(const OvuGridPointCloudInfoManager* /*manager*/) {}
    virtual void OnPointCloudChanged(const OvmPointCloud* /*cloud*/) {}

    /// The manager on whose behalf grid tiles are opened.
    virtual OvvDrawMethodManager* GetDrawMethodManager() { return nullptr; }

    /// The cell is given in model units. By default the tiles of every level are visited.
    virtual GridCellAnswer CheckGridPointCloudRect(int level, double minX, double minY, double maxX, double maxY);

    /// 0 skips the cloud; only the tiles that a view draws are skipped by a negative answer instead.
    virtual int CheckPointCloud(const OvmPointCloud* /*cloud*/) { return 1; }

    /// kSkip drops the node with all below it, kTake takes its points without asking CheckPointPosition.
    virtual int CheckNodeBox(const OvmPointCloud* cloud, const float box[2][3]) = 0;
    virtual int CheckPointPosition(const OvmPointCloud* cloud, const float position[3]) = 0;

    /// An attribute that the cloud lacks is null. The pointers are valid during the call only.
    virtual void VisitPoint(const OvmPointCloud* cloud, const float position[3], const float normal[3],
                            const unsigned char color[4], const unsigned char* layer,
                            const std::uint16_t* intensity) = 0;

    /// The index of the current point in its cloud. Only the drawing provides it, so ask whether it is valid.
    virtual void SetPointUniqueIndex(std::uint64_t index);
    virtual void InvalidatePointUniqueIndex() { m_uniqueIndexValid = false; }
    virtual bool IsValidPointUniqueIndex() const { return m_uniqueIndexValid; }
    virtual std::uint64_t GetPointUniqueIndex() const { return m_uniqueIndex; }

private:
    friend class OvmPointCloudInternal;

    std::unique_ptr<wql::WqmGpPointEditorBase> m_editor; ///< Turns the kernel's callbacks into calls of this visitor.
    const OvmPointCloud* m_pointCloud = nullptr;
    std::uint64_t m_uniqueIndex = 0;
    bool m_uniqueIndexValid = false;
};

} // namespace ovbase
