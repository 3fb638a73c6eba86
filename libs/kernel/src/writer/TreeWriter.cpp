/*
 * Writes a divided cloud to its files: the calling thread lists the leaf parts in depth-first
 * order, then walks the same tree and takes each leaf's finished subtree from a queue. When the
 * queue runs empty, a wave of chunks is built in parallel, and the workers write points and layers
 * at offsets fixed by each chunk's first point. The table and the samples follow the order of the
 * walk, so only the calling thread adds to them.
 */
#include "TreeWriter.h"

#include "platform/Parallel.h"

#include <limits>
#include <utility>

namespace wql::detail {
namespace {

void WriteAndStartSync(platform::File& file, std::uint64_t offset, const void* data, std::size_t size) {
    if (size == 0)
        return;
    if (!file.WriteAt(offset, data, size))
        throw WriteError("cannot write the points");
    file.StartSync(offset, size);
}

} // namespace

TreeWriter::Result TreeWriter::Write(const Setup& setup, const Part& root) {
    TreeWriter writer(setup);
    writer.ListChunks(root);
    writer.AddPart(root);
    writer.m_result.table = writer.m_encoder.table.Bytes();
    return std::move(writer.m_result);
}

TreeWriter::TreeWriter(const Setup& setup) : m_setup(setup), m_encoder(setup.schema, setup.layout, setup.rules) {
    m_result.samplesEnd = setup.schema.SamplesOffset(setup.store.Count());
}

void TreeWriter::ListChunks(const Part& part) {
    for (const Part& child : part.children)
        ListChunks(child);
    if (!part.children.empty())
        return;
    if (part.pointNum > std::numeric_limits<std::int32_t>::max())
        throw WriteError("too many points in one place");
    // Chunks of 100, 0 and 50 points start at 0, 100 and 100, so the ranges that the workers write
    // do not overlap.
    m_toBuild.push_back({&part, m_toBuild.empty() ? 0 : m_toBuild.back().firstPoint + m_toBuild.back().part->pointNum});
}

NodeDigest TreeWriter::AddPart(const Part& part) {
    if (!part.children.empty()) {
        NodeDigest node = m_encoder.AddInnerNode(part.cube, [&](int octant) { return AddPart(part.children[octant]); });
        // Inner nodes below have already emptied the buffer, so it holds just this node's sample.
        WriteSamples(std::exchange(m_encoder.samples, {}));
        return node;
    }

    if (m_built.empty())
        BuildNextWave();
    Subtree subtree = std::move(m_built.front());
    m_built.pop_front();
    m_encoder.table.WriteText(subtree.table);
    WriteSamples(subtree.samples);
    return std::move(subtree.top);
}

void TreeWriter::BuildNextWave() {
    std::vector<Chunk> wave;
    // The chunk that reaches the limit is still taken: with waveRows at 1000 and chunks of 600
    // points, a wave has two chunks.
    for (std::uint64_t rows = 0; rows < m_setup.waveRows && !m_toBuild.empty(); m_toBuild.pop_front()) {
        wave.push_back(m_toBuild.front());
        rows += wave.back().part->pointNum;
    }
    // Sized before the workers start, so that each fills its own slot without a lock and the queue
    // keeps the order of the walk.
    m_built.resize(wave.size());
    platform::ParallelFor(
        wave.size(), [&](std::size_t i) { m_built[i] = BuildChunk(wave[i]); }, m_setup.threadNum);
    m_setup.onWritten(wave.back().firstPoint + wave.back().part->pointNum);
}

Subtree TreeWriter::BuildChunk(const Chunk& chunk) {
    const Schema& schema = m_setup.schema;
    const Part& part = *chunk.part;
    Subtree subtree = BuildSubtree(schema, m_setup.rules, part.cube, m_setup.store.Read(part.rows), chunk.firstPoint);
    for (std::size_t column = 0; column < schema.ColumnNum(); ++column) {
        const std::size_t width = schema.Width(column);
        const std::uint64_t offset = schema.ColumnOffset(column, m_setup.store.Count()) + chunk.firstPoint * width;
        WriteAndStartSync(m_setup.cloudFile, offset, subtree.columns[column].get(), part.pointNum * width);
    }
    if (m_setup.layerFile)
        WriteLayers(chunk, {subtree.columns[m_setup.layout.LayerColumn()].get(), part.pointNum});
    // The points are written by now; only the digest, table and samples wait for the walk.
    subtree.columns.clear();
    return subtree;
}

void TreeWriter::WriteLayers(const Chunk& chunk, std::span<const std::byte> layers) {
    WriteAndStartSync(*m_setup.layerFile, LayerFile::kHeaderBytes + chunk.firstPoint, layers.data(), layers.size());
    LayerFile::Counts counts{};
    for (const std::byte layer : layers)
        ++counts[std::to_integer<std::size_t>(layer)];

    // The chunk is counted locally first, so the lock is taken once per chunk.
    const std::scoped_lock lock(m_layerCountsMutex);
    for (std::size_t layer = 0; layer < counts.size(); ++layer)
        m_result.layerCounts[layer] += counts[layer];
}

void TreeWriter::WriteSamples(const std::string& bytes) {
    if (!m_setup.cloudFile.WriteAt(m_result.samplesEnd, bytes.data(), bytes.size()))
        throw WriteError("cannot write the samples");
    m_setup.cloudFile.StartSync(m_result.samplesEnd, bytes.size());
    m_result.samplesEnd += bytes.size();
}

} // namespace wql::detail
