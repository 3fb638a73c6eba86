/*
 * Keeps an inclusion tree in a binary cache file and gives it back for the same mesh, also when
 * the mesh has been moved as a whole. SaveTree writes the settings and counts, then a fingerprint
 * of some vertices, then the nodes, parent first; LoadTree reads the same fields in the same
 * order, so the two must change together. A mismatch on the way is a miss that returns null, so
 * the caller gets a whole tree or none. CalcCellLevel ties a file to its settings, since loading
 * recomputes the cell size from the stored side.
 */
#include "spatial/InclusionTreeFile.h"

#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace ovbase::inclusion {
namespace {

// LoadTree takes only files with this number, so files of another layout must carry another.
constexpr std::int32_t kVersion = 1;
// The minimum cell lies behind the version (4 bytes) and the tolerance (8 bytes); LoadTree
// overwrites it in place.
constexpr std::uint64_t kMinimumCellOffset = 12;
/// The triangle library never goes deeper; a file that does is foreign.
constexpr int kMaxDepth = 32;
constexpr int kMaxNameAttempts = 100;
// Absolute, in the mesh's units. Around 1 neighbouring floats are about 1e-7 apart, so offsets of
// that size must match exactly, and a move that rounds them differently makes a miss.
constexpr double kFingerprintTolerance = 1e-9;
/// The first level that the cell formula gives, and its divisor.
constexpr int kFirstLevel = 8;
// 128 is 2 to the 7th: level 1 would be the undivided cube, and each further level halves the
// cell.
constexpr double kFirstDivisor = 128;
constexpr double kCubeDiagonalPerSide = 1.732;

using Node = OvuDetectInclusion::Node;
using Float3 = std::array<float, 3>;

/// About ten vertices spread over the mesh, each as an offset from the first.
struct Fingerprint {
    // LoadTree gets the translation from this vertex and does not compare it.
    Float3 first{};
    std::vector<Float3> offsets;
};

// The step is never 0 and gives at most nine offsets: 100 vertices give step 11 and the vertices
// 11, 22, ... 99. The number of offsets follows from the vertex count, which is why the file does
// not store it.
Fingerprint MakeFingerprint(const jtns::JtwMultiTriangle& mesh) {
    Fingerprint print;
    const std::uint64_t count = mesh.GetPointNum();
    if (count == 0)
        return print;
    const std::uint64_t step = count / 10 + 1;
    std::uint64_t index = 0;
    for (auto vertex = mesh.v_begin(); vertex != mesh.v_end(); ++vertex, ++index) {
        const auto point = vertex.GetPoint();
        if (index == 0)
            print.first = point;
        else if (index % step == 0)
            print.offsets.push_back({point[0] - print.first[0], point[1] - print.first[1], point[2] - print.first[2]});
    }
    return print;
}

// A node takes 24 bytes, followed by its children. The first child alone decides whether there are
// any, and a null child leaves no trace while ReadNode expects one for each place, so a node must
// have all its children or none.
void WriteNode(platform::ByteWriter& out, const Node& node) {
    const bool hasChildren = node.children[0] != nullptr;
    out.Write<std::int32_t>(node.type);
    out.Write<std::uint8_t>(hasChildren ? 1 : 0);
    out.WriteZeros(3);
    for (const float coordinate : node.center)
        out.Write<float>(coordinate);
    out.Write<float>(node.halfSize);
    if (hasChildren)
        for (const auto& child : node.children)
            if (child)
                WriteNode(out, *child);
}

// Reverses WriteNode and adds the translation to each centre. A null from any depth passes up and
// discards the whole tree.
std::unique_ptr<Node> ReadNode(platform::ByteReader& in, const Float3& offset, int depth) {
    if (depth > kMaxDepth)
        return nullptr;
    auto node = std::make_unique<Node>();
    node->type = in.Read<std::int32_t>();
    const auto hasChildren = in.Read<std::uint8_t>();
    in.Skip(3);
    for (int axis = 0; axis < 3; ++axis)
        node->center[axis] = in.Read<float>() + offset[axis];
    node->halfSize = in.Read<float>();
    // Checked before the flag is used, so that a file that ends early stops the recursion here.
    if (!in.Ok() || hasChildren > 1)
        return nullptr;
    if (hasChildren)
        for (auto& child : node->children)
            if (!(child = ReadNode(in, offset, depth + 1)))
                return nullptr;
    return node;
}

bool IsFinite(double value) {
    return std::isfinite(value);
}

} // namespace

