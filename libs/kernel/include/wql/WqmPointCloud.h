#pragma once

#include "wql/WqmAttributes.h"
#include "wql/WqmGpMosptNode.h"
#include "wql/WqmGpPointArrayIt.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wql {

class WqmGpPointEditorBase;

namespace detail {
struct OpenCloud;
}

/// A point cloud in a memory-mapped ".poc" file (docs/poc-format.md); WqmPointCloudWriter makes such files.
/// Coordinates are the cloud's own, in mm; paths are UTF-8. A cloud that is not open has no points and no tree.
///
/// Any number of threads may use the const members and the memory settings at once. Opening, closing and editing
/// need the cloud to themselves.
class WqmPointCloud {
public:
    static constexpr int kLayerNum = 256;
    /// The serialisation type of ".poc" files, which carry named attributes.
    static constexpr int kSerializeTypeOutOfCore = 1;

    enum ReOpenStatus : int {
        kReOpenSucceeded = 0,
        kReOpenUnreadable = 1,
        kReOpenDamaged = 2, ///< Cut short, inconsistent, or no cloud at all.
        kReOpenNewerVersion = 3,
        kReOpenBrokenLink = 4,       ///< A link file whose cloud is not in the vault.
        kReOpenDamagedLayerFile = 5, ///< The side file is cut short or belongs to another cloud.
    };

    /// Gets `count` points: xyz positions and normals, RGBA colours. What the cloud lacks is null.
    using RawDrawCallback = bool (*)(void* context, int count, const float* positions, const float* normals,
                                     const std::uint8_t* colors, const std::uint8_t* layers,
                                     const std::uint16_t* intensities);

    /// Keeps the file that the cloud has open mapped, and so its nodes and GetData pointers valid, even if the cloud
    /// is closed meanwhile. The cloud may be null.
    class ACCS {
    public:
        explicit ACCS(const WqmPointCloud* cloud) : m_open(cloud ? cloud->m_open : nullptr) {}

    private:
        std::shared_ptr<const detail::OpenCloud> m_open;
    };

    /// Changes a cloud's limit of active nodes for a scope. The cloud may be null.
    class TmpChangeMaxActiveOutOfCoreElement {
    public:
        TmpChangeMaxActiveOutOfCoreElement(const WqmPointCloud* cloud, int nodeNum);
        ~TmpChangeMaxActiveOutOfCoreElement();
        TmpChangeMaxActiveOutOfCoreElement(const TmpChangeMaxActiveOutOfCoreElement&) = delete;
        TmpChangeMaxActiveOutOfCoreElement& operator=(const TmpChangeMaxActiveOutOfCoreElement&) = delete;

    private:
        const WqmPointCloud* m_cloud;
        int m_previous = 0;
    };

    WqmPointCloud() = default;
    WqmPointCloud(const WqmPointCloud&) = delete;
    WqmPointCloud& operator=(const WqmPointCloud&) = delete;

    /// What GetSerializeType answers for a cloud that is not open; 0 until set.
    static void SetSerializeTypeDefault(int type);
    static int GetSerializeTypeDefault();
    /// While off, as it is at first, no limit of active nodes applies.
    static void SetEnableOutOfCore(bool enable);
    static bool IsEnableOutOfCore();
    /// The limit of active nodes for clouds without one of their own. A node is active once it has been read; when
    /// there are more than the limit, the cloud gives its pages back to the system. 0 or less: no limit.
    static void SetMaxActiveOutOfCoreElement(int nodeNum);
    static int GetMaxActiveOutOfCoreElement();

    /// Closes the cloud, then opens a cloud file or the one that a link file stands for. With `inKeptBase` a relative
    /// path starts from the calling thread's kept base folder. `readOnly` protects the ".poc" file, not the layers.
    bool ReOpenOutOfCoreFile(const std::string& path, bool readOnly = true, bool inKeptBase = false);
    /// The ReOpenStatus of the calling thread's last reopen.
    static int GetLastReOpenStatus();
    static void ResetLastReOpenStatus();
    /// Closes the file. Edits that were not stored are lost.
    void Finalize();
    /// Leaves the cloud as newly constructed: closed, and without memory settings of its own.
    void Initialize();

    /// True while a file is open, that is, while the cloud has data.
    bool IsOutOfCore() const { return m_open != nullptr; }
    /// The path that was opened, with the kept base applied; for a link, that of the link file. Empty when closed.
    std::string GetOutOfCoreFilePath() const;
    /// 0 when closed.
    std::uint64_t GetOutOfCoreFileVersion() const;
    int GetSerializeType() const;

    /// Where the file lay before it went into the vault; its layer file stays there. Empty if never set.
    std::string GetOrgFileName() const;
    void SetOrgFileName(const std::string& path);
    /// Writes edited layers to the side file and a changed original file name to the cloud file. The latter fails on
    /// a cloud that was opened read-only.
    bool PrepareForSerializeStore();

    static bool IsLinkPoc(const std::string& path);
    /// Empty when `uuid` could not be part of a plain file name.
    static std::string GetFileNameInVault(const std::string& uuid);
    static bool WriteUuidToLinkPoc(const std::string& path, const std::string& uuid);

    /// True saves memory: only the pages that are touched are read, none ahead. Free when unchanged.
    void SetUseMemoryMappedFile(bool use) const;
    /// This cloud's own limit of active nodes. It applies from the next node read, or at once with `releaseNow`.
    void ChangeMaxActiveOutOfCoreElement(int nodeNum, bool releaseNow) const;
    int GetActiveOutOfCoreElementNum() const;

