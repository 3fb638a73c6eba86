/*
 * Walks the node tree and hands out the points of single nodes for drawing. Callers get iterators
 * from GetTopPointCloudPart and GetChildPointCloudPart, choose a number of points by cell size
 * with GetLastIndexToBeDraw, and then fetch raw, packed, layer or intensity data. These calls
 * first check through OwnNode that the iterator belongs to this cloud. Activate then finds the
 * arrays, which lie in the cloud's columns for a leaf and in a separate sample for an inner node.
 */
#include "wql/WqmPointCloud.h"

#include "OpenCloud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace wql {
namespace {

/// Half the diagonal of a unit cell, rounded as the renderer rounds it when it turns a size back into a cell.
constexpr double kHalfDiagonal = 0.866;

// Four floats (lower corner and step) and two 32-bit counts: 16 + 8 = 24 bytes.
constexpr std::size_t kPackedHeaderBytes = 24;
// Two 32-bit words: x and y, then z and the colour, with 16 bits for each part.
constexpr std::size_t kPackedPointBytes = 8;
constexpr std::uint32_t kPackedStepNum = 65536;
constexpr std::uint32_t kPackedWhite = 0xFFFF;

/// The renderer asks inner nodes with 0.866 times its length and divides their answer by the same. Their extra
/// factor cancels that, so that the grid it snaps points to is the grid they were sampled on.
double LevelSize(const WqmGpMosptNode& node, int level) {
    // Level 0 is one cell as wide as the node, and each further level halves it: a half size of 4
    // gives 8 at level 0 and 1 at level 3.
    const double cellEdge = std::ldexp(node.GetHalfCellSize(), 1 - level);
    return (node.IsLeaf() ? kHalfDiagonal : kHalfDiagonal * kHalfDiagonal) * cellEdge;
}

// Subtracts in double to keep precision far from the origin. Values below the origin, and NaN,
// become 0. A point on the upper face would give 65536 and is held at 65535, so the result fits
// its 16 bits.
std::uint32_t Quantise(float value, float origin, float step) {
    const double steps = (static_cast<double>(value) - origin) / step;
    return steps > 0 ? static_cast<std::uint32_t>(std::min<double>(steps, kPackedStepNum - 1)) : 0;
}

// Keeps the top 5, 6 and 5 bits and ignores the fourth byte: 255, 128, 0 becomes 31 << 11 | 32 <<
// 5 | 0 = 0xFC00.
std::uint32_t ToRgb565(const std::uint8_t* rgba) {
    return (rgba[0] >> 3) << 11 | (rgba[1] >> 2) << 5 | rgba[2] >> 3;
}

} // namespace

/// A node's points where they lie in the file.
struct WqmPointCloud::NodeArrays {
    const float* positions = nullptr;
    // This and the two pointers below are null when the cloud lacks the column.
    const float* normals = nullptr;
    const std::uint8_t* colors = nullptr;
    const std::uint16_t* intensities = nullptr;
};

const WqmGpMosptNode* WqmPointCloud::GetMosptNodeBySequentialIndex(std::int32_t index) const {
    // The cast turns a negative index into a huge one, so a single comparison rejects both ends.
    return m_open && static_cast<std::size_t>(index) < m_open->nodes.size() ? &m_open->nodes[index] : nullptr;
}

// Looks the iterator's index up in this cloud's own table and compares addresses, so an iterator
// that is empty or comes from another open cloud gives null.
const WqmGpMosptNode* WqmPointCloud::OwnNode(const WqmGpPointArrayIt& node) const {
    return GetMosptNodeBySequentialIndex(node.m_index) == node.m_node ? node.m_node : nullptr;
}

WqmGpPointArrayIt WqmPointCloud::IteratorAt(std::int32_t index) const {
    WqmGpPointArrayIt iterator;
    iterator.m_node = &m_open->nodes[index];
    iterator.m_index = index;
    iterator.m_nodeNum = static_cast<std::int32_t>(m_open->nodes.size());
    return iterator;
}