// Side 100, tolerance 1 and minimum 0.5 start at 175.2 / 128 = 1.369 on level 8 and halve twice,
// to 0.342 on level 10. A first cell that is small enough already stays on level 8.
std::optional<CellLevel> CalcCellLevel(double side, double tolerance, double minimumCell) {
    if (!IsFinite(side) || !IsFinite(tolerance) || !IsFinite(minimumCell) || side < 0 || tolerance < 0 ||
        minimumCell <= 0)
        return std::nullopt;
    CellLevel result{(side * kCubeDiagonalPerSide + 2 * tolerance) / kFirstDivisor, kFirstLevel};
    // Finite inputs halve to below any positive minimum within about 2100 steps.
    while (result.cell > minimumCell) {
        result.cell /= 2;
        ++result.level;
    }
    return result;
}

std::unique_ptr<Node> LoadTree(const platform::SystemPath& path, const jtns::JtwMultiTriangle& mesh, double tolerance,
                               double minimumCell) {
    // A cache: an unreadable file is a miss.
    const auto bytes = platform::ReadIfReadable(path);
    if (!bytes)
        return nullptr;
    platform::ByteReader in(*bytes);
    const auto version = in.Read<std::int32_t>();
    const auto storedTolerance = in.Read<double>();
    const auto storedMinimumCell = in.Read<double>();
    const auto side = in.Read<double>();
    const auto cell = in.Read<double>();
    const auto vertexCount = in.Read<std::int64_t>();
    const auto triangleCount = in.Read<std::int64_t>();
    if (!in.Ok() || version != kVersion || storedTolerance != tolerance)
        return nullptr;
    // Compares the cells and not the minimum cells: for side 100 and tolerance 1, minimums of 0.5
    // and 0.4 both lead to 0.342 and share a file.
    const auto expected = CalcCellLevel(side, tolerance, minimumCell);
    if (!expected || expected->cell != cell)
        return nullptr;
    // Negative counts are turned away before the casts, which would make them huge.
    if (vertexCount < 0 || triangleCount < 0 || static_cast<std::uint64_t>(vertexCount) != mesh.GetPointNum() ||
        static_cast<std::uint64_t>(triangleCount) != mesh.GetTriangleNum())
        return nullptr;

    Float3 offset{};
    if (vertexCount > 0) {
        const Fingerprint print = MakeFingerprint(mesh);
        Float3 storedFirst{};
        for (float& coordinate : storedFirst)
            coordinate = in.Read<float>();
        // The vertex count matches by now, so the file should hold as many offsets as this mesh
        // gives. The negated <= makes a NaN in the file a mismatch.
        for (const Float3& expectedOffset : print.offsets)
            for (int axis = 0; axis < 3; ++axis)
                if (!(std::abs(double{in.Read<float>()} - expectedOffset[axis]) <= kFingerprintTolerance))
                    return nullptr;
        for (int axis = 0; axis < 3; ++axis)
            offset[axis] = print.first[axis] - storedFirst[axis];
    }
    auto tree = ReadNode(in, offset, 0);
    if (!tree)
        return nullptr;

    if (storedMinimumCell != minimumCell) {
        // Only a hint for the next reader: a failure keeps the tree.
        if (platform::File file(path, platform::File::Mode::ReadWrite); file)
            file.WriteAt(kMinimumCellOffset, &minimumCell, sizeof minimumCell);
    }
    return tree;
}

// `cell` has to be what CalcCellLevel gives for `side` and these settings, or LoadTree will not
// accept the file.
bool SaveTree(const platform::SystemPath& folder, const Node& tree, const jtns::JtwMultiTriangle& mesh,
              double tolerance, double minimumCell, double side, double cell) {
    platform::ByteWriter out;
    out.Write<std::int32_t>(kVersion);
    out.Write<double>(tolerance);
    out.Write<double>(minimumCell);
    out.Write<double>(side);
    out.Write<double>(cell);
    out.Write<std::int64_t>(static_cast<std::int64_t>(mesh.GetPointNum()));
    out.Write<std::int64_t>(static_cast<std::int64_t>(mesh.GetTriangleNum()));
    if (mesh.GetPointNum() > 0) {
        const Fingerprint print = MakeFingerprint(mesh);
        out.WriteArray<float>(print.first);
        for (const Float3& offset : print.offsets)
            out.WriteArray<float>(offset);
    }
    WriteNode(out, tree);

    // The digits of clock and attempt run together, so different pairs can give one name (12 with
    // 34, and 123 with 4); the checks below then move on to the next.
    const std::string clockTicks = std::to_string(static_cast<long long>(std::clock()));
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const platform::SystemPath path = folder / (clockTicks + std::to_string(attempt) + ".otn");
        // Skips names that are taken; CreateNew refuses any name that is there.
        if (platform::FoundThere(path))
            continue;
        platform::File file(path, platform::File::Mode::CreateNew);
        if (!file)
            continue;
        // Only a name that cannot be had leads to another attempt; a failed write ends the call.
        if (file.Append(out.Bytes()) && file.Close())
            return true;
        // A half-written cache would only be skipped by readers; leave none.
        platform::RemoveFile(path);
        return false;
    }
    return false;
}

} // namespace ovbase::inclusion
