/*
 * Looks up the attribute and uniform names of one linked point program and gives them the values
 * of a single draw. The shader kind decides which names are needed; found locations go by slot
 * into the additional info, and a missing required name or failed setting latches a flag that ends
 * up as the result. Colouring kinds first turn the draw setting into byte tables, which are sent
 * as buffer textures, and then set a long list of switches through two arrays paired by index. The
 * program must already be current, and the matrices and clip planes loaded in OpenGL, because both
 * are used here and never set.
 */
#include "draw/pointcloud/PointPrograms.h"

#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "ovbase/model/OvmPointCloudInternal.h"
#include "ovbase/model/OvuColorManager.h"
#include "wql/WqmPointCloud.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

// Finding the names of a point program and giving them the values of one draw.
namespace ovbase {
namespace {

using Rgba = PointCloudDrawSetting::Rgba;

/// Texture units of the colouring tables and of the restricted-draw mask.
enum Unit : int { kLayerVisibleUnit, kLayerHUnit, kLayerLUnit, kIntensityTableUnit, kCustomIntensityUnit, kMaskUnit };
/// The buffers of the additional info that hold them.
constexpr int kFirstTableBuffer = 6;

// Maps a colour byte to the 0 to 1 range of a float uniform: 255 becomes 1.0 and 64 about 0.251.
constexpr float kByteToUnit = 1.0f / 255.0f;

// Pairs a position in the additional info's list of locations with the name to look up in the
// program.
struct Slot {
    int slot;
    const char* name;
};

// The colouring uniforms that every colouring kind must have, in the order they are set.
constexpr Slot kColouringSwitches[] = {
    {13, "UseOriginalColor"},
    {14, "UseLayer"},
    {15, "UseIntensity"},
    {16, "UseHeight"},
    {17, "UseClip"},
    {18, "IntencityGrayScale"},
    {19, "IntencityHue"},
    {20, "IntencityRange"},
    {21, "IntencityInvert"},
    {22, "IntencityInvertOffset"},
    {24, "HeightGrayScale"},
    {25, "HeightHue"},
    {26, "HeightRange"},
    {28, "HeightNoRepeat"},
    {29, "HeightInRange"},
    {30, "HeightWorkPlaneOrigin"},
    {31, "HeightWorkPlaneNormal"},
    {32, "HeightInvert"},
    {33, "HeightInvertOffset"},
    {34, "UseColorInSelectBox0"},
    {35, "UseColorInSelectBox1"},
    {36, "UseColorInSelectBox2"},
    {37, "UseColorOne"},
    {38, "UseColorInClipPlanes"},
    {39, "SelectBox0Min"},
    {40, "SelectBox0Max"},
    {41, "SelectBox0MatrixInv"},
    {42, "SelectBox1Min"},
    {43, "SelectBox1Max"},
    {44, "SelectBox1MatrixInv"},
    {45, "SelectBox2Min"},
    {46, "SelectBox2Max"},
    {47, "SelectBox2MatrixInv"},
    {48, "ClipPlanesPlaneCoefficient"},
    {49, "ClipPlanesPlaneEnabled"},
    {50, "ColorInSelectBox0"},
    {51, "ColorInSelectBox1"},
    {52, "ColorInSelectBox2"},
    {53, "ColorOneH"},
    {54, "ColorOneL"},
    {55, "ColorInClipPlanes"},
    {56, "DefaultColor"},
    {57, "InstancePathMatrix"},
};

// Looked up only after the table sampler of slot 58 was found and filled. The order must match the
// setters in SetCustomIntensity, which are picked by the same index.
constexpr Slot kCustomIntensity[] = {
    {59, "textureIntensityCustomWidth"}, {60, "IntensityCustomMin"}, {61, "IntensityCustomMax"},
    {62, "IntensityCustomPointSize"},    {63, "UseIntensityCustom"},
};

// Screen-pass attributes: slot, name, and the kinds (bits) that need them.
struct PassAttribute {
    int slot;
    const char* name;
    // Bit n stands for kind n, so K(2) | K(3) is 4 | 8 = 12 and matches those two kinds alone.
    unsigned kinds;
};
// The kind must lie between 0 and 31 for the shift to be defined.
constexpr unsigned K(int kind) {
    return 1u << kind;
}
// No row has a bit outside kinds 2 to 5, so the loop over this table can run for every kind and
// finds nothing to do for the point kinds.
constexpr PassAttribute kPassAttributes[] = {
    {2, "depthOriginal", K(2) | K(3)}, {3, "depthClean", K(2) | K(3)},  {4, "depthLatest", K(2)},
    {80, "OrgColor11", K(5)},          {81, "OrgDepth01", K(4) | K(5)}, {82, "OrgDepth10", K(4) | K(5)},
    {83, "OrgDepth11", K(5)},          {84, "OrgDepth12", K(4) | K(5)}, {85, "OrgDepth21", K(4) | K(5)},
    {86, "CurColor01", K(4) | K(5)},   {87, "CurColor10", K(4) | K(5)}, {89, "CurColor12", K(4) | K(5)},
    {90, "CurColor21", K(4) | K(5)},   {91, "CurDepth01", K(4) | K(5)}, {92, "CurDepth10", K(4) | K(5)},
    {93, "CurDepth11", K(4) | K(5)},   {94, "CurDepth12", K(4) | K(5)}, {95, "CurDepth21", K(4) | K(5)},
};

std::array<float, 4> ToUnit(const Rgba& rgba) {
    return {rgba[0] * kByteToUnit, rgba[1] * kByteToUnit, rgba[2] * kByteToUnit, rgba[3] * kByteToUnit};
}

// Narrows the 16 doubles and keeps their order. The uploads pass GL_FALSE for transpose, so OpenGL
// reads this same order as column by column.
std::array<float, 16> ToFloats(const OvbMatrix4& matrix) {
    std::array<float, 16> out;
    std::ranges::transform(std::span(matrix.Data(), 16), out.begin(), [](double v) { return static_cast<float>(v); });
    return out;
}

/// Sets one program's names. `ok` turns false at the first missing required name or failed setting.
class Uniforms {
public:
    // Keeps a reference to the info, so the info must outlive this object. Functions that take the
    // info as const next to a Uniforms still see its locations change through this reference.
    Uniforms(GLuint program, PointCloudShaderAdditionalInfo& info) : m_program(program), m_info(info) {}

