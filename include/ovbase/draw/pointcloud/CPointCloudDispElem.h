#pragma once

#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/model/OvmPointCloud.h"
#include "platform/GlContext.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ovbase {

class OvmPointCloudInternal;
class OvvDrawMethodManagerThreadStatus;
class DrawPointDataInfo;

/// What the program path keeps with one cloud: a GPU buffer set per node of its tree, its programs' state, the
/// colouring of the current draw and, per view, the nodes already drawn. Deleted only where a GL context is current.
///
/// An element is bound to one manager, whose contexts hold its GL objects and whose views its marks belong to. The
/// cloud's user data is the element of the manager that drew it first; it keeps one more element for each other
/// manager that draws the cloud, since two managers' contexts need not share their objects. When a manager ends, its
/// element lets go of it and of those objects, and the next manager to draw the cloud without one takes it up.
class OVBASE_API OvvPointCloudDrawMethod::CPointCloudDispElem : public OvmPointCloudUserData {
public:
    using PointCloudDrawSetting = ovbase::PointCloudDrawSetting;

    CPointCloudDispElem(OvmPointCloud* cloud, OvvDrawMethodManager* manager);
    CPointCloudDispElem(const CPointCloudDispElem&) = delete;
    CPointCloudDispElem& operator=(const CPointCloudDispElem&) = delete;
    ~CPointCloudDispElem() override;

    bool IsHoldingDrawResource() const override { return true; }
    /// Acts on each of the cloud's elements whose objects the current context holds.
    void ClearBufferObject() override;
    /// Acts on this element alone, since draw numbers are its manager's.
    void ClearBufferObjectUnder(unsigned drawNumber) override;

    /// The cloud's element bound to `manager`, or null; makes none.
    static CPointCloudDispElem* Find(const OvmPointCloud& cloud, const OvvDrawMethodManager* manager);

    /// Draws the cloud level by level through the programs. `needFallback` is true on return when they did not start.
    virtual bool DrawSimple(OvvPointCloudDispInfo& info, bool& needFallback);
    /// Fills `setting` from the view's colouring rules.
    virtual bool PrepareDrawSetting(const OvvDrawMethodManagerThreadStatus& thread, int viewId,
                                    const unsigned char* layerVisible, const unsigned char* layerColorH,
                                    const unsigned char* layerColorL, const unsigned char* segmentVisible,
                                    const std::vector<unsigned char>* segmentCategory, PointCloudDrawSetting& setting);

    // Node selection and node buffers.
    bool SelectDrawNode(OvvPointCloudDispInfo& info, const wql::WqmGpPointArrayIt& node,
                        ReadOnlyPointCloudDrawInfo& binding);
    bool GatherDrawNode(OvvPointCloudDispInfo& info, const wql::WqmGpPointArrayIt& node,
                        ReadOnlyPointCloudDrawInfo& binding);
    void SortDrawNode();
    /// False when the node's buffers do not yet hold the points.
    bool DrawNode(DrawPointDataInfo& record, int drawPoints);
    bool LoadAndDrawNode(DrawPointDataInfo& record);
    /// Whether the grid to which the cloud was thinned lines up with the kernel's cells.
    static bool IsAlignedDensityRadius(float unit, float densityRadius);
    bool IsLoadTypeNormal() const;

