// Targets for the files that belong to a scan: the cloud itself, its depth description and the inclusion tree cache.
#include "FuzzTargets.h"

#include "ovbase/model/OvmDepthLineTrajectory.h"
#include "ovbase/model/OvmDepthMap.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmTriangleSet.h"
#include "ovbase/spatial/OvuDetectInclusion.h"
#include "platform/Bytes.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "wql/WqmAttributes.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmGpPointArrayIt.h"
#include "wql/WqmPointCloud.h"
#include "wql/WqmPointCloudWriter.h"

#include <cstdlib>
#include <stdexcept>

namespace ovbase_fuzz {
namespace {

/// Keeps the compiler from dropping reads whose values nobody looks at.
volatile double g_sink = 0;

// Bounds VisitNode, as the shape of the tree comes from the input. The count runs over the whole
// recursion, not over one level.
constexpr int kMaxVisitedNodes = 4096;
constexpr std::uint64_t kMaxReadPoints = 100'000;

// The callback that VisitNode hands to AccessRawPointDrawData. Positions are read without a test,
// while each of the other arrays may be null. The steps differ by array: three floats a point for
// positions and normals, four bytes for colours, one value for layers and intensities.
bool SumPoints(void*, int count, const float* positions, const float* normals, const std::uint8_t* colors,
               const std::uint8_t* layers, const std::uint16_t* intensities) {
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += positions[3 * i] + positions[3 * i + 1] + positions[3 * i + 2];
        if (normals)
            sum += normals[3 * i];
        if (colors)
            sum += colors[4 * i];
        if (layers)
            sum += layers[i];
        if (intensities)
            sum += intensities[i];
    }
    g_sink = g_sink + sum;
    return true;
}

/// Reads every node of the tree as drawing and picking do, down to a limit.
void VisitNode(const wql::WqmPointCloud& cloud, const wql::WqmGpPointArrayIt& node, int& visited) {
    // Counted before the test, so the 4096th node is still read and the next one returns. The
    // callers share the counter, so from then on each sibling still waiting returns at once and
    // the recursion unwinds.
    if (++visited > kMaxVisitedNodes)
        return;
    float box[2][3];
    float center[3];
    float radius = 0;
    node.GetMMBox(box);
    node.GetCenter(center);
    node.GetRadius(radius);
    const int count = cloud.GetLastIndexToBeDraw(node, 0);
    cloud.IsSufficientDrawDataExist(node, 10);
    cloud.AccessRawPointDrawData(node, count, nullptr, SumPoints);
    std::vector<std::uint8_t> packed;
    cloud.GetCompressedDrawData(node, packed);
    cloud.GetLayerData(node, packed);
    std::vector<std::uint16_t> intensities;
    cloud.GetIntensityData(node, intensities);
    // The first and the last point. With a count of 1 both are 0; with a count of 0 the last is
    // -1, so the conversion is also asked about a point outside the node, and the index is used
    // only when it returns true.
    for (const int point : {0, count - 1}) {
        std::uint64_t index = 0;
        if (cloud.ConvertArrayItExpToUniqueIndex(node, point, index))
            g_sink = g_sink + static_cast<double>(index);
    }
    wql::WqmGpPointArrayIt children[8];
    if (cloud.GetChildPointCloudPart(node, children))
        for (const auto& child : children)
            VisitNode(cloud, child, visited);
}

} // namespace

// The reader opens clouds by path, so the input goes through a scratch file. One that cannot be
// opened ends the run here, before any of the reads.
void RunPoc(Bytes bytes) {
    const auto path = WriteScratch("cloud/scan.poc", bytes);
    wql::WqmPointCloud cloud;
    if (!cloud.ReOpenOutOfCoreFile(path.string()))
        return;
    float box[2][3];
    cloud.GetMMBox(box);
    std::vector<std::uint8_t> extra;
    cloud.GetExtraInfo("matrix", extra);
    // The point count comes from the input and may be huge, so only the first 100,000 points are
    // read one by one.
    for (std::uint64_t i = 0; i < std::min(cloud.GetPointNum(), kMaxReadPoints); ++i) {
        float position[3];
        float normal[3];
        std::uint8_t rgba[4];
        std::uint8_t layer = 0;
        std::uint16_t intensity = 0;
        cloud.GetPoint(i, position);
        cloud.GetNormal(i, normal);
        cloud.GetColor(i, rgba);
        cloud.GetLayer(i, layer);
        cloud.GetIntensity(i, intensity);
        g_sink = g_sink + position[0] + layer + intensity;
    }
    std::uint32_t key = 0;
    // Reads the value of the last point only. The test for points must come first: the count is
    // unsigned, and 0 - 1 would wrap to the largest 64-bit index.
    if (cloud.GetDataKey(wql::kScanIndexData, key) && cloud.GetPointNum() > 0)
        if (const std::int32_t* value = cloud.GetData(cloud.GetPointNum() - 1, key))
            g_sink = g_sink + *value;
    wql::WqmGpPointArrayIt top;
    int visited = 0;
    if (cloud.GetTopPointCloudPart(top))
        VisitNode(cloud, top, visited);
    cloud.Finalize();
}

