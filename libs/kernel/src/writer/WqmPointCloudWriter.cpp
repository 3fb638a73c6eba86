/*
 * Gathers batches of points in a row store and, on Finish, turns them into a cloud file, with a
 * layer file beside it if layers are used. Adding checks the positions and widens a common box;
 * finishing derives the root cube from that box, divides the store into parts, has the tree
 * written and adds the header, table and names last. The public methods forward to Impl, where the
 * first failure is kept and stops all later adding and finishing. Attributes must be set before
 * Finish to reach the file.
 */
#include "wql/WqmPointCloudWriter.h"
#include "platform/FileHints.h"

#include "TreeWriter.h"
#include "platform/Crypto.h"
#include "platform/Parallel.h"
#include "wql/WqmAttributes.h"
#include "wql/WqmGpOutOfCoreManager.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace wql {

using namespace detail;

namespace {

// Both limits are inclusive and apply to a density radius other than 0, which also becomes the
// unit that cubes are measured in.
constexpr float kMinDensityRadius = 1e-3F;
constexpr float kMaxDensityRadius = 1e6F;
constexpr std::size_t kRowsPerAddTask = 16384;
constexpr std::uint64_t kMinChunkRows = 1024;
constexpr std::uint64_t kMaxChunkRows = 262144;
/// The share of the progress that dividing the points stands for.
constexpr double kPartitionShare = 0.25;

// Starts inverted, so the first points included set both ends, and min above max means that there
// are no points.
struct Box {
    Float3 min{kMaxCoordinate, kMaxCoordinate, kMaxCoordinate};
    Float3 max{-kMaxCoordinate, -kMaxCoordinate, -kMaxCoordinate};

    void Include(const Box& other) {
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = std::min(min[axis], other.min[axis]);
            max[axis] = std::max(max[axis], other.max[axis]);
        }
    }
};

Box CheckedBoxOf(std::span<const Float3> positions) {
    Box box;
    for (int axis = 0; axis < 3; ++axis) {
        float low = box.min[axis];
        float high = box.max[axis];
        for (const Float3& position : positions) {
            const float value = position[axis];
            // Written as a negated comparison because every comparison with NaN is false; asking
            // for a value above the limit would let NaN through.
            if (!(std::abs(value) <= kMaxCoordinate))
                throw WriteError("a position is not finite or out of range");
            low = std::min(low, value);
            high = std::max(high, value);
        }
        box.min[axis] = low;
        box.max[axis] = high;
    }
    return box;
}

/// The smallest cube around the box whose edge is a power of two and whose corner a multiple of half that, in units.
/// So at every depth the cells lie on a grid through the origin, like the one that the renderer snaps points to.
Cube RootCube(const Box& box, double unit) {
    // A cloud without points still needs a root, so it gets a cube of edge 2 at the origin.
    if (box.min[0] > box.max[0])
        return {{}, 2};
    // Along one axis, with unit 1 and a box from -0.5 to 3, half 1 gives -1 to 1 and half 2 gives
    // -2 to 2, both too small; half 4 gives -4 to 4, which holds it. One size must fit all three
    // axes, and the upper face itself does not count as inside.
    for (double half = 1;; half *= 2) {
        Cube cube{{}, 2 * half};
        bool holdsBox = true;
        for (int axis = 0; axis < 3; ++axis) {
            cube.corner[axis] = std::floor(box.min[axis] / unit / half) * half + 0.0;
            holdsBox = holdsBox && box.max[axis] / unit < cube.corner[axis] + cube.edge;
        }
        if (holdsBox)
            return cube;
    }
}

Schema SchemaOf(const WqmWriterOptions& options) {
    return {options.useNormal, options.useColor, options.useIntensity, options.useLayer,
            static_cast<std::uint32_t>(options.dataNames.size())};
}

// Returns the text of the first problem found, or an empty string when the options are usable.
std::string CheckOptions(const WqmWriterOptions& options) {
    if (options.dataNames.size() > kMaxDataNum ||
        std::set(options.dataNames.begin(), options.dataNames.end()).size() != options.dataNames.size())
        return "the names of per-point data are too many or not distinct";
    // A radius of 0 means none and passes. NaN differs from 0 and fails the range test, so it is
    // refused, as are negative values.
    if (options.densityRadius != 0 &&
        !(options.densityRadius >= kMinDensityRadius && options.densityRadius <= kMaxDensityRadius))
        return "the density radius is out of range";
    return options.leafCapacity == 0 ? "the leaf capacity is 0" : "";
}

