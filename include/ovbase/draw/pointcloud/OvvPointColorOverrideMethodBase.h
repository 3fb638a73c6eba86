#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <cstdint>

namespace ovbase {

class OvmPointCloud;
class OvvDrawMethodManager;
struct PointCloudDrawSetting;

/// Decides the colour of every drawn point of one view. The program path takes the rules as a PointCloudDrawSetting;
/// the path without programs asks per node and per point.
///
/// Box states: 1 every point of the node takes that colour, 0 each point must be tested, -1 none does.
class OVBASE_API OvvPointColorOverrideMethodBase {
public:
    enum UseColorSetColorsType : int { kGrayScale = 0, kHue = 1, kGrayScaleInverted = 2 };
    enum UseColorSetRepeatType : int { kRepeat = 0, kNoRepeat = 1, kInRangeOnly = 2 };
    enum TintsDirectionType : int { kWorldX = 0, kWorldY = 1, kWorldZ = 2, kWorkPlane = 3 };

    OvvPointColorOverrideMethodBase(OvvDrawMethodManager* manager, int viewId) : m_manager(manager), m_viewId(viewId) {}
    OvvPointColorOverrideMethodBase(const OvvPointColorOverrideMethodBase&) = default;
    OvvPointColorOverrideMethodBase& operator=(const OvvPointColorOverrideMethodBase&) = default;
    virtual ~OvvPointColorOverrideMethodBase() = default;

    /// The arrays of the node about to be drawn, in cloud coordinates; valid while it is drawn. Any may be null.
    virtual void SetupForOverridePointColor(const float* positions, const float* normals, const unsigned char* colors,
                                            const unsigned char* layers, const std::uint16_t* intensities);
    virtual bool SetupDrawSetting(PointCloudDrawSetting* setting) = 0;
    virtual bool IsUseOnlyOriginalColor(const long boxStates[3], long clipState) const = 0;
    virtual bool IsUseOnlyOriginalColor() const = 0;
    /// The node box in cloud coordinates. The caller sets every state to -1 first.
    virtual void CheckMMBox(const float min[3], const float max[3], unsigned char rgba[4], long boxStates[3],
                            long& clipState) const = 0;
    /// True when the colour is final; false when it comes from mixing, or when nothing was written.
    virtual bool OverridePointColor(const long boxStates[3], long clipState, int index,
                                    unsigned char rgba[4]) const = 0;
    /// The cloud about to be drawn and its matrix from cloud to world.
    virtual void UpdateMatrix(const OvmPointCloud* cloud, const OvbMatrix4& totalMatrix);

    /// The next frame then draws the view's point clouds again instead of reusing its picture.
    void InvalidateGLDepthAndColorBuffer();

    OvvDrawMethodManager* GetDrawMethodManager() const { return m_manager; }
    int GetViewID() const { return m_viewId; }
    const OvmPointCloud* GetPointCloud() const { return m_cloud; }
    const OvbMatrix4& GetInstancePathMatrix() const { return m_instancePathMatrix; }
    const OvbMatrix4& GetInstancePathMatrixInv() const { return m_instancePathMatrixInv; }

protected:
    const float* m_positions = nullptr;
    const float* m_normals = nullptr;
    const unsigned char* m_colors = nullptr;
    const unsigned char* m_layers = nullptr;
    const std::uint16_t* m_intensities = nullptr;

private:
    OvvDrawMethodManager* m_manager;
    int m_viewId;
    const OvmPointCloud* m_cloud = nullptr;
    OvbMatrix4 m_instancePathMatrix;
    OvbMatrix4 m_instancePathMatrixInv;
};

} // namespace ovbase
