#pragma once

#include "platform/GlContext.h"

#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"

#include <GL/glew.h>

#include <array>
#include <mutex>
#include <string>
#include <vector>

namespace ovbase {

/// The point programs of one draw method: 20 slots, the kind plus 10 for its panorama variant.
struct PointProgramTable {
    struct ShaderPair {
        GLuint vertex = 0;
        GLuint fragment = 0;
        bool compiled = false;
    };

    bool failed = false; ///< Latched by any failure until the host clears it.
    /// Where the programs were made, and the mask texture: their names are deleted there or in a context of the
    /// manager's, never in another window's.
    platform::GlContextHandle context = nullptr;
    platform::GlContextHandle maskContext = nullptr;
    std::array<GLuint, OvvPointCloudDrawMethod::m_iShaderNum> names{};
    std::array<bool, OvvPointCloudDrawMethod::m_iShaderNum> created{};
    std::vector<ShaderPair> pairs;

    // The restricted-draw mask.
    bool maskDirty = true;
    GLuint maskTexture = 0;
    double maskBase[2] = {0, 0};
    double maskScale = 1.0;

    /// Records the first failure of this preparation.
    void Fail(PointCloudShaderAdditionalInfo& info, int code);
};

/// The lock of every program table, the source table and the mask rebuilds.
std::recursive_mutex& ShaderLock();

/// True when the current context runs the point programs (3.1 or later). The answer is kept once a context gave it.
bool g_CheckShaderGLVersion();
/// Logs the pending OpenGL error, if any; one out of memory also goes to the user.
void ReportGLError();
/// Drains pending errors unreported.
void ClearGLErrors();
/// Fills the source table from the library's resources.
void LoadPointShaderSources();
std::string RewriteShaderSourceForPanorama(std::string source, double offAxisDistance, double maxDistance);
/// Between colour L (black) and colour H (white) by the brightness of the point's own colour; H without one.
void BlendColorByBrightness(const unsigned char* colors, std::size_t offset, const unsigned char colorH[4],
                            const unsigned char colorL[4], unsigned char out[4]);
/// Finds the program's names, uploads the colouring tables and sets the uniforms of one draw. False when a
/// required name is missing or a value could not be set.
bool SetPointShaderUniforms(int viewId, GLuint program, PointCloudShaderAdditionalInfo& info, PointProgramTable& table);

/// Makes the element's buffer and texture names at its first draw in a context. False without programs.
bool EnsureGlNames(PointCloudShaderAdditionalInfo& info);

/// The default colour of points without colours.
inline constexpr unsigned char kDefaultPointColor[4] = {64, 64, 64, 255};

/// The sets of kinds.
inline bool IsColouringKind(int kind) {
    return kind == 6 || kind == 8 || kind == 9;
}
inline bool IsDoublePrecisionKind(int kind) {
    return kind == 0 || kind >= 6;
}
inline bool IsScreenPassKind(int kind) {
    return kind >= 2 && kind <= 5;
}

} // namespace ovbase