bool WqmPointCloud::GetTopPointCloudPart(WqmGpPointArrayIt& top) const {
    if (!m_open)
        return false;
    // The root is the first entry of the node table.
    top = IteratorAt(0);
    return true;
}

bool WqmPointCloud::GetChildPointCloudPart(const WqmGpPointArrayIt& node, WqmGpPointArrayIt children[8]) const {
    const WqmGpMosptNode* own = OwnNode(node);
    if (!own || own->IsLeaf())
        return false;
    // The eight children lie side by side in the table: with a first child at 9 they are 9 to 16,
    // in octant order.
    for (int octant = 0; octant < 8; ++octant)
        children[octant] = IteratorAt(own->GetFirstChildIndex() + octant);
    return true;
}

bool WqmPointCloud::IsSufficientDrawDataExist(const WqmGpPointArrayIt& node, double length) const {
    const WqmGpMosptNode* own = OwnNode(node);
    // A leaf holds all its points, so it suffices at any length. An inner node suffices only if
    // its finest level is fine enough.
    return own && (own->IsLeaf() || LevelSize(*own, own->GetLevelNum() - 1) <= length);
}

// Goes from coarse to fine until the level's size is at most `length` and returns the number of
// points up to there. A leaf with half size 4 has the sizes 6.928, 3.464 and 1.732, so a length of
// 2 stops at level 2. If no level is fine enough, all points are drawn.
int WqmPointCloud::GetLastIndexToBeDraw(const WqmGpPointArrayIt& node, double length, float* size,
                                        bool* wholeLeaf) const {
    const WqmGpMosptNode* own = OwnNode(node);
    if (!own)
        return 0;

    int level = 0;
    // Written as a negation so that a NaN length runs through all levels and ends with the full
    // count.
    while (level < own->GetLevelNum() && !(LevelSize(*own, level) <= length))
        ++level;
    const std::uint32_t count = level < own->GetLevelNum() ? own->GetLevelPointNum(level) : own->GetPointNum();
    // `level` may be one past the finest here, so it is brought back into range; a node without
    // levels uses level 0.
    if (size)
        *size = static_cast<float>(LevelSize(*own, std::min(level, std::max(own->GetLevelNum() - 1, 0))));
    if (wholeLeaf)
        *wholeLeaf = own->IsLeaf() && count == own->GetPointNum();
    return static_cast<int>(count);
}

WqmPointCloud::NodeArrays WqmPointCloud::Activate(const WqmGpMosptNode& node) const {
    m_open->Activate(node, ActiveNodeLimit());
    const detail::Schema& schema = m_open->header.schema;
    const auto offset = [&](detail::Column column) {
        // m_start has two meanings. In a leaf it is the index of the first point in the cloud's
        // columns. In an inner node it is the byte offset of the sample, whose source indices come
        // first: with 100 points the positions start 800 bytes in.
        return node.IsLeaf() ? schema.ColumnOffset(column, m_pointNum) + node.m_start * schema.Width(column)
                             : node.m_start + schema.OffsetInSample(column, node.GetPointNum());
    };
    return {m_open->At<float>(offset(detail::kPositions)),
            m_normals ? m_open->At<float>(offset(detail::kNormals)) : nullptr,
            m_colors ? m_open->At<std::uint8_t>(offset(detail::kColors)) : nullptr,
            m_intensities ? m_open->At<std::uint16_t>(offset(detail::kIntensities)) : nullptr};
}

// The cloud must have layers and `count` must not exceed the node's points, which the callers
// ensure.
bool WqmPointCloud::ReadLayers(const WqmGpMosptNode& node, std::size_t count, std::vector<std::uint8_t>& layers) const {
    if (node.IsLeaf()) {
        layers.assign(m_layers + node.m_start, m_layers + node.m_start + count);
        return true;
    }
    // Samples store no layers: looking them up makes them follow every edit and every revision of the side file.
    const auto* sources = m_open->At<std::uint64_t>(node.m_start);
    layers.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!GetLayer(sources[i], layers[i]))
            return false;
    }
    return true;
}

