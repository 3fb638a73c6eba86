#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ovbase {

/// What the layer value of a point stands for: its layer (0), its segment id (1), or its segment's category (2).
enum class PointCloudDrawSegmentType : int { Layer = 0, SegmentId = 1, SegmentCategory = 2 };

/// The colouring and clipping of one draw of one cloud, as the point programs receive it. Fields that feed a uniform
/// carry its name.
struct OVBASE_API PointCloudDrawSetting {
    using Rgba = std::array<unsigned char, 4>;

    bool shaderDrawAllowed = false;
    bool UseOriginalColor = true;
    bool UseIntensity = false;
    bool UseHeight = false;
    bool UseColorInSelectBox[3] = {};
    bool UseColorOne = false;
    bool UseColorInClipPlanes = false;
    PointCloudDrawSegmentType drawSegmentType = PointCloudDrawSegmentType::Layer;

    /// The project's arrays, not owned; any may be null.
    const unsigned char* layerVisible = nullptr;
    const unsigned char* layerColorH = nullptr;
    const unsigned char* layerColorL = nullptr;
    const unsigned char* segmentVisible = nullptr;
    const std::vector<unsigned char>* segmentCategory = nullptr;

    bool IntencityGrayScale = true;
    bool IntencityHue = false;
    bool IntencityInvert = false;
    int IntencityRange[2] = {0, 65535};
    float intensityTable[256] = {};

    bool HeightGrayScale = true;
    bool HeightHue = false;
    bool HeightInvert = false;
    float HeightRange[2] = {1000.0f, 0.0f};
    bool HeightRepeat = true;
    bool HeightNoRepeat = false;
    bool HeightInRange = false;
    float HeightWorkPlaneOrigin[3] = {};
    float HeightWorkPlaneNormal[3] = {};

    OvbBox selectBox[3];
    OvbMatrix4 selectBoxMatrixInv[3]; ///< World to box frame.
    float ClipPlanesPlaneCoefficient[6][4] = {};
    int ClipPlanesPlaneEnabled[6] = {};
    Rgba ColorInSelectBox[3] = {};
    Rgba ColorOneH = {};
    Rgba ColorOneL = {};
    Rgba ColorInClipPlanes = {};
    OvbMatrix4 InstancePathMatrix; ///< Cloud to world.

    std::vector<unsigned char> intensityCustomColors; ///< RGBA, one entry per step of the custom table.
    float IntensityCustomPointSize = 0;
    std::uint16_t IntensityCustomMin[2] = {};
    std::uint16_t IntensityCustomMax[2] = {};

    PointCloudDrawSetting();

    /// Whether the points can be drawn with nothing but their own colours.
    bool IsPlain() const;
    bool HasLayerArrays() const { return layerVisible || layerColorH || layerColorL || segmentVisible; }
};

} // namespace ovbase
