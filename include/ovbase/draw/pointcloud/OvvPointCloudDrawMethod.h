#pragma once

#include "ovbase/draw/pointcloud/OvvPointCloudDispInfo.h"
#include "ovbase/draw/pointcloud/PointCloudDrawSetting.h"
#include "ovbase/draw/pointcloud/PointCloudShaderAdditionalInfo.h"
#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace wql {
class WqmGpPointArrayIt;
}

namespace ovbase {

class OvmPointCloud;
class OvuVisitPoints;
class OvvDrawMethodManager;
class OvvPointColorOverrideMethod;
struct PointProgramTable;

/// Draws one point cloud into one view, through the GLSL programs when the context and the colouring allow it and
/// by a walk of the kernel's point tree otherwise, or visits its points instead. The manager owns exactly one.
///
/// Per cloud state lives in the cloud's display element (CPointCloudDispElem). Everything runs under the
/// point-cloud draw lock with the drawing thread's GL context current; the programs are shared by all contexts.
class OVBASE_API OvvPointCloudDrawMethod {
public:
    enum ShaderKind : int {
        SHADER_KIND_POINT = 0,
        SHADER_KIND_DEPTH_TEST = 1,
        SHADER_KIND_CLEAN_ROUGH = 2,
        SHADER_KIND_PREV_IMAGE = 3,
        SHADER_KIND_FILL_HOLE = 4,
        SHADER_KIND_REMOVE_ISOLATED = 5,
        SHADER_KIND_POINT_COLOR = 6,
        SHADER_KIND_BOX = 7,
        SHADER_KIND_BOX_COLOR = 8,
        SHADER_KIND_POINT_COLOR_CUSTOM_INTENSITY = 9,
    };
    using DrawSegmentType = PointCloudDrawSegmentType;

    static constexpr int m_iShaderNum = 20;       ///< Program slots: the kind, plus 10 for its panorama variant.
    static constexpr int m_iShaderSourceNum = 10; ///< Program kinds.

    /// The GPU buffers of one node of the point tree.
    struct PointCloudBufferObject {
        std::uint32_t bufferNames[3] = {}; ///< Packed points, layer or segment values, intensities.
        std::uint32_t capacity = 0;        ///< Points the buffers hold.
        float minCodStep[4] = {};          ///< Origin of the packed grid (cell centres) and its step.
        bool filled = false;               ///< The layer and intensity buffers hold the node's data.
        std::uint32_t attributePoints = 0; ///< Points the layer and intensity buffers hold.
        std::uint32_t uploadDrawNumber = 0;
        std::uint32_t uploadedPoints = 0;
    };

    /// Binds the program of an info's kind for its lifetime and switches off the attribute arrays it switched on.
    struct OVBASE_API ReadOnlyPointCloudDrawInfo {
        explicit ReadOnlyPointCloudDrawInfo(PointCloudShaderAdditionalInfo* info);
        ReadOnlyPointCloudDrawInfo(const ReadOnlyPointCloudDrawInfo&) = default;
        ReadOnlyPointCloudDrawInfo& operator=(const ReadOnlyPointCloudDrawInfo&) = default;
        virtual ~ReadOnlyPointCloudDrawInfo();

        void PrepareForUseVertexBuffer();
        void PrepareForUseColorBuffer();
        void PrepareForUseLayerBuffer();
        void PrepareForUseIntensityBuffer();
        void Finalize();

        bool finalized = false;
        bool vertexPending = true;
        bool colorPending = true;
        bool layerPending = true;
        bool intensityPending = true;
        PointCloudShaderAdditionalInfo* additionalInfo;
    };

    /// The programs' state of one display element.
    class OVBASE_API PointCloudShaderInfo {
    public:
        explicit PointCloudShaderInfo(OvvDrawMethodManager* manager);
        PointCloudShaderInfo(const PointCloudShaderInfo&) = delete;
        PointCloudShaderInfo& operator=(const PointCloudShaderInfo&) = delete;
        virtual ~PointCloudShaderInfo();

        void Initialize();
        void Finalize();
        /// Starts again for `manager`. The GL names are deleted with `freeGlNames`, else forgotten with the contexts
        /// that they belong to.
        void Reset(OvvDrawMethodManager* manager, bool freeGlNames);
        bool BeginShader();
        OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
        const PointCloudShaderAdditionalInfo& GetAdditionalInfo() const { return *m_info; }
        PointCloudShaderAdditionalInfo& ModifyAdditionalInfo() { return *m_info; }

    private:
        OvvDrawMethodManager* m_manager;
        std::unique_ptr<PointCloudShaderAdditionalInfo> m_info;
    };

    class CPointCloudDispElem;