    bool Ok() const { return m_ok; }

    /// Stores the location; a required one that is missing fails.
    GLint Require(int slot, const char* name, bool attribute = false) {
        // OpenGL answers -1 for a name that is not active. That includes one the shader declares
        // but does not use, since the linker may drop it, so a required name has to take part in
        // the program's result.
        const GLint location = attribute ? glGetAttribLocation(m_program, name) : glGetUniformLocation(m_program, name);
        // Stored even when it is -1, so the slot does not keep the location of an earlier program.
        m_info.SetLocation(slot, location);
        if (location < 0)
            m_ok = false;
        return location;
    }
    // For names a program may lack: the slot then holds -1 and the result stays as it was.
    GLint Locate(int slot, const char* name) {
        const GLint location = glGetUniformLocation(m_program, name);
        m_info.SetLocation(slot, location);
        return location;
    }
    // Marks the slots from first to last, both included, as absent.
    void Reset(int first, int last) {
        for (int slot = first; slot <= last; ++slot)
            m_info.SetLocation(slot, -1);
    }
    GLint Named(const char* name) const { return glGetUniformLocation(m_program, name); }

    /// Checks the setting of a required uniform.
    void Checked() {
        // glGetError also returns errors raised by earlier calls. The blame falls on the right
        // uniform only because pending errors are drained at the start of the preparation and
        // after each optional uniform.
        if (glGetError() != GL_NO_ERROR)
            m_ok = false;
    }
    void Int(GLint location, int value) {
        glUniform1i(location, value);
        Checked();
    }
    void Int2(GLint location, int a, int b) {
        glUniform2i(location, a, b);
        Checked();
    }
    void Float(GLint location, float value) {
        glUniform1f(location, value);
        Checked();
    }
    void Float2(GLint location, float a, float b) {
        glUniform2f(location, a, b);
        Checked();
    }
    void Float3(GLint location, const float v[3]) {
        glUniform3fv(location, 1, v);
        Checked();
    }
    void Color(GLint location, const Rgba& rgba) {
        glUniform4fv(location, 1, ToUnit(rgba).data());
        Checked();
    }
    void Matrix(GLint location, const OvbMatrix4& matrix) {
        glUniformMatrix4fv(location, 1, GL_FALSE, ToFloats(matrix).data());
        Checked();
    }

private:
    GLuint m_program;
    PointCloudShaderAdditionalInfo& m_info;
    // Goes from true to false and never back, so one check after many calls covers them all.
    bool m_ok = true;
};

// Replaces the buffer's contents and makes them readable through the texture on the given unit.
// The format sets the texel size: 1024 bytes as GL_RGBA8 give 256 texels. The unit is still the
// active one on return.
void Upload(GLuint buffer, GLuint texture, int unit, GLenum format, std::span<const std::uint8_t> bytes) {
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    glBufferData(GL_TEXTURE_BUFFER, static_cast<GLsizeiptr>(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    ReportGLError();
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    // Acts on the texture bound to the active unit, so it has to follow the two calls above.
    glTexBuffer(GL_TEXTURE_BUFFER, format, buffer);
    ReportGLError();
    // Only the binding point is cleared; the texture keeps its link to the buffer.
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
}

// Four bytes per entry, one RGBA texel for each layer value. The first two tables grow with the
// number of segments for segment type 1, while colorL always has 256 entries.
struct ColouringTables {
    std::vector<std::uint8_t> visible;
    std::vector<std::uint8_t> colorH;
    std::vector<std::uint8_t> colorL;
};

/// The tables that the layer value of a point indexes, for each segment type.
ColouringTables MakeTables(const PointCloudDrawSetting& setting) {
    constexpr std::size_t kLayers = 256;
    const int type = static_cast<int>(setting.drawSegmentType);
    const std::size_t segments = setting.segmentCategory ? setting.segmentCategory->size() : 0;
    // Type 1 gets one entry more than there are segments: 3 segments give 4 entries, or 16 bytes.
    // Without a category there is still one entry, so the upload is never empty.
    const std::size_t entries = type == 1 ? segments + 1 : kLayers;
    // Entries start out visible with an all-zero colour, alpha included. The cases below change
    // only what differs from that.
    ColouringTables t{std::vector<std::uint8_t>(4 * entries, 1), std::vector<std::uint8_t>(4 * entries, 0),
                      std::vector<std::uint8_t>(4 * kLayers, 0)};
    switch (type) {
    case 0:
        if (setting.layerVisible) {
            // The flag is repeated in all four channels, so any channel of the texel gives the
            // answer. Layer 2 fills bytes 8 to 11.
            for (std::size_t i = 0; i < kLayers; ++i)
                std::fill_n(&t.visible[4 * i], 4, setting.layerVisible[i]);
        }
        // The mere presence of segment flags hides entry 255, whatever layerVisible said for it.
        // It must therefore come after the copy above.
        if (setting.segmentVisible)
            std::fill_n(&t.visible[4 * 255], 4, 0);
        if (setting.layerColorH)
            std::copy_n(setting.layerColorH, 4 * kLayers, t.colorH.begin());
        if (setting.layerColorL)
            std::copy_n(setting.layerColorL, 4 * kLayers, t.colorL.begin());
        break;
    case 1:
        // Writes one entry per segment; the extra last entry keeps its initial visible state.
        if (setting.segmentVisible) {
            for (std::size_t i = 0; i < segments; ++i)
                std::fill_n(&t.visible[4 * i], 4, setting.segmentVisible[i]);
        }
        // Entry 0 stays black and becomes opaque only when there are at least two segments. With
        // no segments the single entry is left all zero.
        if (segments > 0)
            t.colorH[3] = segments >= 2 ? 255 : 0;
        // Spreads the segment numbers over distinct colours that are never very dark. Red and
        // green fall in 64 to 255 and blue in 64 to 116, so the casts lose nothing. Segment 1
        // gives (87, 101, 65), and segment 10 gives (102, 242, 74).
        for (std::size_t i = 1; i < segments; ++i) {
            std::uint8_t* entry = &t.colorH[4 * i];
            entry[0] = static_cast<std::uint8_t>(23 * i % 192 + 64);
            entry[1] = static_cast<std::uint8_t>(37 * i % 192 + 64);
            entry[2] = static_cast<std::uint8_t>(i % 53 + 64);
            entry[3] = 255;
        }
        break;
    case 2: {
        // Entry 255 is hidden, and the palette fills only entries 1 to 254. Entry 0 stays visible
        // with its zero colour.
        std::fill_n(&t.visible[4 * 255], 4, 0);
        const OvuColorManager& palette = OvuColorManager::GetInstance();
        for (unsigned i = 1; i < 255; ++i)
            std::copy_n(palette.GetColor(static_cast<unsigned char>(i)), 4, &t.colorH[4 * i]);
        break;
    }
    default: break;
    }
    return t;
}

// The cast is unchecked, so the stored pointer must really be such an element. Null stays null,
// and the callers test for it.
const OvvPointCloudDrawMethod::CPointCloudDispElem* ElementOf(const PointCloudShaderAdditionalInfo& info) {
    return static_cast<const OvvPointCloudDrawMethod::CPointCloudDispElem*>(info.m_pDispElem);
}

// A missing element, another type of cloud or a missing inner cloud all count as having no
// colours. SetColouring then sends -1 for UseOriginalColor, distinct from 0, which means colours
// exist but are switched off.
bool CloudHasColors(const OvvPointCloudDrawMethod::CPointCloudDispElem* element) {
    const auto* cloud = element ? dynamic_cast<const OvmPointCloudInternal*>(element->GetPointCloud()) : nullptr;
    return cloud && cloud->GetPointCloud() && cloud->GetPointCloud()->IsUseColor();
}

// Returns nothing: failures are latched in the Uniforms object, and the caller asks it afterwards.
void SetColouring(Uniforms& u, const PointCloudShaderAdditionalInfo& info, const PointCloudDrawSetting& s,
                  const OvvClipPlanes& planes) {
    // One unit number picks the buffer, the texture and the sampler value together: unit 3 uses
    // buffer 9 and texture 3. A missing sampler has already failed the preparation, so its upload
    // is skipped. Errors in here are logged and, unlike those of u.Int, do not change the result.
    const auto table = [&](int slot, const char* name, int unit, GLenum format, std::span<const std::uint8_t> bytes) {
        const GLint location = u.Require(slot, name);
        if (location < 0)
            return;
        Upload(info.BufferName(kFirstTableBuffer + unit), info.TextureName(unit), unit, format, bytes);
        glUniform1i(location, unit);
        ReportGLError();
    };
    const ColouringTables tables = MakeTables(s);
    table(10, "textureLayerVisible", kLayerVisibleUnit, GL_RGBA8, tables.visible);
    table(11, "textureLayerHColorRGBE", kLayerHUnit, GL_RGBA8, tables.colorH);
    table(12, "textureLayerLColorRGBE", kLayerLUnit, GL_RGBA8, tables.colorL);
    table(23, "textureIntensityTable", kIntensityTableUnit, GL_R32F,
          std::span(reinterpret_cast<const std::uint8_t*>(s.intensityTable), sizeof s.intensityTable));

    // The other segment types count as layered even without layer arrays, because MakeTables fills
    // their colours itself.
    const bool useLayer = s.HasLayerArrays() || s.drawSegmentType != PointCloudDrawSegmentType::Layer;
    // Inversion counts only together with the gray scale. It is sent as factor -1 with offset 1.0,
    // and otherwise as factor 1 with offset 0.0.
    const bool invertIntensity = s.IntencityGrayScale && s.IntencityInvert;
    const bool invertHeight = s.HeightGrayScale && s.HeightInvert;
    // Gives dark gray as the default colour when any of these three modes is on, and white
    // otherwise. Layer colouring does not count here.
    const bool withDefault = s.UseOriginalColor || s.UseIntensity || s.UseHeight;
    const OvbMatrix4 boxLocal[3] = {s.InstancePathMatrix * s.selectBoxMatrixInv[0],
                                    s.InstancePathMatrix * s.selectBoxMatrixInv[1],
                                    s.InstancePathMatrix * s.selectBoxMatrixInv[2]};
    float boxCorners[3][2][3];
    for (int box = 0; box < 3; ++box) {
        for (int c = 0; c < 3; ++c) {
            boxCorners[box][0][c] = static_cast<float>(s.selectBox[box].GetMin()[c]);
            boxCorners[box][1][c] = static_cast<float>(s.selectBox[box].GetMax()[c]);
        }
    }
    const Rgba defaultColor = withDefault ? Rgba{64, 64, 64, 255} : Rgba{255, 255, 255, 255};

    // One setter per name, in the order of kColouringSwitches.
    int originalColor = CloudHasColors(ElementOf(info)) ? (s.UseOriginalColor ? 1 : 0) : -1;
    // Entry i serves kColouringSwitches[i]; index 7, for example, is slot 20, the intensity range
    // with its two integers. A new uniform needs its row and its setter at the same position. The
    // lambdas refer to locals of this function and must not outlive it.
    const std::function<void(GLint)> setters[] = {
        [&](GLint l) { u.Int(l, originalColor); },
        [&](GLint l) { u.Int(l, useLayer); },
        [&](GLint l) { u.Int(l, s.UseIntensity); },
        [&](GLint l) { u.Int(l, s.UseHeight); },
        [&](GLint l) { u.Int(l, planes.IsEnabledAtLeastOne()); },
        [&](GLint l) { u.Int(l, s.IntencityGrayScale); },
        [&](GLint l) { u.Int(l, s.IntencityHue); },
        [&](GLint l) { u.Int2(l, s.IntencityRange[0], s.IntencityRange[1]); },
        [&](GLint l) { u.Int(l, invertIntensity ? -1 : 1); },
        [&](GLint l) { u.Float(l, invertIntensity ? 1.0f : 0.0f); },
        [&](GLint l) { u.Int(l, s.HeightGrayScale); },
        [&](GLint l) { u.Int(l, s.HeightHue); },
        [&](GLint l) { u.Float2(l, s.HeightRange[0], s.HeightRange[1]); },
        [&](GLint l) { u.Int(l, s.HeightNoRepeat); },
        [&](GLint l) { u.Int(l, s.HeightInRange); },
        [&](GLint l) { u.Float3(l, s.HeightWorkPlaneOrigin); },
        [&](GLint l) { u.Float3(l, s.HeightWorkPlaneNormal); },
        [&](GLint l) { u.Int(l, invertHeight ? -1 : 1); },
        [&](GLint l) { u.Float(l, invertHeight ? 1.0f : 0.0f); },
        [&](GLint l) { u.Int(l, s.UseColorInSelectBox[0]); },
        [&](GLint l) { u.Int(l, s.UseColorInSelectBox[1]); },
        [&](GLint l) { u.Int(l, s.UseColorInSelectBox[2]); },
        [&](GLint l) { u.Int(l, s.UseColorOne); },
        [&](GLint l) { u.Int(l, s.UseColorInClipPlanes); },
        [&](GLint l) { u.Float3(l, boxCorners[0][0]); },
        [&](GLint l) { u.Float3(l, boxCorners[0][1]); },
        [&](GLint l) { u.Matrix(l, boxLocal[0]); },
        [&](GLint l) { u.Float3(l, boxCorners[1][0]); },
        [&](GLint l) { u.Float3(l, boxCorners[1][1]); },
        [&](GLint l) { u.Matrix(l, boxLocal[1]); },
        [&](GLint l) { u.Float3(l, boxCorners[2][0]); },
        [&](GLint l) { u.Float3(l, boxCorners[2][1]); },
        [&](GLint l) { u.Matrix(l, boxLocal[2]); },
        [&](GLint l) {
            // Sends six four-component vectors in one call, starting at the first coefficient, so
            // the rows must lie next to each other in memory.
            glUniform4fv(l, 6, &s.ClipPlanesPlaneCoefficient[0][0]);
            u.Checked();
        },
        [&](GLint l) {
            glUniform1iv(l, 6, s.ClipPlanesPlaneEnabled);
            u.Checked();
        },
        [&](GLint l) { u.Color(l, s.ColorInSelectBox[0]); },
        [&](GLint l) { u.Color(l, s.ColorInSelectBox[1]); },
        [&](GLint l) { u.Color(l, s.ColorInSelectBox[2]); },
        [&](GLint l) { u.Color(l, s.ColorOneH); },
        [&](GLint l) { u.Color(l, s.ColorOneL); },
        [&](GLint l) { u.Color(l, s.ColorInClipPlanes); },
        [&](GLint l) { u.Color(l, defaultColor); },
        [&](GLint l) { u.Matrix(l, s.InstancePathMatrix); },
    };
    // Catches a row without a setter or the reverse, but not two entries in swapped order.
    static_assert(std::size(setters) == std::size(kColouringSwitches));
    for (std::size_t i = 0; i < std::size(kColouringSwitches); ++i) {
        if (i == 13) { // "HeightRepeat" is declared, and unused, by the programs.
            // Index 13 is slot 28, so slot 27 is filled in numeric order here. Locate is used
            // because the linker may remove an unused uniform, which must not fail the draw.
            if (const GLint repeat = u.Locate(27, "HeightRepeat"); repeat >= 0)
                u.Int(repeat, s.HeightRepeat);
        }
        // The loop goes on after a missing name, so every slot still receives its own location or
        // -1.
        const GLint location = u.Require(kColouringSwitches[i].slot, kColouringSwitches[i].name);
        if (location >= 0)
            setters[i](location);
    }
}

// Used for kind 9 alone. The result also covers failures latched before the call, because it ends
// with the shared flag.
bool SetCustomIntensity(Uniforms& u, const PointCloudShaderAdditionalInfo& info, const PointCloudDrawSetting& s) {
    const GLint table = u.Require(58, "textureIntensityCustomTable");
    if (table < 0) {
        u.Reset(59, 62);
        return false;
    }
    // Without colours there is nothing to look up, so the preparation ends before any upload.
    if (s.intensityCustomColors.empty())
        return false;
    Upload(info.BufferName(kFirstTableBuffer + kCustomIntensityUnit), info.TextureName(kCustomIntensityUnit),
           kCustomIntensityUnit, GL_RGBA8, s.intensityCustomColors);
    glUniform1i(table, kCustomIntensityUnit);
    ReportGLError();
    // Paired by index with kCustomIntensity. The width is counted in texels of four bytes: 1024
    // bytes give 256.
    const std::function<void(GLint)> setters[] = {
        [&](GLint l) { u.Int(l, static_cast<int>(s.intensityCustomColors.size() / 4)); },
        [&](GLint l) { u.Int2(l, s.IntensityCustomMin[0], s.IntensityCustomMin[1]); },
        [&](GLint l) { u.Int2(l, s.IntensityCustomMax[0], s.IntensityCustomMax[1]); },
        [&](GLint l) { u.Float(l, s.IntensityCustomPointSize); },
        [&](GLint l) { u.Int(l, info.m_bUseIntensityCustom); },
    };
    for (std::size_t i = 0; i < std::size(kCustomIntensity); ++i) {
        const GLint location = u.Require(kCustomIntensity[i].slot, kCustomIntensity[i].name);
        if (location >= 0)
            setters[i](location);
    }
    return u.Ok();
}

/// An optional uniform: set when the program has it.
template <class Set>
void IfPresent(const Uniforms& u, const char* name, Set set) {
    if (const GLint location = u.Named(name); location >= 0) {
        set(location);
        // Drops an error of an optional uniform, so the next checked setting is not blamed for it.
        // A wrong type of setter therefore goes unnoticed: the uniform simply keeps its old value.
        ClearGLErrors();
    }
}

} // namespace

bool SetPointShaderUniforms(int viewId, GLuint program, PointCloudShaderAdditionalInfo& info,
                            PointProgramTable& table) {
    ClearGLErrors(); // An older error is none of this preparation's business.
    const OvvPointCloudDispInfo* draw = info.m_pDispInfo;
    OvvDrawMethodManager* manager = draw ? draw->manager : nullptr;
    const auto* element = ElementOf(info);
    // A manager can only come from a display info, so passing this test also makes the later uses
    // of draw valid.
    if (!manager || !element)
        return false;
    const OvvClipPlanes& planes = manager->GetClipPlanes(viewId);
    const OvvDrawMethodManagerViewInfo& camera = manager->GetViewInfo(viewId);
    const PointCloudDrawSetting& setting = element->GetDrawSetting();
    // Lets the vertex shader decide the point size; without it the fixed glPointSize value
    // applies. The sprite switch gives fragments their position within the point. Both stay
    // enabled afterwards.
    glEnable(GL_PROGRAM_POINT_SIZE);
    glEnable(GL_POINT_SPRITE);

    Uniforms u(program, info);
    const int kind = info.m_iShaderKind;
    // Kinds 4 and 5 take neither posColor nor color, so both slots are marked absent. Kinds 2 and
    // 3 need color, and all others need posColor.
    if (kind == 4 || kind == 5) {
        u.Reset(0, 1);
    } else if (kind == 2 || kind == 3) {
        u.Require(1, "color", true);
    } else {
        u.Require(0, "posColor", true);
        u.Reset(1, 1);
    }
    if (IsColouringKind(kind)) {
        u.Require(8, "Layer", true);
        u.Require(9, "Intensity", true);
        SetColouring(u, info, setting, planes);
        if (kind == 9) {
            if (!SetCustomIntensity(u, info, setting))
                return false;
        } else {
            // Kinds 6 and 8 have no custom intensity table, so its six slots are marked absent.
            u.Reset(58, 63);
        }
    } else {
        u.Reset(8, 63);
    }
    // Stops before the matrices when a required name or a colouring value has already failed.
    if (!u.Ok())
        return false;

    for (const PassAttribute& attribute : kPassAttributes) {
        if (attribute.kinds & K(kind))
            u.Require(attribute.slot, attribute.name, true);
    }
    const bool pointKind = !IsScreenPassKind(kind);
    // Only the locations are stored here, with no value set, and a program may lack any of these
    // names.
    if (pointKind) {
        u.Locate(5, "radius");
        u.Locate(6, "rough");
        u.Locate(7, "minCodStep");
        if (kind != 1)
            u.Locate(96, "densityWidth");
    }

    if (kind != 2 && kind != 4 && kind != 5) {
        // OpenGL rejects a double matrix for a float uniform and the reverse, and IfPresent would
        // swallow that error. This condition must therefore agree with the type that the program
        // declares for matMV. Kinds 1 and 3 take the float path whatever the setting says.
        if (OvvPointCloudShaderSetting::IsEnableDoublePrecision() && IsDoublePrecisionKind(kind)) {
            IfPresent(u, "matMV", [&](GLint l) {
                glUniformMatrix4dv(l, 1, GL_FALSE, camera.GetModelviewMatrixWithPointCloudMatrix().Data());
            });
        } else {
            // The float path reads the matrix from OpenGL's own stack instead of the camera, so
            // the caller must have loaded it there. The projection below is always read this way.
            GLfloat modelview[16];
            glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
            IfPresent(u, "matMV", [&](GLint l) { glUniformMatrix4fv(l, 1, GL_FALSE, modelview); });
        }
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        IfPresent(u, "matPJ", [&](GLint l) { glUniformMatrix4fv(l, 1, GL_FALSE, projection); });
    }
    if (kind == 3) {
        IfPresent(u, "matMVPInv",
                  [&](GLint l) { glUniformMatrix4fv(l, 1, GL_FALSE, ToFloats(info.m_matMVPInvPrev).data()); });
    }
    if (IsColouringKind(kind)) {
        float clip[6][4];
        // All six equations are read whether or not their plane is enabled. OpenGL returns them in
        // eye coordinates, as doubles, hence the narrowing.
        for (int plane = 0; plane < 6; ++plane) {
            double equation[4];
            glGetClipPlane(GL_CLIP_PLANE0 + plane, equation);
            for (int c = 0; c < 4; ++c)
                clip[plane][c] = static_cast<float>(equation[c]);
        }
        IfPresent(u, "clip", [&](GLint l) { glUniform4fv(l, 6, &clip[0][0]); });
        // Elements of the normal load type are never restricted, even while the manager is in that
        // mode.
        const bool restricted = !element->IsLoadTypeNormal() && manager->IsRestrictDrawAreaMode();
        IfPresent(u, "UseRestrictArea", [&](GLint l) { glUniform1i(l, restricted); });
        glActiveTexture(GL_TEXTURE0 + kMaskUnit);
        glBindTexture(GL_TEXTURE_2D, table.maskTexture);
        IfPresent(u, "textureRestrictArea", [&](GLint l) { glUniform1i(l, kMaskUnit); });
        IfPresent(u, "RestrictAreaBasePoint", [&](GLint l) {
            glUniform2f(l, static_cast<float>(table.maskBase[0]), static_cast<float>(table.maskBase[1]));
        });
        IfPresent(u, "RestrictAreaImageScale", [&](GLint l) { glUniform1f(l, static_cast<float>(table.maskScale)); });
        // The table uploads and the mask left other units active; later code that binds a texture
        // without choosing a unit now gets unit 0.
        glActiveTexture(GL_TEXTURE0);
    }
    if (pointKind) {
        IfPresent(u, "lengthPerPixelAtNearPlane", [&](GLint l) { glUniform1f(l, draw->pixelLength); });
        IfPresent(u, "persMode", [&](GLint l) {
            glUniform1i(l, camera.GetProjection() != OvvDrawMethodManagerViewInfo::Projection::Parallel);
        });
        IfPresent(u, "near", [&](GLint l) { glUniform1f(l, static_cast<float>(camera.GetFrustumNear())); });
        if (kind == 1) {
            // Required for kind 1, while near is optional, so a program without it ends the
            // preparation here.
            const GLint far = u.Require(-1, "far");
            if (far < 0)
                return false;
            u.Float(far, static_cast<float>(camera.GetFrustumFar()));
        }
        if (kind == 0 || kind == 1 || kind == 6 || kind == 9) {
            // Both limits stay at 1 if the query writes nothing.
            GLfloat range[2] = {1, 1};
            glGetFloatv(GL_POINT_SIZE_RANGE, range);
            IfPresent(u, "pointSizeMin", [&](GLint l) { glUniform1f(l, range[0]); });
            IfPresent(u, "pointSizeMax", [&](GLint l) { glUniform1f(l, range[1]); });
        }
        const float size = manager->GetPointSize(viewId);
        const bool adaptive = manager->IsEnabledAdaptivePointSize(viewId);
        // The two factors work as a pair. With adaptive sizing off, a size of 3 is sent as
        // constant factor 3 and proportionality factor 0; with it on, the size scales both shared
        // settings.
        IfPresent(u, "pointSizeConstantFactor", [&](GLint l) {
            glUniform1f(l, adaptive ? size * OvvPointCloudShaderSetting::GetPointSizeConstantFactor() : size);
        });
        IfPresent(u, "pointSizeProportionalityFactor", [&](GLint l) {
            glUniform1f(l, adaptive ? size * OvvPointCloudShaderSetting::GetPointSizeProportionalityFactor() : 0.0f);
        });
        if (kind == 0 || kind == 6 || kind == 9) {
            // The draw shape matters only with adaptive sizing. Square points, and all points
            // without it, get the fixed 2.0 instead of the shared setting.
            const bool round = adaptive && manager->GetDrawShape(viewId) != DrawShape::Square;
            IfPresent(u, "pointDiscardMinRadius", [&](GLint l) {
                glUniform1f(l, round ? OvvPointCloudShaderSetting::GetPointDiscardMinRadius() : 2.0f);
            });
        }
        if (kind == 7 || kind == 8) {
            IfPresent(u, "boxMinWidth", [&](GLint l) { glUniform1f(l, OvvPointCloudShaderSetting::GetBoxMinWidth()); });
            IfPresent(u, "boxMaxWidth", [&](GLint l) { glUniform1f(l, OvvPointCloudShaderSetting::GetBoxMaxWidth()); });
            IfPresent(u, "drawScale", [&](GLint l) { glUniform1f(l, static_cast<float>(manager->GetDrawScale())); });
        }
    } else {
        // Screen passes get the size of the draw as integers and none of the point sizing values
        // above.
        IfPresent(u, "width", [&](GLint l) { glUniform1i(l, draw->Width()); });
        IfPresent(u, "height", [&](GLint l) { glUniform1i(l, draw->Height()); });
    }
    // Also covers the pass attributes and far, which were looked up after the earlier check.
    // Optional uniforms never count against it.
    return u.Ok();
}

} // namespace ovbase
