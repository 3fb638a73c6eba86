#include "hbx/HbxOutOfCore.h"

#include "hbx/HbxDataSpace.h"
#include "platform/File.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace hbx {
namespace {

/// Calls `transfer(array, index)` for the arrays of a face in their stored order, until it fails.
template <class Transfer>
bool ForEachArray(HbxFace& face, Transfer transfer) {
    return transfer(face.vertices, 0) && transfer(face.normals, 1) && transfer(face.vertexColors, 2) &&
           transfer(face.indices, 3);
}

template <class T>
std::size_t ByteSize(const std::vector<T>& array) {
    return array.size() * sizeof(T);
}

} // namespace

HbxOutOfCoreKey HbxInstance::Level(int level) const {
    return levels[std::clamp(level, 0, static_cast<int>(levels.size()) - 1)];
}

void HbxOutOfCoreData::AddFace(HbxFace face, const std::shared_ptr<platform::File>& workFile) {
    // Written behind what the file holds: a size that cannot be read would have it written over earlier faces, so
    // the face then stays in memory.
    const std::optional<std::uint64_t> end = workFile ? workFile->Size() : std::nullopt;
    if (end) {
        StoredFace stored{m_faces.size(), *end, {}};
        std::uint64_t offset = stored.offset;
        const bool written = ForEachArray(face, [&](const auto& array, int index) {
            stored.lengths[index] = array.size();
            return workFile->WriteAt(std::exchange(offset, offset + ByteSize(array)), array.data(), ByteSize(array));
        });
        if (written) {
            m_workFile = workFile;
            m_stored.push_back(stored);
            face = {face.color, {}, {}, {}, {}};
        }
    }
    m_faces.push_back(std::move(face));
}

bool HbxOutOfCoreData::Activate() const {
    const std::lock_guard lock(m_mutex);
    for (; !m_stored.empty(); m_stored.pop_back()) {
        const StoredFace& stored = m_stored.back();
        std::uint64_t offset = stored.offset;
        const bool read = ForEachArray(m_faces[stored.face], [&](auto& array, int index) {
            array.resize(stored.lengths[index]);
            return m_workFile->ReadAt(std::exchange(offset, offset + ByteSize(array)), array.data(), ByteSize(array));
        });
        if (!read)
            return false;
    }
    return true;
}

const HbxOutOfCoreData* HbxOutOfCoreManager::GetOutOfCoreData(std::uint64_t ownerId, HbxOutOfCoreKey key) {
    const HbxModelStatus* model = HbxDataSpace::GetInstance().FindModel(ownerId);
    return model ? model->Find(key) : nullptr;
}

} // namespace hbx