    std::uint64_t GetPointNum() const { return m_pointNum; }
    /// The box of the points themselves; maximum below minimum when there are none. False when closed.
    bool GetMMBox(float box[2][3]) const;
    bool IsUseColor() const { return m_colors != nullptr; }
    bool IsUseNormal() const { return m_normals != nullptr; }
    bool IsUseIntensity() const { return m_intensities != nullptr; }
    bool IsUseLayer() const { return m_layers != nullptr; }
    /// Whether inner nodes hold samples: true for every open cloud.
    bool IsUseGatheredNodeData() const { return IsOutOfCore(); }
    bool IsSetDensityRadius() const { return GetDensityRadius() > 0; }
    /// The cell width (mm) to which the cloud's creator thinned it; 0 when not set.
    float GetDensityRadius() const;
    bool GetExtraInfo(const std::string& name, std::vector<std::uint8_t>& bytes) const;

    /// Single points by index. False, and the output untouched, when the index is out of range or the cloud lacks
    /// that data.
    bool GetPoint(std::uint64_t index, float position[3]) const { return Read<3>(m_positions, index, position); }
    bool GetNormal(std::uint64_t index, float normal[3]) const { return Read<3>(m_normals, index, normal); }
    bool GetColor(std::uint64_t index, std::uint8_t rgba[4]) const { return Read<4>(m_colors, index, rgba); }
    bool GetLayer(std::uint64_t index, std::uint8_t& layer) const { return Read<1>(m_layers, index, &layer); }
    bool GetIntensity(std::uint64_t index, std::uint16_t& value) const { return Read<1>(m_intensities, index, &value); }
    bool GetDataKey(const std::string& name, std::uint32_t& key) const;
    /// Null for an unknown key or index.
    const std::int32_t* GetData(std::uint64_t index, std::uint32_t key) const;

    /// Inner samples follow at once; PrepareForSerializeStore makes the edit last. False without layers.
    bool SetLayer(std::uint64_t index, std::uint8_t layer);
    /// False when closed, and from a layer edit until UpdateLayerPointNum.
    bool IsValidLayerPointNum() const;
    void UpdateLayerPointNum();
    /// kLayerNum counts, or null for a cloud without layers.
    const std::int64_t* GetLayerPointNumPtr() const;

    /// False when the editor is null or answers a status other than 0.
    bool DoForPoint(WqmGpPointEditorBase* editor) const;

    /// Null when out of range.
    const WqmGpMosptNode* GetMosptNodeBySequentialIndex(std::int32_t index) const;
    bool GetTopPointCloudPart(WqmGpPointArrayIt& top) const;
    /// False for a leaf.
    bool GetChildPointCloudPart(const WqmGpPointArrayIt& node, WqmGpPointArrayIt children[8]) const;

    /// Whether the node can be drawn in place of its subtree when one point stands for `length` (mm).
    bool IsSufficientDrawDataExist(const WqmGpPointArrayIt& node, double length) const;
    /// How many leading points to draw when one stands for `length`: those of the coarsest level whose size is at
    /// most that, else all. `size` gets that level's size, about half its cell's diagonal; `wholeLeaf` whether the
    /// count covers all of a leaf. Reads no points.
    int GetLastIndexToBeDraw(const WqmGpPointArrayIt& node, double length, float* size = nullptr,
                             bool* wholeLeaf = nullptr) const;

    /// Hands the node's first `count` points (at most all) to the callback and passes on its answer.
    /// This and the three calls below give a node's points in the same order.
    bool AccessRawPointDrawData(const WqmGpPointArrayIt& node, int count, void* context,
                                RawDrawCallback callback) const;
    /// Floats x0, y0, z0, step; 32-bit 0; 32-bit point count; then two 32-bit words a point, x << 16 | y and
    /// z << 16 | RGB565, where i stands for origin + (i + 0.5) * step. False for a node without points.
    bool GetCompressedDrawData(const WqmGpPointArrayIt& node, std::vector<std::uint8_t>& packed) const;
    bool GetLayerData(const WqmGpPointArrayIt& node, std::vector<std::uint8_t>& layers) const;
    bool GetIntensityData(const WqmGpPointArrayIt& node, std::vector<std::uint16_t>& intensities) const;
    /// The index in the cloud of the node's point number `point`; for a sample, that of the point it copies.
    bool ConvertArrayItExpToUniqueIndex(const WqmGpPointArrayIt& node, int point, std::uint64_t& index) const;

private:
    class Walk;
    struct NodeArrays;
    static constexpr int kProcessWideLimit = -1;

    template <int N, class T>
    bool Read(const T* column, std::uint64_t index, T* value) const {
        if (!column || index >= m_pointNum)
            return false;
        for (int i = 0; i < N; ++i)
            value[i] = column[index * N + i];
        return true;
    }

    void Adopt(std::shared_ptr<detail::OpenCloud> open);
    int ActiveNodeLimit() const;
    const WqmGpMosptNode* OwnNode(const WqmGpPointArrayIt& node) const;
    WqmGpPointArrayIt IteratorAt(std::int32_t index) const;
    NodeArrays Activate(const WqmGpMosptNode& node) const;
    bool ReadLayers(const WqmGpMosptNode& node, std::size_t count, std::vector<std::uint8_t>& layers) const;

    std::shared_ptr<detail::OpenCloud> m_open;
    mutable std::atomic<int> m_activeNodeLimit = kProcessWideLimit;

    // Views of m_open, so that reading a point is inline.
    std::uint64_t m_pointNum = 0;
    const float* m_positions = nullptr;
    const float* m_normals = nullptr;
    const std::uint8_t* m_colors = nullptr;
    const std::uint16_t* m_intensities = nullptr;
    const std::uint8_t* m_layers = nullptr;
};

} // namespace wql
