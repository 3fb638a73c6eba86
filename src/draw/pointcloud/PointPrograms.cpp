/*
 * Builds, uses and deletes the OpenGL programs that draw point clouds. The first preparation
 * composes the shader texts of the kinds from embedded files; a slot is compiled and linked when
 * first asked for and reused afterwards. The program table carries a failure flag that, once set,
 * stops preparation and deletion until SetErrorOccuredInShader clears it. A
 * ReadOnlyPointCloudDrawInfo scope prepares the program in its constructor and switches off at its
 * end the attribute arrays it switched on, while EndShader takes the program out of use.
 * Preparing, ending and deleting share one lock.
 */
#include "draw/pointcloud/PointPrograms.h"

#include "draw/ManagerState.h"

#include "foundation/EmbeddedResource.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/GlContext.h"
#include "platform/Text.h"

#include <GL/glu.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ranges>

namespace ovbase {
namespace {

/// How each program kind is made from the files of resources/shaders/points.
struct KindSource {
    const char* vertexFile;
    const char* fragmentFile;
    const char* version; ///< For a file that has no version line of its own.
    const char* defines; ///< Put after the version line of both texts.
};

// The row index is the shader kind that PrepareProgramAndBeginShader takes from m_iShaderKind, so
// rows must not be reordered. Kinds 0 and 6 share both files and differ in the defines; kind 8
// joins the defines of kinds 6 and 7.
constexpr KindSource kKindSources[OvvPointCloudDrawMethod::m_iShaderSourceNum] = {
    {"point.vert", "point.frag", "#version 130", ""},
    {"depth_test.vert", "depth_test.frag", "#version 130", ""},
    {"clean_rough.vert", "pixel.frag", "#version 130", ""},
    {"prev_image.vert", "pixel.frag", "#version 130", ""},
    {"fill_hole.vert", "pixel.frag", "#version 130", ""},
    {"remove_isolated.vert", "pixel.frag", "#version 130", ""},
    {"point.vert", "point.frag", "#version 140", "#define COLOURING 1\n"},
    {"point.vert", "box.frag", "#version 130", "#define BOX 1\n"},
    {"point.vert", "box.frag", "#version 140", "#define COLOURING 1\n#define BOX 1\n"},
    {"point.vert", "point.frag", "#version 140", "#define COLOURING 1\n#define CUSTOM_INTENSITY 1\n"},
};

constexpr std::string_view kVersionPrefix = "#version ";
// Nine characters of "#version " plus a three-digit number, as in "#version 130".
constexpr std::size_t kVersionLineLength = 12;
// Has no line break at its end, because the text kept after the replaced 12 characters starts with
// one.
constexpr std::string_view kDoublePrecisionHeader = "#version 400\r\n#define MODELVIEW_DOUBLE_PRECISION 1";

// Cleared by the first preparation, which then loads the texts; later ones find them in place.
std::atomic<bool> s_sourcesPending = true;

/// The version line first (the double-precision rewrite relies on its 12 characters), then the defines.
std::vector<char> Compose(std::string_view file, const KindSource& kind) {
    const std::string_view body = EmbeddedResource(fmt::format("shaders/points/{}", file));
    if (body.empty())
        return {};
    std::string text;
    if (body.starts_with(kVersionPrefix)) {
        // A file that is only a version line has no line break; find then returns npos and min
        // turns it into the file's length.
        const std::size_t lineEnd = std::min(body.find('\n'), body.size());
        // The remainder still starts with its own line break, so "#version 130\nvoid" with no
        // defines becomes "#version 130\n\nvoid". The defines cannot go above the version line,
        // since GLSL wants that directive first.
        text = fmt::format("{}\n{}{}", body.substr(0, lineEnd), kind.defines, body.substr(lineEnd));
    } else {
        text = fmt::format("{}\n{}{}", kind.version, kind.defines, body);
    }
    std::vector<char> bytes(text.begin(), text.end());
    // The terminator lets the bytes be handed on as a C string.
    bytes.push_back('\0');
    return bytes;
}

// Swaps the first 12 characters for the header, so "#version 130\n..." becomes "#version 400", the
// define and then the old rest, terminator included. A text that is too short or starts
// differently comes back unchanged.
std::vector<char> WithDoublePrecision(std::vector<char> text) {
    if (text.size() <= kVersionLineLength || std::string_view(text.data(), kVersionPrefix.size()) != kVersionPrefix)
        return text;
    std::vector<char> rewritten(kDoublePrecisionHeader.begin(), kDoublePrecisionHeader.end());
    rewritten.insert(rewritten.end(), text.begin() + kVersionLineLength, text.end());
    return rewritten;
}

// Keeps six significant digits and drops trailing zeros: 0.1234567 gives "0.123457" and 2.50 gives
// "2.5".
std::string Number(double value) {
    return fmt::format("{:g}", value);
}

// The search goes on behind the inserted text, so a replacement that contains `word` is not
// replaced again. `word` must not be empty, as an empty word is found at every position.
void ReplaceAll(std::string& text, std::string_view word, std::string_view by) {
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
        text.replace(at, word.size(), by);
}

/// The info log of a shader or a program, headed as given; empty when there is none.
std::wstring InfoLog(GLuint name, bool program, const char* heading) {
    ClearGLErrors();
    GLint length = 0;
    if (program)
        glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(name, GL_INFO_LOG_LENGTH, &length);
    std::wstring text;
    // GL counts the terminator in the length, so a length of 1 is an empty log.
    if (length > 1) {
        std::string log(static_cast<std::size_t>(length), '\0');
        if (program)
            glGetProgramInfoLog(name, length, nullptr, log.data());
        else
            glGetShaderInfoLog(name, length, nullptr, log.data());
        // Cuts the terminator and whatever follows it, which would otherwise end up inside the
        // formatted text.
        log.resize(std::strlen(log.c_str()));
        text = platform::ToWide(fmt::format("{}\n{}\n\n", heading, log));
    }
    ClearGLErrors();
    return text;
}

/// Replaces `text` by the shader's log, unless that is empty.
void ReadShaderInfoLog(GLuint shader, std::wstring& text) {
    if (std::wstring log = InfoLog(shader, false, "Shader InfoLog:"); !log.empty())
        text = std::move(log);
}

void ReadProgramInfoLog(GLuint program, std::wstring& text) {
    if (std::wstring log = InfoLog(program, true, "Program InfoLog:"); !log.empty())
        text = std::move(log);
}

/// Compiles one shader; false when it did not compile.
bool Compile(GLuint shader, const char* text, std::wstring& log) {
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    ClearGLErrors();
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    ReadShaderInfoLog(shader, log);
    return compiled == GL_TRUE;
}

// Codes of the first failure of a preparation.
enum FailureCode : int {
    kTooOldContext = 5971,
    kNoSuchSlot = 5976,
    kMissingSource = 5991,
    kNoShaderObject = 5996,
    kVertexDidNotCompile = 6007,
    kFragmentDidNotCompile = 6017,
    kNoProgramObject = 6031,
    kOutputNotBound = 6041,
    kDidNotLink = 6051,
};

// One pair of colours for the whole process, not one per draw method. The getters return pointers
// to these arrays, so a holder sees the values of later Set calls.
unsigned char s_selectedColorH[4] = {255, 40, 40, 255};
unsigned char s_selectedColorL[4] = {128, 0, 0, 255};

} // namespace

// The flag belongs to the table and the code to the info. If both shaders fail to compile, the
// vertex shader's code stays, because it was recorded first.
void PointProgramTable::Fail(PointCloudShaderAdditionalInfo& info, int code) {
    failed = true;
    if (info.m_iFirstShaderErrorLine < 0)
        info.m_iFirstShaderErrorLine = code;
}

// Recursive, so that a thread already holding the lock can call functions such as
// IsErrorOccuredInShader without blocking itself.
std::recursive_mutex& ShaderLock() {
    static std::recursive_mutex lock;
    return lock;
}

// True from OpenGL 3.1 on. The answer is kept for the process after the first check with a
// context, so a later true does not show that a context is current now; callers that may run
// without one test that separately.
bool g_CheckShaderGLVersion() {
    static std::atomic<int> answer = -1; // -1 not yet known, then 0 or 1
    if (answer >= 0)
        return answer == 1;
    // Without a context nothing can be told, so nothing is kept.
    if (!platform::CurrentGlContext() || !platform::LoadGlFunctions())
        return false;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    // "3.1" and "4.6.0 build 7" pass, "3.0" and "2.1" do not. A null string or one that does not
    // start with two numbers counts as unsupported, and that answer is kept too.
    const bool supported =
        version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 3 || (major == 3 && minor >= 1));
    answer = supported ? 1 : 0;
    return supported;
}

