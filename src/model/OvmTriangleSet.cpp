#include "ovbase/model/OvmTriangleSet.h"

#include "model/SurfaceSampler.h"
#include "wql/WqmTriangleSet.h"

#include <utility>

namespace ovbase {

OvmTriangleSet::OvmTriangleSet() : m_creator(std::make_unique<wql::WqmGpMultiTriangleCreator>()) {}

OvmTriangleSet::~OvmTriangleSet() = default;

bool OvmTriangleSet::SetSize(std::uint64_t vertexCount, std::uint64_t triangleCount) {
    return m_creator->SetSize(vertexCount, triangleCount);
}

bool OvmTriangleSet::SetPoint(std::uint64_t index, float x, float y, float z) {
    return m_creator->SetPoint(index, x, y, z);
}

bool OvmTriangleSet::SetTriangle(std::uint64_t index, std::uint64_t vertex0, std::uint64_t vertex1,
                                 std::uint64_t vertex2) {
    return m_creator->SetTriangle(index, vertex0, vertex1, vertex2);
}

bool OvmTriangleSet::Create() {
    m_triangleSet = std::make_unique<wql::WqmTriangleSet>();
    return m_creator->Create(*m_triangleSet);
}

bool OvmTriangleSet::GenerateSamplePointsOnSurface(std::uint64_t count, float* points) const {
    if (!m_triangleSet || !points)
        return false;
    std::vector<SurfaceSampler::Triangle> triangles;
    for (auto it = m_triangleSet->GetBeginTriangle(); it != m_triangleSet->GetEndTriangle(); ++it) {
        float corners[9];
        if (!m_triangleSet->GetTrianglePoint(it.GetIndex(), corners))
            return false;
        triangles.push_back({OvbCoord3(corners), OvbCoord3(corners + 3), OvbCoord3(corners + 6)});
    }
    return SurfaceSampler(std::move(triangles)).Draw(count, points);
}

void* OvmTriangleSet::ModifyRawData() {
    return m_triangleSet.get();
}

} // namespace ovbase
