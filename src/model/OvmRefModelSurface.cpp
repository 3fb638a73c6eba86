#include "ovbase/model/OvmRefModel.h"

#include "hbx/HbxModelStatus.h"
#include "model/ContentChanges.h"
#include "model/SurfaceSampler.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/spatial/OvuDetectCollision.h"

#include <algorithm>
#include <new>
#include <utility>

namespace ovbase {
namespace {

constexpr std::size_t kSampleCount = 200'000;

/// Calls `visit` with each record at and below `root`, made resident, until it fails.
template <class Visit>
bool ForEachRecord(std::uint64_t ownerId, hbx::HbxOutOfCoreKey root, Visit visit) {
    for (std::vector pending{root}; !pending.empty();) {
        const hbx::HbxOutOfCoreData* record = hbx::HbxOutOfCoreManager::GetOutOfCoreData(ownerId, pending.back());
        pending.pop_back();
        if (!record || !record->Activate() || !visit(*record))
            return false;
        for (hbx::HbxOutOfCoreKey child : record->children) {
            if (child != hbx::kNoKey)
                pending.push_back(child);
        }
    }
    return true;
}

void AppendFace(const hbx::HbxFace& face, const hbx::GMatrix4& matrix, std::vector<double>& vertices,
                std::vector<unsigned long>& indices) {
    const unsigned long first = vertices.size() / 3;
    for (std::size_t i = 0; i < face.vertices.size(); i += 3) {
        hbx::GCoord3 vertex{face.vertices[i], face.vertices[i + 1], face.vertices[i + 2]};
        vertex *= matrix;
        for (int axis = 0; axis < 3; ++axis)
            vertices.push_back(static_cast<float>(vertex[axis]));
    }
    for (std::size_t i = 0; i < face.indices.size(); i += 3) {
        const unsigned long a = first + face.indices[i];
        const unsigned long b = first + face.indices[i + 1];
        const unsigned long c = first + face.indices[i + 2];
        if (a != b && b != c && c != a)
            indices.insert(indices.end(), {a, b, c});
    }
}

} // namespace

bool OvmRefModel::ConvertToTriangleSet(std::vector<double>& vertices, std::vector<unsigned long>& indices,
                                       int level) const {
    vertices.clear();
    indices.clear();
    const hbx::HbxInstance* root = GetRootInstance();
    if (!root)
        return false;

    const std::uint64_t ownerId = m_model->GetKeyOwner().id;
    const auto appendInstance = [&](const hbx::HbxInstance& instance) {
        // A part without a shape has nothing to add.
        if (instance.levels.empty())
            return true;
        return ForEachRecord(ownerId, instance.Level(level), [&](const hbx::HbxOutOfCoreData& shape) {
            for (const hbx::HbxFace& face : shape.Faces())
                AppendFace(face, instance.matrix, vertices, indices);
            return true;
        });
    };
    return ForEachRecord(ownerId, root->assembly, [&](const hbx::HbxOutOfCoreData& node) {
        return std::ranges::all_of(node.instances, appendInstance);
    });
}

void OvmRefModel::SampleSurface() const {
    std::vector<double> vertices;
    std::vector<unsigned long> indices;
    if (!ConvertToTriangleSet(vertices, indices, 0))
        return;
    std::vector<SurfaceSampler::Triangle> triangles(indices.size() / 3);
    for (std::size_t i = 0; i < indices.size(); ++i)
        triangles[i / 3][i % 3] = OvbCoord3(&vertices[3 * indices[i]]);

    const SurfaceSampler sampler(std::move(triangles));
    try {
        std::vector<float> samples(3 * kSampleCount);
        if (sampler.Draw(kSampleCount, samples.data())) {
            m_samplePoints = std::move(samples);
            m_surfaceArea = sampler.Area();
        }
    } catch (const std::bad_alloc&) {
        m_samplePoints.clear();
    }
}

void OvmRefModel::ClearSamplePoints() {
    m_samplePoints = std::vector<float>();
    m_surfaceArea = -1.0;
}

bool OvmRefModel::IntersectionQuery::Matches(const IntersectionQuery& other) const {
    constexpr double kTolerance = 1e-12;
    return structureChangeCount == other.structureChangeCount && contentChanges == other.contentChanges &&
           ownMatrix.IsEqualMatrix(other.ownMatrix, kTolerance) && placement.IsEqualMatrix(other.placement, kTolerance);
}

bool OvmRefModel::IsIntersectWithPointClouds(const OvbMatrix4& matrix, bool visibleScansOnly) const {
    Intersection& last = m_intersections[visibleScansOnly];
    const IntersectionQuery query{OvmFilesManager::GetInstance().GetFilesStructureChangeCount(), ContentChangeCount(),
                                  GetMatrix(), matrix};
    if (m_samplePoints.empty()) {
        SampleSurface();
        m_intersections = {};
    }
    if (!last.query || !last.query->Matches(query))
        last = {query, DetectHits(matrix, visibleScansOnly)};
    return !last.hits.empty();
}

const std::vector<float>& OvmRefModel::GetPointIntersect(bool visibleScansOnly) const {
    return m_intersections[visibleScansOnly].hits;
}

std::vector<float> OvmRefModel::DetectHits(const OvbMatrix4& placement, bool visibleScansOnly) const {
    constexpr std::uint64_t kMaxHitPoints = 50'000;
    if (m_samplePoints.empty())
        return {};
    std::vector<int> ids;
    OvmFilesManager::GetInstance().GatherDrawFilesID(ids);
    OvuDetectCollision detection;
    detection.Setup(ids, m_samplePoints.size() / 3, m_samplePoints.data());
    detection.SetWithVisibleScanOnly(visibleScansOnly);
    std::vector<float> hits(3 * kMaxHitPoints);
    std::uint64_t count = 0;
    detection.DoDetect(placement, kMaxHitPoints, &count, hits.data(), false);
    hits.resize(3 * std::min(count, kMaxHitPoints));
    return hits;
}

} // namespace ovbase