// Each glGetError call takes one recorded error, so several may have to be read. The bound ends
// the loop where an error comes back forever, as can happen without a current context.
void ClearGLErrors() {
    for (int guard = 0; guard < 64 && glGetError() != GL_NO_ERROR; ++guard) {
    }
}

// Reads and thereby clears one error. Every error found is logged, but only running out of memory
// is also shown to the user, through the installed dialog function or else a plain message.
void ReportGLError() {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    const std::string text = fmt::format("OpenGL Error: {}", reinterpret_cast<const char*>(gluErrorString(error)));
    g_OvWriteLog(OV_LOG_ERROR, text.c_str(), 0, false, "OvvPointCloudDrawMethod", __LINE__);
    if (error != GL_OUT_OF_MEMORY)
        return;
    if (const OrvaneBaseEnv::ErrorDialogFunc dialog = OrvaneBaseEnv::GetErrorDialogFunc())
        dialog(text.c_str());
    else
        OrvaneBaseEnv::ShowMessage(platform::ToWide(text).c_str(), L"");
}

// Replaces both rows of the shared source table: row 0 holds vertex texts and row 1 fragment
// texts, indexed by kind. Programs that are already compiled are not touched.
void LoadPointShaderSources() {
    OvvPointCloudShaderSetting::ShaderSourceRows rows;
    const bool doublePrecision = OvvPointCloudShaderSetting::IsEnableDoublePrecision();
    for (int kind = 0; kind < OvvPointCloudDrawMethod::m_iShaderSourceNum; ++kind) {
        const KindSource& source = kKindSources[kind];
        std::vector<char> vertex = Compose(source.vertexFile, source);
        if (doublePrecision && IsDoublePrecisionKind(kind))
            vertex = WithDoublePrecision(std::move(vertex));
        // A missing file still adds an empty entry, so that the kinds after it keep their index.
        rows[0].push_back(std::move(vertex));
        rows[1].push_back(Compose(source.fragmentFile, source));
    }
    auto& table = OvvPointCloudShaderSetting::ModifyPointShaderSource();
    table[0] = std::move(rows[0]);
    table[1] = std::move(rows[1]);
}

