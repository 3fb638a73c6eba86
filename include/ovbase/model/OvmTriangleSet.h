#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <cstdint>
#include <memory>

namespace wql {
class WqmGpMultiTriangleCreator;
class WqmTriangleSet;
} // namespace wql

namespace ovbase {

/// A mesh that the host fills (SetSize, SetPoint, SetTriangle, then Create) to sample its surface or to look for the
/// points inside it. Failures answer false without a log entry.
class OVBASE_API OvmTriangleSet {
public:
    OvmTriangleSet();
    virtual ~OvmTriangleSet();

    bool SetSize(std::uint64_t vertexCount, std::uint64_t triangleCount);
    bool SetPoint(std::uint64_t index, float x, float y, float z);
    bool SetTriangle(std::uint64_t index, std::uint64_t vertex0, std::uint64_t vertex1, std::uint64_t vertex2);
    /// Replaces the mesh of an earlier call, even when it fails.
    bool Create();

    /// Writes x, y, z of `count` points spread evenly over the surface, in the mesh's own coordinates. They are drawn
    /// with `rand`, so `srand` makes them repeatable. False before Create and for a mesh without area.
    bool GenerateSamplePointsOnSurface(std::uint64_t count, float* points) const;

    /// Kept for those who use the mesh; nothing here applies it.
    const OvbMatrix4& GetMatrix() const { return m_matrix; }
    void SetMatrix(OvbMatrix4 matrix) { m_matrix = matrix; }

    /// The wql::WqmTriangleSet; null before Create.
    void* ModifyRawData();

private:
    std::unique_ptr<wql::WqmGpMultiTriangleCreator> m_creator;
    std::unique_ptr<wql::WqmTriangleSet> m_triangleSet;
    OvbMatrix4 m_matrix;
};

} // namespace ovbase
