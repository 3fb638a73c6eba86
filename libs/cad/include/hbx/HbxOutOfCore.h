#pragma once

#include "hbx/HbxGeometry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {
class File;
}

namespace hbx {

/// Names a record within its model.
using HbxOutOfCoreKey = std::int32_t;
inline constexpr HbxOutOfCoreKey kNoKey = -1;

/// Whose keys these are: one open model. Ids are never used twice.
struct HbxOutOfCoreKeyOwner {
    std::uint64_t id = 0;
};

struct HbxColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;

    bool operator==(const HbxColor&) const = default;
};

/// Triangles of one material. Coordinates are finite and indices in range.
struct HbxFace {
    HbxColor color;
    std::vector<float> vertices;        ///< x, y, z each.
    std::vector<float> normals;         ///< One per vertex.
    std::vector<HbxColor> vertexColors; ///< One per vertex, or none.
    std::vector<std::uint32_t> indices; ///< Three per triangle, counter-clockwise from outside.
};

/// One placement of a shape. Shapes are shared between instances.
struct HbxInstance {
    /// The root instance is 1; the parts count on from there in the order of the file.
    int id = 0;
    /// Into model coordinates, with the matrices of all enclosing assemblies multiplied in.
    GMatrix4 matrix;
    GBox box;
    /// Keys of the shape's levels of detail, finest first. The root instance has none.
    std::vector<HbxOutOfCoreKey> levels;
    /// The root instance's tree of parts.
    HbxOutOfCoreKey assembly = kNoKey;

    /// The nearest level that there is. Only for an instance that has levels.
    HbxOutOfCoreKey Level(int level) const;
};

/// A record of a model: a node of the spatial tree over its instances, or one level of detail of a shape.
class HbxOutOfCoreData {
public:
    std::array<HbxOutOfCoreKey, 2> children{kNoKey, kNoKey};
    /// Around the instances of this node and of all below it, in model coordinates.
    GBox box;
    std::vector<HbxInstance> instances;

    /// Brings the faces into memory, where they stay until the model closes. Thread-safe. False when the work file
    /// cannot be read.
    bool Activate() const;

    /// Call Activate first.
    const std::vector<HbxFace>& Faces() const { return m_faces; }

    /// Takes the face, and moves its arrays to the end of `workFile` if there is one that can be written.
    void AddFace(HbxFace face, const std::shared_ptr<platform::File>& workFile);

private:
    /// Where the arrays of a face lie in the work file, one behind the other, and their lengths.
    struct StoredFace {
        std::size_t face;
        std::uint64_t offset;
        std::array<std::size_t, 4> lengths;
    };

    mutable std::mutex m_mutex;
    mutable std::vector<HbxFace> m_faces;
    mutable std::vector<StoredFace> m_stored;
    std::shared_ptr<platform::File> m_workFile;
};

class HbxOutOfCoreManager {
public:
    HbxOutOfCoreManager() = delete;

    /// Valid until the model closes. Null for a closed model or an unknown key.
    static const HbxOutOfCoreData* GetOutOfCoreData(std::uint64_t ownerId, HbxOutOfCoreKey key);
};

} // namespace hbx