// Puts the panorama code in place of marker comments in the vertex text; a marker that does not
// occur changes nothing. Both distances become literals in the text, so a compiled program keeps
// the values it was built with.
std::string RewriteShaderSourceForPanorama(std::string source, double offAxisDistance, double maxDistance) {
    const auto fragment = [](std::string_view name) {
        return std::string(EmbeddedResource(fmt::format("shaders/points/panorama/{}.glsl", name)));
    };
    std::string position = fragment("position");
    std::string cutPoint = fragment("cut_point");
    // The parentheses keep a negative value valid after an operator: with -0.5,
    // "x-offAxisDistance" becomes "x-(-0.5)".
    const std::string offAxis = "(" + Number(offAxisDistance) + ")";
    ReplaceAll(position, "offAxisDistance", offAxis);
    ReplaceAll(cutPoint, "offAxisDistance", offAxis);
    ReplaceAll(position, "M_PI", "(" + Number(3.14159) + ")");
    ReplaceAll(position, "maxDistance", "(" + Number(maxDistance) + ")");
    const std::pair<std::string_view, std::string> markers[] = {
        {"/*Insert evaluation of gl_Position for panorama*/", position},
        {"/*Insert evaluation of pointSize for panorama*/", fragment("point_size")},
        {"/*Insert evaluation of dHowFarRelativeToNearPlane for panorama*/", fragment("distance")},
        {"/*Insert evaluation of posCut for panorama*/", cutPoint},
    };
    // Runs after the names in the inserted pieces were replaced, so words such as M_PI in the rest
    // of the source stay as they are.
    for (const auto& [marker, text] : markers)
        ReplaceAll(source, marker, text);
    return source;
}

