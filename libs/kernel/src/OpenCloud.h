#pragma once

#include "LayerFile.h"
#include "PocFormat.h"
#include "platform/MappedFile.h"
#include "wql/WqmPointCloud.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace wql::detail {

/// A checked, mapped cloud file with its layers.
struct OpenCloud {
    /// `cloudPath` may name a link file.
    WqmPointCloud::ReOpenStatus Open(const std::string& cloudPath);

    template <class T>
    const T* At(std::uint64_t offset) const {
        return reinterpret_cast<const T*>(mapping.Bytes().data() + offset);
    }

    /// Null when the cloud lacks the column.
    template <class T>
    const T* ColumnOf(std::size_t column) const {
        return header.schema.Width(column) ? At<T>(header.schema.ColumnOffset(column, header.pointNum)) : nullptr;
    }

    /// Notes that the node is being read. If that makes more than `limit` active ones, the others are released.
    void Activate(const WqmGpMosptNode& node, int limit);
    void ReleaseIfOver(int limit);

    bool StoreOrgFileName();

    std::string path;     ///< As the caller named it.
    std::string filePath; ///< Absolute, and behind any link.
    bool readOnly = true;

    platform::MappedFile mapping;
    Header header;
    std::vector<WqmGpMosptNode> nodes;
    std::vector<std::string_view> dataNames;
    std::vector<const std::int32_t*> dataColumns;
    std::map<std::string_view, std::span<const std::byte>> attributes;
    LayerFile layers;
    std::string orgFileName;

    std::vector<std::atomic<bool>> activeNodes;
    std::atomic<int> activeNodeNum = 0;
    std::atomic<bool> readAhead = true;

private:
    bool ReadNames();
    std::string_view StoredOrgFileName() const;
};

} // namespace wql::detail
