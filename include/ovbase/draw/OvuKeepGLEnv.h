#pragma once

#include "ovbase/foundation/Export.h"

#include <bitset>

namespace ovbase {

/// A snapshot of the fixed-function state that drawing code changes: switches, faces, stencil, depth, polygon modes,
/// write masks, point size, line width and the matrix mode. Matrices, textures, programs, buffers, the blend function
/// and the current colour are not part of it. Taking or restoring it switches the client arrays off.
class OVBASE_API OvuKeepGLEnv {
public:
    explicit OvuKeepGLEnv(bool restoreOnDestroy = false);
    OvuKeepGLEnv(const OvuKeepGLEnv&) = default;
    OvuKeepGLEnv& operator=(const OvuKeepGLEnv&) = default;
    virtual ~OvuKeepGLEnv();

    void Get();
    void Restore() const;

private:
    struct Stencil {
        int clearValue = 0;
        int function = 0;
        int reference = 0;
        int valueMask = 0;
        int writeMask = 0;
        int onFail = 0;
        int onDepthFail = 0;
        int onPass = 0;
    };

    bool m_restoreOnDestroy;
    bool m_multisampleRestorable = true;
    bool m_multisample = false;
    std::bitset<16> m_switches;
    Stencil m_stencil;
    float m_pointSize = 1;
    float m_lineWidth = 1;
    int m_frontFace = 0;
    int m_cullFaceMode = 0;
    int m_matrixMode = 0;
    double m_depthClearValue = 1;
    int m_depthFunction = 0;
    unsigned char m_depthMask = 1;
    unsigned char m_colorMask[4] = {};
    int m_polygonModes[2] = {};
    float m_polygonOffsetFactor = 0;
    float m_polygonOffsetUnits = 0;
};

} // namespace ovbase