    /// Holds the process-wide point-cloud draw lock, which the drawing core also takes around its point-cloud pass.
    /// Re-entrant for the thread that holds it.
    class OVBASE_API PointCloudDrawLock {
    public:
        explicit PointCloudDrawLock(bool enter = true);
        PointCloudDrawLock(const PointCloudDrawLock&) = delete;
        PointCloudDrawLock& operator=(const PointCloudDrawLock&) = delete;
        ~PointCloudDrawLock();
        /// Leaves the lock before the end of the scope.
        void Release();

    private:
        std::shared_ptr<void> m_lock; ///< The drawing core's guard, while it is held.
    };

    explicit OvvPointCloudDrawMethod(OvvDrawMethodManager* manager);
    OvvPointCloudDrawMethod(const OvvPointCloudDrawMethod&) = delete;
    OvvPointCloudDrawMethod& operator=(const OvvPointCloudDrawMethod&) = delete;
    /// Call with the programs' context current.
    virtual ~OvvPointCloudDrawMethod();

    /// Draws or, with a visitor, visits one cloud in one view. `threadId` is the worker's, or negative. False only
    /// for a null cloud; how far the drawing came is the view's draw status.
    bool Draw(int threadId, int viewId, OvuVisitPoints* visitor, bool& drawNumberOpened,
              const std::vector<OvmPointCloud*>& allClouds, const OvmPointCloud* cloud,
              const unsigned char* layerVisible, const unsigned char* layerColorH, const unsigned char* layerColorL,
              const unsigned char* segmentVisible, const std::vector<unsigned char>* segmentCategory);

    /// The cloud's element, made and attached at first use; null for a null cloud.
    CPointCloudDispElem* GetDispElem(const OvmPointCloud* cloud) const;
    /// With `check`, nodes already drawn in the view are skipped; `keep` keeps the marks of continued frames.
    void ResetCheckFlagForDrawnNode(int viewId, OvmPointCloud* cloud, bool check, bool keep);

    static void SetCompleteDrawCallBack(void (*callback)(std::uint64_t index, std::uint64_t size));
    static void (*GetCompleteDrawCallBack())(std::uint64_t, std::uint64_t);

    /// Builds, binds and feeds the program of the info's kind. False for a null info or while a failure is latched;
    /// otherwise true, and the failure flag tells how it went.
    bool PrepareProgramAndBeginShader(PointCloudShaderAdditionalInfo* info);
    bool EndShader();
    bool DeleteProgram();
    static bool IsShaderEnableGLVersion();
    void SetErrorOccuredInShader(bool error);
    bool IsErrorOccuredInShader() const;

    static void SetSelectedColorH(const unsigned char rgba[4]);
    static const unsigned char* GetSelectedColorH();
    static void SetSelectedColorL(const unsigned char rgba[4]);
    static const unsigned char* GetSelectedColorL();

    void InvalidateValidAreaImageForRestrictDraw();
    unsigned GetValidAreaImageTextureNameForRestrictDraw() const;
    double GetValidAreaImageScaleForRestrictDraw() const;
    std::pair<double, double> GetValidAreaImageBasePointForRestictDraw() const;
    const OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
    OvvDrawMethodManager* ModifyDrawMethodManager() const { return m_manager; }

    /// Where the nearest-first orders measure from, in the coordinates of the cloud being drawn.
    const double* GetReferencePoint() const { return m_referencePoint; }

private:
    friend struct PointProgramTable;

    bool DrawImpl(int threadId, int viewId, OvuVisitPoints* visitor, const OvmPointCloud* cloud,
                  const unsigned char* layerVisible, const unsigned char* layerColorH, const unsigned char* layerColorL,
                  const unsigned char* segmentVisible, const std::vector<unsigned char>* segmentCategory);
    /// The walk without programs, from `node` down.
    bool DrawImpl(OvvPointCloudDispInfo& info, OvuVisitPoints* visitor, const OvmPointCloud* cloud,
                  const wql::WqmGpPointArrayIt& node, double pixelLength, const unsigned char* layerVisible,
                  const unsigned char* layerColorH, const unsigned char* layerColorL);
    bool WalkFixedFunction(OvvPointCloudDispInfo& info, OvuVisitPoints* visitor, const OvmPointCloud* cloud,
                           const unsigned char* layerVisible, const unsigned char* layerColorH,
                           const unsigned char* layerColorL);
    bool UpdateValidAreaImageTextureForRestrictDraw();
    void UpdateReferencePoint(const OvmPointCloud& cloud, int viewId);

    OvvDrawMethodManager* m_manager;
    double m_referencePoint[3] = {};
    std::unique_ptr<PointProgramTable> m_programs;
};

} // namespace ovbase