namespace {

/// A small cloud of 120 points in nodes of 16 with, when `everything`, every kind of per-point data.
void WriteCloud(const platform::SystemPath& path, bool everything) {
    std::vector<wql::Float3> positions;
    std::vector<wql::Float3> normals;
    std::vector<wql::Rgba> colors;
    std::vector<std::uint16_t> intensities;
    std::vector<std::uint8_t> layers;
    std::vector<std::int32_t> scanIndices;
    for (int i = 0; i < 120; ++i) {
        // A grid of 5 by 6 by 4 places, 10 apart, in which no two points coincide. Point 37 gives
        // 37 % 5 = 2, 37 / 5 % 6 = 1 and 37 / 30 = 1, so it lies at (20, 10, 10).
        positions.push_back({float(i % 5) * 10, float(i / 5 % 6) * 10, float(i / 30) * 10});
        normals.push_back({0, 0, 1});
        colors.push_back({std::uint8_t(i), 2, 3, 255});
        intensities.push_back(std::uint16_t(i * 7));
        layers.push_back(std::uint8_t(i % 3));
        scanIndices.push_back(i);
    }
    wql::WqmWriterOptions options;
    options.leafCapacity = 16;
    options.threadNum = 1;
    wql::WqmPointBatch batch{.positions = positions};
    if (everything) {
        // The options announce the kinds of data that the batch carries, so a kind added here
        // needs its array below as well. The one name in dataNames goes with the one array in
        // batch.data.
        options.useNormal = options.useColor = options.useIntensity = options.useLayer = true;
        options.dataNames = {wql::kScanIndexData};
        batch.normals = normals;
        batch.colors = colors;
        batch.intensities = intensities;
        batch.layers = layers;
        batch.data = {scanIndices};
    }
    platform::MakeFolders(path.Folder());
    wql::WqmPointCloudWriter writer(path.string(), options);
    if (everything)
        writer.SetScanStructure(1, 4, 30);
    // Finish is tried only after Add has succeeded. A failure throws, so that no target or seed
    // goes on with a cloud that was not completely written.
    if (!writer.Add(batch) || !writer.Finish())
        throw std::runtime_error("the cloud cannot be written: " + writer.GetError());
}

/// The cloud whose layer file the fuzzer writes; the same bytes in every process.
platform::SystemPath LayeredCloud() {
    const auto path = ScratchPath("layered/scan.poc");
    // A cloud already at this path is reused as it is. A change to WriteCloud therefore shows here
    // only once the old file is gone.
    if (!platform::FoundThere(path))
        WriteCloud(path, true);
    return path;
}

} // namespace

// Gives the plain cloud, the one with everything and, if it can be written, a link file that holds
// only a fixed UUID. A cloud that cannot be read back becomes an empty seed.
std::vector<std::string> PocSeeds() {
    std::vector<std::string> seeds;
    for (const bool everything : {false, true}) {
        const auto path = ScratchPath(everything ? "seed-all.poc" : "seed-plain.poc");
        WriteCloud(path, everything);
        seeds.push_back(platform::ReadIfReadable(path).value_or(""));
    }
    const auto link = ScratchPath("seed-link.poc");
    if (wql::WqmPointCloud::WriteUuidToLinkPoc(link.string(), "0f8fad5b-d9cb-469f-a165-70867728950e"))
        seeds.push_back(platform::ReadIfReadable(link).value_or(""));
    return seeds;
}

