#pragma once

#include "ovbase/foundation/OvbMatrix4.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ovbase {

/// One saved scene: a camera, the layers' looks, and which bodies are shown and where.
class OVBASE_API OvvSceneInfo {
public:
    enum class PersMode : int { Perspective = 0, Orthographic = 1 };

    /// Whether each body is shown and how it is placed, by its UUID.
    using BodyInfo = std::map<std::wstring, std::pair<bool, OvbMatrix4>>;

    static constexpr int LAYER_MAX_NUM = 256;

    OvvSceneInfo() = default;
    OvvSceneInfo(const OvvSceneInfo&) = default;
    OvvSceneInfo& operator=(const OvvSceneInfo&) = default;
    virtual ~OvvSceneInfo() = default;

    const std::wstring& GetSceneName() const { return m_name; }
    void SetSceneName(const std::wstring& name) { m_name = name; }
    const OvbMatrix4& GetModelviewMatrix() const { return m_modelview; }
    void SetModelviewMatrix(const OvbMatrix4& matrix) { m_modelview = matrix; }
    PersMode GetPersMode() const { return m_persMode; }
    void SetPersMode(PersMode mode) { m_persMode = mode; }
    const OvbMatrix4& GetModelTransformMatrix() const { return m_modelTransform; }
    void SetModelTransformMatrix(const OvbMatrix4& matrix) { m_modelTransform = matrix; }

    /// A byte for each layer, 0 for hidden. Reads back as null when no layer is hidden; null sets that.
    void SetLayerVisibleArray(const unsigned char visible[LAYER_MAX_NUM]);
    const unsigned char* GetLayerVisibleArray() const { return DataOrNull(m_layerVisible); }

    /// RGBA for each layer. Reads back as null when every alpha is 0; null sets that.
    void SetLayerColorHRGBAArray(const unsigned char rgba[4 * LAYER_MAX_NUM]);
    void SetLayerColorLRGBAArray(const unsigned char rgba[4 * LAYER_MAX_NUM]);
    const unsigned char* GetLayerColorHRGBAArray() const { return DataOrNull(m_layerColorsHigh); }
    const unsigned char* GetLayerColorLRGBAArray() const { return DataOrNull(m_layerColorsLow); }

    const BodyInfo& GetCadModelInfo() const { return m_cadModels; }
    void SetCadModelInfo(BodyInfo bodies) { m_cadModels = std::move(bodies); }
    const BodyInfo& GetPocFileInfo() const { return m_pointClouds; }
    void SetPocFileInfo(BodyInfo bodies) { m_pointClouds = std::move(bodies); }

private:
    using Bytes = std::vector<unsigned char>;

    static const unsigned char* DataOrNull(const Bytes& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

    std::wstring m_name;
    OvbMatrix4 m_modelview;
    PersMode m_persMode = PersMode::Orthographic;
    OvbMatrix4 m_modelTransform;
    Bytes m_layerVisible;
    Bytes m_layerColorsHigh;
    Bytes m_layerColorsLow;
    BodyInfo m_cadModels;
    BodyInfo m_pointClouds;
};

} // namespace ovbase
