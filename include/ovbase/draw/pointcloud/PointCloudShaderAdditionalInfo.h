#pragma once

#include "ovbase/draw/pointcloud/PointCloudDrawNodeInfo.h"
#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvbMatrix4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovbase {

struct OvvPointCloudDispInfo;

/// The program state and drawing progress of one cloud's display element.
struct OVBASE_API PointCloudShaderAdditionalInfo {
    static constexpr int kLevelNum = 3;

    int m_iShaderKind = 0;
    void* m_pShaderInfo = nullptr; ///< The owning OvvPointCloudDrawMethod::PointCloudShaderInfo.
    OvvPointCloudDispInfo* m_pDispInfo = nullptr;
    void* m_pDispElem = nullptr; ///< The OvvPointCloudDrawMethod::CPointCloudDispElem whose setting feeds the uniforms.

    std::vector<std::uint32_t> m_auiBufferName;  ///< 0 to 5: read-back images; 6 to 10: colouring tables.
    std::vector<std::uint32_t> m_auiTextureName; ///< 0 to 4: views of the colouring tables.
    std::vector<std::int32_t> m_aiVariableLocation;
    OvbMatrix4 m_matMVPInvPrev;
    int m_iFirstShaderErrorLine = -1;
    std::wstring m_csShaderInfoLog;
    bool m_bUseIntensityCustom = false;
    bool m_bPanorama = false;
    double m_dOffAxisDistance = 0;
    double m_dMaxDistance = 0;

    bool m_bReady = true;
    PointCloudDrawNodeInfo* m_pCurrentNode = nullptr;
    float m_fRadius = 0;
    float m_fDensityRadius = -1;
    std::vector<PointCloudDrawNodeInfo> m_vNodeInfo;
    std::vector<std::int32_t> m_avLevelNodeIndex[kLevelNum];
    int m_iCurrentLevel = 0;
    int m_iStartLevel = -1;
    int m_iLastDrawnNode = -1;
    bool m_bPrevImageValid = false;
    bool m_bViewportChanged = true;
    int m_iViewportWidth = -1;
    int m_iViewportHeight = -1;

    /// -1 beyond the table.
    std::int32_t Location(int slot) const;
    /// Grows the table to its 100 slots first.
    void SetLocation(int slot, std::int32_t location);
    std::uint32_t BufferName(std::size_t index) const;
    std::uint32_t TextureName(std::size_t index) const;
};

} // namespace ovbase