platform::SystemPath SpillFolder(const std::string& cloudPath) {
    const platform::SystemPath base = WqmGpOutOfCoreManager::GetOutOfCoreFileBase();
    // Picks where spill files go.
    return platform::FoundFolder(base) ? base : platform::AbsolutePath(cloudPath).Folder();
}

/// In the order of RowLayout.
std::vector<std::span<const std::byte>> ColumnsOf(const WqmPointBatch& batch) {
    // The layers must stay last, after however many data columns there are, since StoreBatch
    // checks that they land at LayerColumn().
    std::vector columns{std::as_bytes(batch.positions), std::as_bytes(batch.normals), std::as_bytes(batch.colors),
                        std::as_bytes(batch.intensities)};
    for (const auto& values : batch.data)
        columns.push_back(std::as_bytes(values));
    columns.push_back(std::as_bytes(batch.layers));
    return columns;
}

// Takes the first eight bytes of the SHA-1 over header and table. WriteFiles calls it before the
// fingerprint and the offsets are filled in, so the result does not cover them, nor the names and
// attributes.
std::uint64_t Fingerprint(const Header& header, const std::string& table) {
    const auto digest = platform::Sha1(header.Bytes() + table);
    return platform::ByteReader(digest.data(), digest.size()).Read<std::uint64_t>();
}

} // namespace

class WqmPointCloudWriter::Impl {
public:
    // Members are initialised in the order of their declaration, and this relies on it: the error
    // is computed from the options before they are moved, and the store needs the layout, the
    // options and the path. Half of the memory budget goes to the store; ChunkRows and WaveRows
    // share out the rest.
    Impl(std::string path, WqmWriterOptions options)
        : error(CheckOptions(options)),
          m_path(std::move(path)),
          m_options(std::move(options)),
          m_threadNum(m_options.threadNum > 0 ? m_options.threadNum : platform::ParallelThreadCount()),
          m_schema(SchemaOf(m_options)),
          m_layout(m_schema),
          m_rules{m_options.densityRadius > 0 ? m_options.densityRadius : 1.0, m_options.leafCapacity},
          m_store(std::in_place, m_layout, m_options.memoryBudgetBytes / 2, SpillFolder(m_path)) {}

    bool Add(const WqmPointBatch& batch) {
        return Attempt([&] { StoreBatch(batch); });
    }

    bool Finish() {
        const bool written = Attempt([&] { PutFilesInPlace(); });
        // Dropped after a failure too, which frees its memory and makes any later Add or Finish
        // fail.
        m_store.reset();
        if (written && m_options.progress)
            m_options.progress(1);
        return written;
    }

    std::map<std::string, std::string> attributes;
    std::string error;

private:
    /// Keeps the first failure as the error.
    bool Attempt(const std::function<void()>& work) {
        if (error.empty() && !m_store)
            error = "the cloud is already finished";
        try {
            if (error.empty())
                work();
        } catch (const std::exception& failure) {
            // Attempts nest: when WriteFiles fails inside PutFilesInPlace, the inner attempt
            // records the cause, and the general message that the outer one then catches must not
            // replace it.
            error = error.empty() ? failure.what() : error;
        }
        return error.empty();
    }

    void StoreBatch(const WqmPointBatch& batch) {
        const std::size_t count = batch.positions.size();
        const auto columns = ColumnsOf(batch);
        // Each column must have exactly the bytes that its width asks for, so an array whose
        // column has width 0 must be empty.
        bool matches = columns.size() == m_layout.LayerColumn() + 1;
        for (std::size_t column = 0; matches && column < columns.size(); ++column)
            matches = columns[column].size() == count * m_layout.Width(column);
        if (!matches)
            throw WriteError("the arrays of a batch do not match the options or each other");

        const std::uint64_t firstRow = m_store->Count();
        // The store grows once, before the tasks start, so that each can write its own range of
        // rows. If a task throws, the rows stay partly filled, and the recorded error keeps later
        // calls from using them.
        m_store->Grow(count);
        std::mutex boxMutex;
        const auto storeRange = [&](std::size_t first, std::size_t end) {
            const Box box = CheckedBoxOf(batch.positions.subspan(first, end - first));
            Rows rows(m_layout, end - first);
            for (std::size_t column = 0; column < columns.size(); ++column)
                rows.SetColumn(column, columns[column].data() + first * m_layout.Width(column));
            m_store->Write(Extents{{firstRow + first, end - first}}, rows);

            // Only merging the boxes needs the lock; checking and storing run side by side.
            const std::scoped_lock lock(boxMutex);
            m_box.Include(box);
        };
        platform::ParallelForRanges(count, kRowsPerAddTask, storeRange, m_threadNum);
    }

