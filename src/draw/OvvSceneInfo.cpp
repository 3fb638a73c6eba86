#include "ovbase/draw/OvvSceneInfo.h"

#include <algorithm>

namespace ovbase {
namespace {

constexpr int kLayers = OvvSceneInfo::LAYER_MAX_NUM;

/// Empty when no layer has a colour. Null is what the getters give for that, so it means the same.
std::vector<unsigned char> LayerColors(const unsigned char* rgba) {
    for (int layer = 0; rgba && layer < kLayers; ++layer) {
        if (rgba[4 * layer + 3] != 0)
            return {rgba, rgba + 4 * kLayers};
    }
    return {};
}

} // namespace

void OvvSceneInfo::SetLayerVisibleArray(const unsigned char visible[LAYER_MAX_NUM]) {
    // Null, the getter's answer when every layer is shown, means that again.
    const bool hidesSome = visible && std::count(visible, visible + kLayers, 0) > 0;
    m_layerVisible = hidesSome ? Bytes(visible, visible + kLayers) : Bytes();
}

void OvvSceneInfo::SetLayerColorHRGBAArray(const unsigned char rgba[4 * LAYER_MAX_NUM]) {
    m_layerColorsHigh = LayerColors(rgba);
}

void OvvSceneInfo::SetLayerColorLRGBAArray(const unsigned char rgba[4 * LAYER_MAX_NUM]) {
    m_layerColorsLow = LayerColors(rgba);
}

} // namespace ovbase