bool WqmPointCloud::AccessRawPointDrawData(const WqmGpPointArrayIt& node, int count, void* context,
                                           RawDrawCallback callback) const {
    const WqmGpMosptNode* own = OwnNode(node);
    if (!own || !callback || count < 0)
        return false;
    // Asking for more points than the node has is allowed and gives all of them.
    count = std::min(count, static_cast<int>(own->GetPointNum()));
    const NodeArrays arrays = Activate(*own);
    std::vector<std::uint8_t> layers;
    if (m_layers && !ReadLayers(*own, count, layers))
        return false;
    // The layers lie in a local vector, so the callback must not keep that pointer. Its own answer
    // is passed on as the result.
    return callback(context, count, arrays.positions, arrays.normals, arrays.colors, m_layers ? layers.data() : nullptr,
                    arrays.intensities);
}

bool WqmPointCloud::GetCompressedDrawData(const WqmGpPointArrayIt& node, std::vector<std::uint8_t>& packed) const {
    const WqmGpMosptNode* own = OwnNode(node);
    if (!own || own->GetPointNum() == 0)
        return false;
    const std::size_t count = own->GetPointNum();
    // One step serves all three axes: a half size of 4 gives 8 / 65536, about 0.000122. A reader
    // gets a coordinate back as the corner plus the stored number times the step.
    const float step = 2 * own->GetHalfCellSize() / kPackedStepNum;
    const float grid[] = {own->m_box[0][0], own->m_box[0][1], own->m_box[0][2], step};
    const std::uint32_t counts[] = {0, own->GetPointNum()};
    packed.resize(kPackedHeaderBytes + count * kPackedPointBytes);
    std::memcpy(packed.data(), grid, sizeof(grid));
    std::memcpy(packed.data() + sizeof(grid), counts, sizeof(counts));

    const NodeArrays arrays = Activate(*own);
    std::uint8_t* out = packed.data() + kPackedHeaderBytes;
    for (std::size_t i = 0; i < count; ++i, out += kPackedPointBytes) {
        const float* position = arrays.positions + 3 * i;
        const std::uint32_t color = arrays.colors ? ToRgb565(arrays.colors + 4 * i) : kPackedWhite;
        // The first word holds x in its upper half and y in its lower half, the second z and the
        // colour.
        const std::uint32_t words[] = {Quantise(position[0], grid[0], step) << 16 |
                                           Quantise(position[1], grid[1], step),
                                       Quantise(position[2], grid[2], step) << 16 | color};
        std::memcpy(out, words, sizeof(words));
    }
    return true;
}

bool WqmPointCloud::GetLayerData(const WqmGpPointArrayIt& node, std::vector<std::uint8_t>& layers) const {
    const WqmGpMosptNode* own = OwnNode(node);
    if (!own || !m_layers)
        return false;
    // Called for the activation alone; the arrays it returns are not needed.
    Activate(*own);
    return ReadLayers(*own, own->GetPointNum(), layers);
}

bool WqmPointCloud::GetIntensityData(const WqmGpPointArrayIt& node, std::vector<std::uint16_t>& intensities) const {
    const WqmGpMosptNode* own = OwnNode(node);
    if (!own || !m_intensities)
        return false;
    const std::uint16_t* first = Activate(*own).intensities;
    intensities.assign(first, first + own->GetPointNum());
    return true;
}

bool WqmPointCloud::ConvertArrayItExpToUniqueIndex(const WqmGpPointArrayIt& node, int point,
                                                   std::uint64_t& index) const {
    const WqmGpMosptNode* own = OwnNode(node);
    // The cast makes a negative point number huge, so it is rejected as well.
    if (!own || static_cast<std::uint32_t>(point) >= own->GetPointNum())
        return false;
    // A leaf that starts at 1000 maps its point 5 to 1005, while an inner node looks the index up
    // in its sample. That index is read from the file, hence the range check that follows.
    const std::uint64_t source = own->IsLeaf() ? own->m_start + point : m_open->At<std::uint64_t>(own->m_start)[point];
    if (source >= m_pointNum)
        return false;
    index = source;
    return true;
}

} // namespace wql