// Mixes colorL and colorH by the brightness of the colour whose first byte is at `offset`. Black
// gives colorL, white gives colorH, and null `colors` counts as white.
void BlendColorByBrightness(const unsigned char* colors, std::size_t offset, const unsigned char colorH[4],
                            const unsigned char colorL[4], unsigned char out[4]) {
    // The sum of three bytes runs from 0 to 765, which is 3 * 255.
    const int a = colors ? colors[offset] + colors[offset + 1] + colors[offset + 2] : 765;
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<unsigned char>((colorL[c] * (765 - a) + colorH[c] * a) / 765);
}

// The draw method's side of the programs

bool OvvPointCloudDrawMethod::PrepareProgramAndBeginShader(PointCloudShaderAdditionalInfo* info) {
    const std::lock_guard lock(ShaderLock());
    if (!info)
        return false;
    if (s_sourcesPending.exchange(false))
        LoadPointShaderSources();
    PointProgramTable& table = *m_programs;
    if (table.failed)
        return false;

    const int viewId = info->m_pDispInfo ? info->m_pDispInfo->viewId : 0;
    const int kind = info->m_iShaderKind;
    // Panorama programs lie behind the plain ones: kind 2 uses slot 2, or slot m_iShaderSourceNum
    // + 2 for panorama.
    const int slot = kind + (info->m_bPanorama ? m_iShaderSourceNum : 0);
    if (!g_CheckShaderGLVersion()) {
        table.Fail(*info, kTooOldContext);
    } else if (kind < 0 || kind >= m_iShaderSourceNum || slot >= m_iShaderNum) {
        table.Fail(*info, kNoSuchSlot);
    } else {
        if (std::ssize(table.pairs) <= slot)
            table.pairs.resize(static_cast<std::size_t>(slot) + 1);
        // Taken after the resize, which may move the pairs and would leave an earlier reference
        // dangling.
        PointProgramTable::ShaderPair& pair = table.pairs[slot];
        if (!pair.compiled) {
            const char* vertexText = OvvPointCloudShaderSetting::GetPointShaderSource(kind, 0);
            const char* fragmentText = OvvPointCloudShaderSetting::GetPointShaderSource(kind, 1);
            std::string vertex = vertexText ? vertexText : "";
            if (info->m_bPanorama && vertexText)
                vertex = RewriteShaderSourceForPanorama(vertex, info->m_dOffAxisDistance, info->m_dMaxDistance);
            if (!vertexText || !fragmentText) {
                table.Fail(*info, kMissingSource);
            } else {
                // Shader objects left by a failed compilation are used again when the failure flag
                // has been cleared.
                if (!pair.vertex)
                    pair.vertex = glCreateShader(GL_VERTEX_SHADER);
                if (!pair.fragment)
                    pair.fragment = glCreateShader(GL_FRAGMENT_SHADER);
                if (!pair.vertex || !pair.fragment) {
                    table.Fail(*info, kNoShaderObject);
                } else {
                    // The fragment shader is compiled even after the vertex shader failed, for its log.
                    if (!Compile(pair.vertex, vertex.c_str(), info->m_csShaderInfoLog))
                        table.Fail(*info, kVertexDidNotCompile);
                    if (!Compile(pair.fragment, fragmentText, info->m_csShaderInfoLog))
                        table.Fail(*info, kFragmentDidNotCompile);
                }
            }
            // The flag was false on the way in, so it now tells whether both shaders compiled.
            pair.compiled = !table.failed;
        }
        if (!table.failed && !table.created[slot]) {
            const GLuint program = glCreateProgram();
            if (!program) {
                table.Fail(*info, kNoProgramObject);
            } else {
                table.names[slot] = program;
                table.created[slot] = true;
                // DeleteProgram compares this with the current context before it deletes by
                // number.
                table.context = platform::CurrentGlContext();
                // Makes the check below report only the two attachments and the output binding.
                ClearGLErrors();
                glAttachShader(program, pair.vertex);
                glAttachShader(program, pair.fragment);
                // Must come before glLinkProgram, since an output binding takes effect only at the
                // next link.
                glBindFragDataLocation(program, 0, "fragmentColor");
                if (glGetError() != GL_NO_ERROR) {
                    table.Fail(*info, kOutputNotBound);
                } else {
                    glLinkProgram(program);
                    ClearGLErrors();
                    GLint linked = GL_FALSE;
                    glGetProgramiv(program, GL_LINK_STATUS, &linked);
                    ReadProgramInfoLog(program, info->m_csShaderInfoLog);
                    if (linked != GL_TRUE)
                        table.Fail(*info, kDidNotLink);
                }
            }
        }
        if (!table.failed) {
            // The mask stays dirty when the update does not succeed, so the next preparation tries
            // again.
            if (table.maskDirty && UpdateValidAreaImageTextureForRestrictDraw())
                table.maskDirty = false;
            GLint current = 0;
            glGetIntegerv(GL_CURRENT_PROGRAM, &current);
            if (static_cast<GLuint>(current) != table.names[slot])
                glUseProgram(table.names[slot]);
            // Sets the flag without going through Fail, so this line itself records no failure
            // code.
            table.failed = !SetPointShaderUniforms(viewId, table.names[slot], *info, table);
        }
    }
    // Takes any program out of use, so that the caller can draw without one.
    if (table.failed) {
        glDisable(GL_PROGRAM_POINT_SIZE);
        glDisable(GL_POINT_SPRITE);
        glUseProgram(0);
    }
    return true;
}

