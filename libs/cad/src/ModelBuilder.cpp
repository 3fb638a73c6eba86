#include "ModelBuilder.h"

#include "Simplify.h"
#include "hbx/HbxWork.h"
#include "platform/File.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <span>
#include <string>

namespace hbx {
namespace {

/// For resolution modes 1 to 4: cells along the longest side of a shape.
constexpr int kCellsPerLevel[] = {1024, 512, 256, 64};
/// A shape with fewer triangles is quick enough to draw as it is.
constexpr std::size_t kMinTrianglesToSimplify = 2000;
constexpr std::size_t kInstancesPerLeaf = 8;

/// A file without a name, so that nothing is left behind however the process ends. Null without a work folder.
std::shared_ptr<platform::File> OpenWorkFile() {
    static std::atomic<unsigned> lastNumber = 0;
    const platform::SystemPath folder = HbxGetWork();
    if (folder.empty() || !platform::MakeFolders(folder))
        return nullptr;
    const platform::SystemPath path = folder / ("model-" + std::to_string(++lastNumber));
    auto file = std::make_shared<platform::File>(path, platform::File::Mode::CreateNew);
    if (!*file)
        return nullptr;
    platform::RemoveFile(path);
    return file;
}

class Records {
public:
    /// One key for each resolution mode. A mode that would not halve the triangles repeats the level before it.
    std::vector<HbxOutOfCoreKey> AddShape(HbxFace shape) {
        std::vector levels{Add()};
        std::size_t indexCount = shape.indices.size();
        for (int cells : kCellsPerLevel) {
            levels.push_back(levels.back());
            if (indexCount < 3 * kMinTrianglesToSimplify)
                continue;
            HbxFace coarse = Simplify(shape, cells);
            if (coarse.indices.empty() || coarse.indices.size() > indexCount / 2)
                continue;
            indexCount = coarse.indices.size();
            levels.back() = Add();
            m_records[levels.back()].AddFace(std::move(coarse), m_workFile);
        }
        m_records[levels.front()].AddFace(std::move(shape), m_workFile);
        return levels;
    }

    /// Halves the instances across the longest side of their box until few are left.
    HbxOutOfCoreKey AddTree(std::span<HbxInstance> instances) {
        const HbxOutOfCoreKey key = Add();
        HbxOutOfCoreData& node = m_records[key];
        for (const HbxInstance& instance : instances)
            node.box.Add(instance.box);
        if (instances.size() <= kInstancesPerLeaf) {
            std::ranges::move(instances, std::back_inserter(node.instances));
            return key;
        }
        const std::size_t half = instances.size() / 2;
        std::ranges::nth_element(
            instances, instances.begin() + static_cast<std::ptrdiff_t>(half), {},
            [axis = node.box.LongestAxis()](const HbxInstance& i) { return i.box.Center()[axis]; });
        node.children = {AddTree(instances.first(half)), AddTree(instances.subspan(half))};
        return key;
    }

    std::deque<HbxOutOfCoreData> Take() { return std::move(m_records); }

private:
    HbxOutOfCoreKey Add() {
        m_records.emplace_back();
        return static_cast<HbxOutOfCoreKey>(m_records.size() - 1);
    }

    std::shared_ptr<platform::File> m_workFile = OpenWorkFile();
    std::deque<HbxOutOfCoreData> m_records;
};

} // namespace

std::unique_ptr<HbxModelStatus> BuildModel(ModelContent content) {
    HbxInstance root;
    root.id = kRootInstanceId;
    std::vector<HbxInstance> instances;
    for (const auto& [shape, matrix] : content.placements) {
        const int id = kRootInstanceId + 1 + static_cast<int>(instances.size());
        instances.push_back({id, matrix, BoxOf(content.shapes[shape], matrix), {}});
        root.box.Add(instances.back().box);
    }

    Records records;
    std::vector<std::vector<HbxOutOfCoreKey>> levelsOfShapes;
    levelsOfShapes.reserve(content.shapes.size());
    for (HbxFace& shape : content.shapes)
        levelsOfShapes.push_back(records.AddShape(std::move(shape)));
    for (std::size_t i = 0; i < instances.size(); ++i)
        instances[i].levels = levelsOfShapes[content.placements[i].shape];

    root.assembly = records.AddTree(instances);
    return std::make_unique<HbxModelStatus>(std::move(root), records.Take());
}

} // namespace hbx