void RunPocLayer(Bytes bytes) {
    // The cloud comes before the input: if it still had to be written afterwards, its own layer
    // file could take the place of the fuzzer's bytes.
    const auto cloudPath = LayeredCloud();
    WriteScratch("layered/scan.poc_layer", bytes);
    wql::WqmPointCloud cloud;
    if (!cloud.ReOpenOutOfCoreFile(cloudPath.string()))
        return;
    // Needs no limit as in RunPoc, since scan.poc is the cloud of 120 points from WriteCloud and
    // only the layer file beside it is input.
    for (std::uint64_t i = 0; i < cloud.GetPointNum(); ++i) {
        std::uint8_t layer = 0;
        cloud.GetLayer(i, layer);
        g_sink = g_sink + layer;
    }
    if (const std::int64_t* counts = cloud.GetLayerPointNumPtr())
        g_sink = g_sink + static_cast<double>(counts[0]);
    wql::WqmGpPointArrayIt top;
    int visited = 0;
    if (cloud.GetTopPointCloudPart(top))
        VisitNode(cloud, top, visited);
    // An edit stores the layers again.
    if (cloud.SetLayer(0, 7)) {
        // Reached only when point 0 has taken layer 7, which WriteCloud does not use: its layers
        // are 0 to 2. The counts are updated before the store is prepared.
        cloud.UpdateLayerPointNum();
        cloud.PrepareForSerializeStore();
    }
    cloud.Finalize();
}

// The layer file lies beside the cloud, under the cloud's path with "_layer" added. RunPocLayer
// writes its input to that same name, so the seeds have to be taken before it runs in the same
// scratch folder.
std::vector<std::string> PocLayerSeeds() {
    const auto cloudPath = LayeredCloud();
    return {platform::ReadIfReadable(cloudPath.string() + "_layer").value_or("")};
}

// Gives the same bytes to both readers, the depth map's and the trajectory's, so an input shaped
// for one also tries how the other takes it. The project holds both objects and must outlive the
// two references.
void RunDpm(Bytes bytes) {
    const auto path = WriteScratch("scan.dpm", bytes);
    ovbase::OvmFiles project;
    project.CreateDepthMap();
    project.CreateDepthLineTrajectory();
    ovbase::OvmDepthMap& map = *project.GetDepthMapArray().at(0);
    ovbase::OvmDepthLineTrajectory& line = *project.GetDepthLineTrajectoryArray().at(0);
    map.SetDpmFilePath(path.wstring());
    line.SetDpmFilePath(path.wstring());
    map.ReadDataFromFile();
    line.ReadDataFromFile();
}

std::vector<std::string> DpmSeeds() {
    platform::ByteWriter map;
    // The template arguments fix the width of each field: two 4-byte integers and twelve floats,
    // 56 bytes in all.
    map.Write<std::int32_t>(2);
    map.Write<std::int32_t>(3);
    for (int i = 0; i < 12; ++i)
        map.Write<float>(float(i));
    platform::ByteWriter line;
    line.Write<std::uint64_t>(2);
    line.Write<std::int32_t>(4);
    // After 12 bytes of header come two records of 15 + 4 floats, 152 bytes, and then 64 floats,
    // 256 bytes: 420 in all. The number of records matches the 2 written first.
    for (int segment = 0; segment < 2; ++segment) {
        for (int value = 1; value <= 15; ++value)
            line.Write<float>(float(value));
        for (const float value : {0.f, 100.f, 10.f, 99.f})
            line.Write<float>(value);
    }
    for (int i = 0; i < 64; ++i)
        line.Write<float>(float(i));
    return {map.Bytes(), line.Bytes()};
}