// False means that a failure is pending. With no context or too old a version there is nothing to
// end, which counts as success.
bool OvvPointCloudDrawMethod::EndShader() {
    const std::lock_guard lock(ShaderLock());
    if (m_programs->failed)
        return false;
    if (!platform::CurrentGlContext() || !g_CheckShaderGLVersion())
        return true;
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (current != 0) {
        glDisable(GL_PROGRAM_POINT_SIZE);
        glDisable(GL_POINT_SPRITE);
        glUseProgram(0);
    }
    return true;
}

// Returns true also when there is nothing to delete or no context is current. Returns false after
// a failure or in a foreign context, and the table then stays as it was.
bool OvvPointCloudDrawMethod::DeleteProgram() {
    const std::lock_guard lock(ShaderLock());
    PointProgramTable& table = *m_programs;
    if (table.failed)
        return false;
    const platform::GlContextHandle current = platform::CurrentGlContext();
    if (!current || !g_CheckShaderGLVersion())
        return true;
    // In another window's context the numbers name that window's programs: they are left to a context of their own.
    if (table.context && current != table.context && !(m_manager && IsContextOf(*m_manager, current))) {
        LogError("the point programs are not deleted: the current context is not theirs");
        return false;
    }
    const bool any = std::ranges::any_of(std::views::iota(0, m_iShaderNum), [&](int slot) {
        return table.created[slot] && table.names[slot] && glIsProgram(table.names[slot]);
    });
    if (!any && table.pairs.empty())
        return true;
    for (const PointProgramTable::ShaderPair& pair : table.pairs) {
        for (const GLuint shader : {pair.vertex, pair.fragment}) {
            // GL only marks a shader that is still attached; it goes away with the program deleted
            // below.
            if (shader && glIsShader(shader))
                glDeleteShader(shader);
        }
    }
    table.pairs.clear();
    for (int slot = 0; slot < m_iShaderNum; ++slot) {
        if (table.created[slot] && glIsProgram(table.names[slot]))
            glDeleteProgram(table.names[slot]);
        // Cleared even when GL no longer knows the name, so the next preparation creates a program
        // for this slot again.
        table.created[slot] = false;
        table.names[slot] = 0;
    }
    return true;
}

bool OvvPointCloudDrawMethod::IsShaderEnableGLVersion() {
    return g_CheckShaderGLVersion();
}

// Passing false allows preparation again after a failure; passing true makes it refuse at once.
void OvvPointCloudDrawMethod::SetErrorOccuredInShader(bool error) {
    const std::lock_guard lock(ShaderLock());
    m_programs->failed = error;
}

bool OvvPointCloudDrawMethod::IsErrorOccuredInShader() const {
    const std::lock_guard lock(ShaderLock());
    return m_programs->failed;
}