    /// Renaming the cloud file is the one step that decides. Its layers wait under a name where readers find them
    /// too, so that an older cloud at the path keeps its own until then.
    void PutFilesInPlace() {
        const std::string pendingLayers = LayerFile::PendingPathBeside(m_path);
        // Kept apart from the overall result, because the layers can be in place under their
        // pending name while replacing the cloud still fails; they must then be removed.
        bool layersPending = false;
        const bool written = platform::ReplaceFile(m_path, [&](platform::File& cloudFile) {
            // Turns a failure into false, so that ReplaceFile learns of it as a result and not as
            // an exception.
            const auto write = [&](platform::File* layerFile) {
                return Attempt([&] { WriteFiles(cloudFile, layerFile); });
            };
            if (!m_schema.useLayer)
                return write(nullptr);
            layersPending = platform::ReplaceFile(pendingLayers, [&](platform::File& file) { return write(&file); });
            return layersPending;
        });
        if (layersPending && written)
            platform::Rename(pendingLayers, LayerFile::PathBeside(m_path));
        else if (layersPending)
            platform::RemoveFile(pendingLayers);
        if (!written)
            throw WriteError("cannot write " + m_path);
    }

    void WriteFiles(platform::File& cloudFile, platform::File* layerFile) {
        // Reports 0 before any work, which also gives the caller a first chance to cancel.
        Report(0, 0, 0);
        const Cube root = RootCube(m_box, m_rules.unit);
        const auto onSorted = [this](std::uint64_t rows) { Report(rows, 0, kPartitionShare); };
        const auto onWritten = [this](std::uint64_t rows) { Report(rows, kPartitionShare, 1); };
        const Part top = Partitioner(*m_store, m_rules, ChunkRows(), m_threadNum, onSorted).Divide(root);
        const TreeWriter::Result tree = TreeWriter::Write(
            {m_schema, m_layout, m_rules, *m_store, cloudFile, layerFile, m_threadNum, WaveRows(), onWritten}, top);

        Header header = HeaderOf(root);
        // The layer file's header is made from this header, so the fingerprint must be set before
        // that.
        header.fingerprint = Fingerprint(header, tree.table);
        const std::string tail = tree.table + NamesBytes();
        // The table follows the samples and the names follow the table: samples ending at 1000, a
        // table of 200 bytes and 50 bytes of names give offsets 1000 and 1200 and a file size of
        // 1250.
        header.tableOffset = tree.samplesEnd;
        header.namesOffset = header.tableOffset + tree.table.size();
        header.fileSize = header.tableOffset + tail.size();
        // The headers come last because the offsets, fingerprint and layer counts are known only
        // once the tree is written.
        if (!cloudFile.Append(header.Bytes()) || !cloudFile.WriteAt(header.tableOffset, tail.data(), tail.size()) ||
            (layerFile && !layerFile->Append(LayerFile::HeaderBytes(header, tree.layerCounts))))
            throw WriteError("cannot write " + m_path);
    }

    /// A quarter of the budget is for the threads, which hold a point up to three times, besides keys and indices.
    std::uint64_t ChunkRows() const {
        const std::size_t bytesPerRow = 3 * m_layout.Stride() + 20;
        // With a budget of 64 MiB, 8 threads and a stride of 12 bytes, a thread has 2097152 bytes
        // at 56 per row, which gives 37449 rows. The lower limit wins over a small budget, so
        // memory use can then exceed it.
        return std::clamp(m_options.memoryBudgetBytes / 4 / m_threadNum / bytesPerRow, kMinChunkRows, kMaxChunkRows);
    }