namespace {

/// A cube of 10 mm about the origin, as twelve triangles.
void FillCube(ovbase::OvmTriangleSet& mesh) {
    mesh.SetSize(8, 12);
    // The three low bits of the index choose the side in x, y and z: corner 5, binary 101, is (5,
    // -5, 5).
    for (int i = 0; i < 8; ++i)
        mesh.SetPoint(i, i & 1 ? 5.f : -5.f, i & 2 ? 5.f : -5.f, i & 4 ? 5.f : -5.f);
    // Each row goes round one face, and the loop below cuts it along the diagonal from its first
    // corner: 0, 1, 3, 2 becomes 0, 1, 3 and 0, 3, 2. All six rows are wound alike, with
    // right-hand normals pointing into the cube; a changed row must keep to that.
    const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    int triangle = 0;
    for (const auto& face : faces) {
        mesh.SetTriangle(triangle++, face[0], face[1], face[2]);
        mesh.SetTriangle(triangle++, face[0], face[2], face[3]);
    }
    mesh.Create();
}

// Shared by RunOtn and OtnSeeds, which also use the same cube, so that their Setup calls differ
// only in the last argument, 7 against 8.
constexpr double kOtnTolerance = 1;
constexpr double kOtnMinimumCell = 1e6; // gives the first level, 8

// Besides naming the folder, this sets the out-of-core base for the whole process, so it must be
// called before Setup looks for a cached tree or saves one.
platform::SystemPath OtnFolder() {
    const auto base = ScratchPath("ooc");
    wql::WqmGpOutOfCoreManager::SetOutOfCoreFileBase(base.string());
    return base / "otn";
}

} // namespace

void RunOtn(Bytes bytes) {
    const auto folder = OtnFolder();
    // Emptied first, so that the input is the only tree in the cache. The path written next must
    // stay within the folder that OtnFolder returns.
    platform::RemoveTree(folder);
    WriteScratch("ooc/otn/0.otn", bytes);
    ovbase::OvmFiles project;
    ovbase::OvmTriangleSet mesh;
    FillCube(mesh);
    ovbase::OvuDetectInclusion detect;
    // One level less than the cell needs: a tree that is not in the cache is refused rather than built.
    detect.Setup(&project, &mesh, kOtnTolerance, kOtnMinimumCell, 7);
    if (detect.GetLastStatus() == ovbase::OvuDetectInclusion::kReady) {
        std::uint64_t count = 0;
        // Room for 16 points of three floats each; the 16 passed to DoDetect must change along
        // with it.
        float points[3 * 16];
        detect.DoDetect(0.5, 16, &count, points);
    }
}

std::vector<std::string> OtnSeeds() {
    const auto folder = OtnFolder();
    platform::RemoveTree(folder);
    // Set only around Setup, and taken away before the checks that can throw, so that later Setup
    // calls in this process do not see it. A value set from outside is overwritten and then lost.
    setenv("STM_SAVE_OTN", "1", 1);
    ovbase::OvmFiles project;
    ovbase::OvmTriangleSet mesh;
    FillCube(mesh);
    ovbase::OvuDetectInclusion detect;
    detect.Setup(&project, &mesh, kOtnTolerance, kOtnMinimumCell, 8);
    unsetenv("STM_SAVE_OTN");
    const auto entries = platform::ListWhatCanBeSeen(folder);
    // The folder was emptied above, so a single entry can only be the tree that this Setup saved.
    if (entries.size() != 1)
        throw std::runtime_error("the seed tree was not saved");
    const std::string tree = platform::ReadIfReadable(folder / entries[0].name).value_or("");
    // The saved tree has about a hundred thousand nodes; the fuzzer grows small trees faster. Keep what describes
    // the mesh (the sizes, then the first corner and seven offsets) and replace the tree by its root, once as a leaf
    // and once with eight leaves below it.
    constexpr std::size_t kMeshBytes = 4 + 4 * 8 + 2 * 8 + 8 * 12;
    constexpr std::size_t kNodeBytes = 24;
    constexpr std::size_t kHasChildren = 4;
    // The mesh part is 4 + 32 + 16 + 96 = 148 bytes, so at least 172 are needed. With fewer,
    // substr would cut the root short or throw.
    if (tree.size() < kMeshBytes + kNodeBytes)
        throw std::runtime_error("the seed tree is too short");
    std::string leaf = tree.substr(kMeshBytes, kNodeBytes);
    // Only this byte is changed; the other 23 stay those of the saved root, in the leaves as well
    // as in the inner node.
    leaf[kHasChildren] = 0;
    std::string inner = leaf;
    inner[kHasChildren] = 1;
    // The eight leaves follow their parent directly. This seed has 148 + 24 + 8 * 24 = 364 bytes,
    // the one with a single leaf 172.
    std::string branched = tree.substr(0, kMeshBytes) + inner;
    for (int child = 0; child < 8; ++child)
        branched += leaf;
    return {tree.substr(0, kMeshBytes) + leaf, branched};
}

} // namespace ovbase_fuzz