void OvvPointCloudDrawMethod::SetSelectedColorH(const unsigned char rgba[4]) {
    std::copy_n(rgba, 4, s_selectedColorH);
}
const unsigned char* OvvPointCloudDrawMethod::GetSelectedColorH() {
    return s_selectedColorH;
}
void OvvPointCloudDrawMethod::SetSelectedColorL(const unsigned char rgba[4]) {
    std::copy_n(rgba, 4, s_selectedColorL);
}
const unsigned char* OvvPointCloudDrawMethod::GetSelectedColorL() {
    return s_selectedColorL;
}

// The binding scope

namespace {

// A negative location means the slot has no attribute to switch, and cast to unsigned it would be
// an invalid index.
void SwitchAttribute(const PointCloudShaderAdditionalInfo& info, int slot, bool on) {
    const GLint location = info.Location(slot);
    if (location < 0)
        return;
    (on ? glEnableVertexAttribArray : glDisableVertexAttribArray)(static_cast<GLuint>(location));
}

/// Slots of the attribute locations of the vertex, colour, layer and intensity arrays.
constexpr int kVertexSlot = 0;
constexpr int kColorSlot = 1;
constexpr int kLayerSlot = 8;
constexpr int kIntensitySlot = 9;

} // namespace

// With a null info the scope does nothing, neither here nor at its end. m_pShaderInfo must point
// to a PointCloudShaderInfo, as Initialize sets it.
OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::ReadOnlyPointCloudDrawInfo(PointCloudShaderAdditionalInfo* info)
    : additionalInfo(info) {
    if (!info)
        return;
    auto* shaderInfo = static_cast<PointCloudShaderInfo*>(info->m_pShaderInfo);
    OvvDrawMethodManager* manager = shaderInfo ? shaderInfo->GetDrawMethodManager() : nullptr;
    OvvPointCloudDrawMethod* method = manager ? manager->GetPointCloudDrawMethod() : nullptr;
    // Bound only when the program really is in use, so that a failure leads to the drawing without programs.
    info->m_bReady = method && method->PrepareProgramAndBeginShader(info) && !method->IsErrorOccuredInShader();
}

OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::~ReadOnlyPointCloudDrawInfo() {
    Finalize();
}

void OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::PrepareForUseVertexBuffer() {
    // The exchange makes the call act once: the flag drops at the first use and Finalize reads it
    // to know that this array was switched on. The three methods below work alike.
    if (std::exchange(vertexPending, false) && additionalInfo)
        SwitchAttribute(*additionalInfo, kVertexSlot, true);
}
void OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::PrepareForUseColorBuffer() {
    if (std::exchange(colorPending, false) && additionalInfo)
        SwitchAttribute(*additionalInfo, kColorSlot, true);
}
void OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::PrepareForUseLayerBuffer() {
    if (std::exchange(layerPending, false) && additionalInfo)
        SwitchAttribute(*additionalInfo, kLayerSlot, true);
}
void OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::PrepareForUseIntensityBuffer() {
    if (std::exchange(intensityPending, false) && additionalInfo)
        SwitchAttribute(*additionalInfo, kIntensitySlot, true);
}

