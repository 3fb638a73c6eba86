#pragma once

#include "../LayerFile.h"
#include "Partition.h"
#include "Subtree.h"

#include <deque>
#include <functional>
#include <mutex>

namespace wql::detail {

/// Builds the chunks of a divided cloud, many at a time, and writes their points, layers and samples to the files.
/// Failures throw WriteError.
class TreeWriter {
public:
    struct Setup {
        const Schema& schema;
        const RowLayout& layout;
        const TreeRules& rules;
        const RowStore& store;
        platform::File& cloudFile;
        platform::File* layerFile; ///< Null without layers.
        int threadNum;
        /// About how many points' results may wait in memory for their turn in the file.
        std::uint64_t waveRows;
        /// Told on the calling thread how many points are written.
        std::function<void(std::uint64_t)> onWritten;
    };

    struct Result {
        std::string table;
        std::uint64_t samplesEnd = 0;
        LayerFile::Counts layerCounts{};
    };

    static Result Write(const Setup& setup, const Part& root);

private:
    struct Chunk {
        const Part* part;
        std::uint64_t firstPoint;
    };

    explicit TreeWriter(const Setup& setup);

    void ListChunks(const Part& part);
    NodeDigest AddPart(const Part& part);
    void BuildNextWave();
    Subtree BuildChunk(const Chunk& chunk);
    void WriteLayers(const Chunk& chunk, std::span<const std::byte> layers);
    void WriteSamples(const std::string& bytes);

    const Setup& m_setup;
    NodeEncoder m_encoder;
    std::deque<Chunk> m_toBuild;
    std::deque<Subtree> m_built;
    std::mutex m_layerCountsMutex;
    Result m_result;
};

} // namespace wql::detail