    /// The last quarter is for finished chunks, of which at worst every row waits, with its index.
    std::uint64_t WaveRows() const {
        // The same 64 MiB and stride give 16777216 / 20 = 838860 rows. The minimum leaves room for
        // one smallest chunk per thread.
        return std::max(m_options.memoryBudgetBytes / 4 / (m_layout.Stride() + 8), kMinChunkRows * m_threadNum);
    }

    /// `rows` are done in a phase that runs from the fraction `start` to `end`. Finish itself reports the 1.
    void Report(std::uint64_t rows, double start, double end) const {
        // The added 1 avoids dividing by zero for an empty cloud and keeps the last phase below 1.
        // With 999 points, 500 rows are half: 0.125 while dividing and 0.625 while writing.
        const double done = static_cast<double>(rows) / static_cast<double>(m_store->Count() + 1);
        if (m_options.progress && !m_options.progress(start + (end - start) * done))
            throw WriteError("cancelled");
    }

    // The root is scaled back from units to mm, while the box is already in the coordinates of the
    // input. Without points the box keeps its inverted start values.
    Header HeaderOf(const Cube& root) const {
        Header header;
        header.schema = m_schema;
        header.pointNum = m_store->Count();
        header.densityRadius = m_options.densityRadius;
        header.root.edge = root.edge * m_rules.unit;
        for (int axis = 0; axis < 3; ++axis) {
            header.root.corner[axis] = root.corner[axis] * m_rules.unit;
            // Adding 0 turns -0 into 0; which of the two is the bound would depend on the order of the points.
            header.box[0][axis] = m_box.min[axis] + 0.0F;
            header.box[1][axis] = m_box.max[axis] + 0.0F;
        }
        return header;
    }

    // Writes the data names in the order of the options, then the attributes sorted by name, so
    // the order in which they were set does not change the bytes. The number of data names is not
    // written here, as the schema in the header holds it. An attribute named "abc" with 16 bytes
    // takes 4 + 3 + 8 + 16 = 31 bytes.
    std::string NamesBytes() const {
        platform::ByteWriter writer;
        const auto writeName = [&writer](const std::string& name) {
            writer.Write<std::uint32_t>(static_cast<std::uint32_t>(name.size()));
            writer.WriteText(name);
        };
        std::ranges::for_each(m_options.dataNames, writeName);
        for (const auto& [name, bytes] : attributes) {
            writeName(name);
            writer.Write<std::uint64_t>(bytes.size());
            writer.WriteText(bytes);
        }
        return writer.Bytes();
    }

    const std::string m_path;
    const WqmWriterOptions m_options;
    const int m_threadNum;
    const Schema m_schema;
    const RowLayout m_layout;
    const TreeRules m_rules;
    std::optional<RowStore> m_store; ///< Empty once finished.
    Box m_box;
};

// Unusable options do not throw here; they show in GetError, and Add and Finish then return false.
WqmPointCloudWriter::WqmPointCloudWriter(std::string path, WqmWriterOptions options)
    : m_impl(std::make_unique<Impl>(std::move(path), std::move(options))) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
WqmPointCloudWriter::~WqmPointCloudWriter() = default;

bool WqmPointCloudWriter::Add(const WqmPointBatch& batch) {
    return m_impl->Add(batch);
}

void WqmPointCloudWriter::SetExtraInfo(const std::string& name, std::span<const std::uint8_t> bytes) {
    // Setting a name again replaces its bytes. The matrix and the scan structure share this map,
    // so using their names here would overwrite them.
    m_impl->attributes[name].assign(bytes.begin(), bytes.end());
}

void WqmPointCloudWriter::SetMatrix(std::span<const double, 16> elements) {
    platform::ByteWriter writer;
    writer.WriteArray<double>(elements);
    m_impl->attributes[kMatrixAttribute] = writer.Bytes();
}

void WqmPointCloudWriter::SetScanStructure(std::int32_t type, std::int32_t firstDimension,
                                           std::int32_t secondDimension) {
    platform::ByteWriter writer;
    writer.WriteArray<std::int32_t>(std::array{type, firstDimension, secondDimension});
    m_impl->attributes[kPointCloudInfoAttribute] = writer.Bytes();
}

bool WqmPointCloudWriter::Finish() {
    return m_impl->Finish();
}

// The reference stays valid as long as the writer lives, and its text is empty until something
// fails.
const std::string& WqmPointCloudWriter::GetError() const {
    return m_impl->error;
}

} // namespace wql