// Acts once, so an explicit call followed by the destructor is fine. The program itself stays in
// use.
void OvvPointCloudDrawMethod::ReadOnlyPointCloudDrawInfo::Finalize() {
    if (std::exchange(finalized, true))
        return;
    if (additionalInfo && platform::CurrentGlContext() && g_CheckShaderGLVersion()) {
        const std::pair<bool, int> arrays[] = {{vertexPending, kVertexSlot},
                                               {colorPending, kColorSlot},
                                               {layerPending, kLayerSlot},
                                               {intensityPending, kIntensitySlot}};
        for (const auto& [pending, slot] : arrays) {
            if (!pending)
                SwitchAttribute(*additionalInfo, slot, false);
        }
        // While a buffer is bound, GL reads array pointers as offsets into it, which would break
        // later drawing from client memory.
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

// The programs' state of one display element

OvvPointCloudDrawMethod::PointCloudShaderInfo::PointCloudShaderInfo(OvvDrawMethodManager* manager)
    : m_manager(manager) {
    Initialize();
}

// The owner deletes the names in their own context (Reset) or hands them to it: whatever context is current at the
// end may be another window's, whose objects of the same numbers they would delete.
OvvPointCloudDrawMethod::PointCloudShaderInfo::~PointCloudShaderInfo() = default;

void OvvPointCloudDrawMethod::PointCloudShaderInfo::Initialize() {
    // The GL names are made at the first draw, where a context is current (EnsureGlNames).
    m_info = std::make_unique<PointCloudShaderAdditionalInfo>();
    // A plain pointer back to this object, from which the binding scope finds the manager; the
    // object must not move while the info is in use.
    m_info->m_pShaderInfo = this;
}

// Deletes the names in whatever context is current, so the caller must have made the owning one
// current. m_info is null afterwards until Initialize runs.
void OvvPointCloudDrawMethod::PointCloudShaderInfo::Finalize() {
    if (!m_info)
        return;
    if (platform::CurrentGlContext() && g_CheckShaderGLVersion()) {
        if (!m_info->m_auiBufferName.empty())
            glDeleteBuffers(static_cast<GLsizei>(m_info->m_auiBufferName.size()), m_info->m_auiBufferName.data());
        if (!m_info->m_auiTextureName.empty())
            glDeleteTextures(static_cast<GLsizei>(m_info->m_auiTextureName.size()), m_info->m_auiTextureName.data());
    }
    m_info.reset();
}

// With freeGlNames false the names are forgotten first, so Finalize finds nothing to delete. The
// info is replaced in either case, so pointers to the old one become invalid.
void OvvPointCloudDrawMethod::PointCloudShaderInfo::Reset(OvvDrawMethodManager* manager, bool freeGlNames) {
    if (m_info && !freeGlNames) {
        m_info->m_auiBufferName.clear();
        m_info->m_auiTextureName.clear();
    }
    Finalize();
    m_manager = manager;
    Initialize();
}

// Makes the names once and keeps them while the lists are filled. A context must be current, since
// glGenBuffers and glGenTextures make names in it.
bool EnsureGlNames(PointCloudShaderAdditionalInfo& info) {
    constexpr std::size_t kBufferNum = 11;
    constexpr std::size_t kTextureNum = 6;
    if (!g_CheckShaderGLVersion())
        return false;
    if (info.m_auiBufferName.empty()) {
        info.m_auiBufferName.resize(kBufferNum);
        glGenBuffers(kBufferNum, info.m_auiBufferName.data());
    }
    if (info.m_auiTextureName.empty()) {
        info.m_auiTextureName.resize(kTextureNum);
        glGenTextures(kTextureNum, info.m_auiTextureName.data());
    }
    return true;
}

// True says only that there is a manager, not that a program is in use.
bool OvvPointCloudDrawMethod::PointCloudShaderInfo::BeginShader() {
    if (!m_manager)
        return false;
    if (OvvPointCloudDrawMethod* method = m_manager->GetPointCloudDrawMethod())
        method->PrepareProgramAndBeginShader(m_info.get());
    return true;
}

// The additional info

std::int32_t PointCloudShaderAdditionalInfo::Location(int slot) const {
    // -1 is also what GL reports for an unknown attribute or uniform, so an unset slot and a
    // missing variable are treated alike.
    return slot >= 0 && slot < std::ssize(m_aiVariableLocation) ? m_aiVariableLocation[slot] : -1;
}

void PointCloudShaderAdditionalInfo::SetLocation(int slot, std::int32_t location) {
    constexpr std::size_t kSlotNum = 100;
    // The first call grows the list to 100 entries of -1. Slot 99 is the last one stored; slot 100
    // or a negative slot is ignored.
    if (m_aiVariableLocation.size() < kSlotNum)
        m_aiVariableLocation.resize(kSlotNum, -1);
    if (slot >= 0 && slot < static_cast<int>(kSlotNum))
        m_aiVariableLocation[slot] = location;
}

std::uint32_t PointCloudShaderAdditionalInfo::BufferName(std::size_t index) const {
    // 0 is GL's name for no buffer, so binding the result for an index out of range unbinds
    // instead of failing.
    return index < m_auiBufferName.size() ? m_auiBufferName[index] : 0;
}

std::uint32_t PointCloudShaderAdditionalInfo::TextureName(std::size_t index) const {
    return index < m_auiTextureName.size() ? m_auiTextureName[index] : 0;
}

} // namespace ovbase