    const PointCloudShaderInfo& GetShaderInfo() const { return m_shaderInfo; }
    PointCloudShaderInfo& ModifyShaderInfo() { return m_shaderInfo; }
    const PointCloudDrawSetting& GetDrawSetting() const { return m_setting; }
    PointCloudDrawSetting& ModifyDrawSetting() { return m_setting; }
    const std::vector<PointCloudBufferObject>& GetBufferObjects() const { return m_buffers; }
    OvmPointCloud* GetPointCloud() const { return m_cloud; }
    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }

    /// Whether nodes already drawn in the view are skipped. Each view has a flag and marks of its own; the views'
    /// threads share the element, so these are kept under a lock of their own.
    void SetCheckDrawnNode(int viewId, bool check);
    bool IsCheckDrawnNode(int viewId) const;
    /// Sizes the view's marks to `nodeNum` nodes, new ones unmarked. A node drawn coarsely is still to be drawn at
    /// the finer levels, so each level has a bit of its own.
    void ResizeDrawnNodeMarks(int viewId, std::size_t nodeNum);
    void ClearDrawnNodeMarks(int viewId);
    bool IsDrawnNode(int viewId, std::int32_t node, int level) const;
    void MarkDrawnNode(int viewId, std::int32_t node, int level);
    static std::int32_t LevelMark(int level) { return std::int32_t{1} << std::clamp(level, 0, 30); }

    /// While the view is operated the drawing core keeps each cloud's draw time near 40 to 50 ms with this factor
    /// (at least 1): it follows the last draw time, and starts again at 1 when the way of drawing changes.
    float GetLoadFactor() const { return m_loadFactor; }
    void SetLoadFactor(float factor) { m_loadFactor = std::max(factor, 1.0f); }
    std::int32_t GetLastDrawTime() const { return m_lastDrawTimeMs; }
    /// Records a draw of `elapsedMs` and moves the factor: down after quick draws, up after slow ones.
    void UpdateLoadFactor(std::int32_t elapsedMs);
    /// The way of drawing (through the programs or not) that the factor was measured for.
    bool GetDrawModeTag() const { return m_drawModeTag; }
    void SetDrawModeTag(bool programs) { m_drawModeTag = programs; }
    static float NextLoadFactor(float factor, std::int32_t elapsedMs);

    void ResetDrawnPointNum() { m_drawnPoints = m_drawnPointsByBuffer = 0; }
    void AddDrawnPointNum(std::uint64_t points, bool fromBuffer);
    std::uint64_t GetDrawnPointNum() const { return m_drawnPoints; }
    std::uint64_t GetDrawnPointNumByBuffer() const { return m_drawnPointsByBuffer; }

private:
    friend class OvvPointCloudDrawMethod;
    friend struct ProgressiveDraw;
    friend struct NodeUpload;

    struct ViewMarks {
        bool check = false;
        std::vector<std::int32_t> nodes;
    };

    /// The cloud's element for `manager`: the one bound to it, else one whose manager ended, else a new one.
    static CPointCloudDispElem* Of(OvmPointCloudInternal& cloud, OvvDrawMethodManager* manager);
    /// Lets every element bound to `manager` go of it: frees what the current context may free, forgets the GL
    /// objects of contexts that end with the manager, and forgets its views.
    static void ForgetDrawMethodManager(const OvvDrawMethodManager* manager);
    /// Deletes the buffers that `manager`'s ended elements left, where the current context holds them.
    static void DeleteOrphanedBuffers(const OvvDrawMethodManager* manager);
    void Unbind();

    /// Whether the current context may touch the buffers: the one they were sized in, or a view's or worker's
    /// context while the workers draw for this element's manager.
    bool OwnsCurrentContext() const;
    void ClearOwnBufferObject();
    bool DrawNodeBuffer(const PointCloudBufferObject& buffers, bool plain, int count);
    bool UploadAttributes(PointCloudBufferObject& buffers, const PointCloudDrawNodeInfo& record);
    /// Whether the layer and intensity buffers hold `points` values of the current segment type.
    bool HoldsAttributes(const PointCloudBufferObject& buffers, std::uint32_t points) const;

    std::vector<PointCloudBufferObject> m_buffers;
    mutable std::mutex m_marksLock;
    std::vector<ViewMarks> m_drawnNodeMarks; ///< Indexed by view id.
    PointCloudShaderInfo m_shaderInfo;
    PointCloudDrawSetting m_setting;
    platform::GlContextHandle m_bufferContext = nullptr;
    OvmPointCloud* m_cloud;
    OvvDrawMethodManager* m_manager;
    std::uint64_t m_drawnPoints = 0;
    std::uint64_t m_drawnPointsByBuffer = 0;
    int m_layerBufferSegmentType = -1; ///< The segment type that the layer buffers were filled for.
    // Set by the drawing core after each view's draw, on that view's thread.
    std::atomic<float> m_loadFactor = 1.0f;
    std::atomic<std::int32_t> m_lastDrawTimeMs = 0;
    std::atomic<bool> m_drawModeTag = true;
    /// Kept by the cloud's own element only: those of the other managers that drew the cloud. Under the lock of
    /// the live elements.
    std::vector<std::unique_ptr<CPointCloudDispElem>> m_otherManagers;
};

} // namespace ovbase
