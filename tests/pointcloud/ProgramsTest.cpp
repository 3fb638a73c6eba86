/*
 * Prepares the shader programs for drawing points slot by slot, breaks their sources on purpose
 * and checks that errors are reported and that points still appear. Programs draws a small cloud
 * once, which loads the sources and yields a display element, and Prepare then runs one begin and
 * end pair on that element. Two kinds of state outlast a call: the error flag in the draw method,
 * which blocks later preparations until it is cleared, and the static sources and settings, which
 * outlive a scene. A test that changes a static value therefore puts the old one back.
 */
#include "CloudScene.h"

#include "ovbase/draw/pointcloud/CPointCloudDispElem.h"
#include "ovbase/draw/pointcloud/OvvPointCloudDrawMethod.h"
#include "ovbase/draw/pointcloud/OvvPointCloudShaderSetting.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

namespace pointcloud_test {
namespace {

using Method = OvvPointCloudDrawMethod;
using Setting = OvvPointCloudShaderSetting;

// One red and one green point, 100 mm apart. With a half height of 200, a 128 pixel view shows 400
// mm, or 3.125 mm a pixel, so the two lie 32 pixels apart and their colours can be counted
// separately.
TestCloud SmallCloud() {
    return {.positions = {{0, 0, 0}, {100, 0, 0}}, .colors = {{255, 0, 0, 255}, {0, 255, 0, 255}}};
}

/// A display element whose programs can be prepared one by one.
struct Programs {
    // The order matters: the settled frame comes before the element is fetched, because drawing is
    // what loads the sources and gives the cloud its element.
    Programs() {
        cloud = &scene.Add(SmallCloud());
        scene.Settled();
        method = scene.view->GetPointCloudDrawMethod();
        element = method->GetDispElem(cloud);
        info.manager = &scene.view.GetManager();
        info.viewport[2] = info.viewport[3] = 128;
        // The element keeps a pointer to this object's own info, so a Programs must stay where it
        // was built and not be copied or moved.
        state().m_pDispInfo = &info;
        // Kind nine fails without custom colours. These 64 values let it pass in the loop over all
        // kinds.
        element->ModifyDrawSetting().intensityCustomColors.assign(4 * 16, 200);
    }

    PointCloudShaderAdditionalInfo& state() { return element->ModifyShaderInfo().ModifyAdditionalInfo(); }

    /// Prepares one slot and tells whether it failed.
    bool Prepare(int kind, bool panorama) {
        state().m_iShaderKind = kind;
        state().m_bPanorama = panorama;
        // Reset so that a line number found afterwards belongs to this slot and not to an earlier
        // one.
        state().m_iFirstShaderErrorLine = -1;
        // The call that meets a bad program still returns true and only raises the flag, so the
        // result is read from the flag. False means that the flag was already up, so clear it
        // before calling Prepare again after a failure.
        EXPECT_TRUE(method->PrepareProgramAndBeginShader(&state()));
        const bool ok = !method->IsErrorOccuredInShader();
        method->EndShader();
        return ok;
    }

    // Declared first and so destroyed last: the pointers below are reached through the scene and
    // are not freed here.
    CloudScene scene;
    OvmPointCloudInternal* cloud = nullptr;
    Method* method = nullptr;
    Method::CPointCloudDispElem* element = nullptr;
    OvvPointCloudDispInfo info;
};

TEST(PointPrograms, EverySlotLinksAndFindsItsNames) {
    Programs programs;
    for (const bool panorama : {false, true}) {
        for (int kind = 0; kind < Method::m_iShaderSourceNum; ++kind) {
            EXPECT_TRUE(programs.Prepare(kind, panorama))
                << "kind " << kind << (panorama ? " (panorama)" : "") << " failed with "
                << programs.state().m_iFirstShaderErrorLine << ": "
                << std::string(programs.state().m_csShaderInfoLog.begin(), programs.state().m_csShaderInfoLog.end());
            // Without this, one failing slot would make each later one fail too and hide which of
            // them is really broken.
            programs.method->SetErrorOccuredInShader(false);
        }
    }
    // The names that a kind does not use are reset, so that no other program's location is taken for its own.
    programs.Prepare(Method::SHADER_KIND_POINT, false);
    // Location 8 has to read -1, the value for a name that was not found, even though other kinds
    // were prepared just before. Zero is a valid location, hence the check for at least 0 below.
    EXPECT_EQ(programs.state().Location(8), -1);
    EXPECT_GE(programs.state().Location(0), 0);
}

TEST(PointPrograms, AFailureLatchesAndIsReported) {
    Programs programs;
    programs.state().m_iShaderKind = 25;
    // The failing call itself returns true; refusal starts with the next call, as the two
    // expectations after the switch to kind 0 show.
    EXPECT_TRUE(programs.method->PrepareProgramAndBeginShader(&programs.state()));
    EXPECT_TRUE(programs.method->IsErrorOccuredInShader());
    EXPECT_EQ(programs.state().m_iFirstShaderErrorLine, 5976);
    // Latched: even a good kind is refused until the host clears the flag.
    programs.state().m_iShaderKind = 0;
    EXPECT_FALSE(programs.method->PrepareProgramAndBeginShader(&programs.state()));
    EXPECT_FALSE(programs.method->EndShader());
    programs.method->SetErrorOccuredInShader(false);
    EXPECT_TRUE(programs.Prepare(0, false));
}

TEST(PointPrograms, KindNineNeedsItsCustomColours) {
    Programs programs;
    programs.element->ModifyDrawSetting().intensityCustomColors.clear();
    EXPECT_FALSE(programs.Prepare(Method::SHADER_KIND_POINT_COLOR_CUSTOM_INTENSITY, false));
}

TEST(PointPrograms, AnOldPendingErrorDoesNotFailThePreparation) {
    Programs programs;
    // GL holds an error until glGetError reads it, so a preparation that checked for errors
    // without first emptying them would blame its own program for this one.
    glLineWidth(-1); // GL_INVALID_VALUE, left pending
    EXPECT_TRUE(programs.Prepare(Method::SHADER_KIND_POINT_COLOR, false));
}

TEST(PointPrograms, ABrokenSourceFallsBackAndStillDraws) {
    CloudScene scene;
    scene.Add(SmallCloud());
    scene.Settled(); // loads the sources
    auto& sources = Setting::ModifyPointShaderSource();
    // The first index is the stage and the second the kind, the reverse of
    // GetPointShaderSource(kind, stage). This is the vertex text of kind 0.
    const std::vector<char> kept = sources[0][0];
    const std::string broken = "#version 130\nthis is not GLSL\n";
    sources[0][0].assign(broken.begin(), broken.end());
    // The assignment copies no terminator. With it added, the text reaches the compiler and fails
    // there, instead of being refused earlier as in the next test.
    sources[0][0].push_back('\0');

    CloudScene fresh; // its draw method compiles anew
    fresh.Add(SmallCloud());
    fresh.view.Camera().halfHeight = 200;
    const Frame frame = fresh.Settled();
    // The sources are static, so later tests in this process would otherwise compile the broken
    // text.
    sources[0][0] = kept;
    EXPECT_TRUE(fresh.view->GetPointCloudDrawMethod()->IsErrorOccuredInShader());
    // The nine pixels are those of the single red point. That none were drawn by buffer shows that
    // the picture came from the fallback.
    EXPECT_EQ(frame.Count({255, 0, 0}, 8), 9);
    EXPECT_EQ(fresh.view->GetViewStatus(0).GetNumDrawnPointByBuffer(), 0u);
}

TEST(PointPrograms, ASourceWithoutItsNulIsRefusedAndNotReadPast) {
    CloudScene scene;
    scene.Add(SmallCloud());
    scene.Settled(); // loads the sources
    auto& sources = Setting::ModifyPointShaderSource();
    const std::vector<char> kept = sources[1][0];
    const std::string unterminated = "#version 130\nvoid main() {}";
    sources[1][0].assign(unterminated.begin(), unterminated.end());
    const LogCapture log;
    EXPECT_EQ(Setting::GetPointShaderSource(0, 1), nullptr);
    // Counted before the fresh scene asks for the same source, which could add messages of its
    // own.
    EXPECT_EQ(log.Messages().size(), 1u);

    CloudScene fresh; // compiles anew, and falls back to the fixed-function walk
    fresh.Add(SmallCloud());
    fresh.view.Camera().halfHeight = 200;
    const Frame frame = fresh.Settled();
    sources[1][0] = kept;
    EXPECT_TRUE(fresh.view->GetPointCloudDrawMethod()->IsErrorOccuredInShader());
    EXPECT_EQ(frame.Count({255, 0, 0}, 8), 9);
}

TEST(PointPrograms, SourcesBeginWithTheirVersionLine) {
    Programs programs;
    (void)programs;
    const std::string rewritten = [] {
        // A null result must not reach std::string, whose behaviour would then be undefined; an
        // empty text fails the assertion below instead.
        const char* vertex = Setting::GetPointShaderSource(0, 0);
        return std::string(vertex ? vertex : "");
    }();
    ASSERT_FALSE(rewritten.empty());
    EXPECT_EQ(rewritten.substr(0, 12), "#version 130");
    EXPECT_NE(rewritten.find("/*Insert evaluation of gl_Position for panorama*/"), std::string::npos);
    // A stage or kind out of range gives null rather than a read beyond the table.
    EXPECT_EQ(Setting::GetPointShaderSource(0, 2), nullptr);
    EXPECT_EQ(Setting::GetPointShaderSource(99, 0), nullptr);
}

TEST(PointShaderSetting, SettersClampIntoTheirRanges) {
    struct Case {
        const char* name;
        double given;
        double kept;
        void (*set)(double);
        double (*get)();
    };
    // Each row gives a value and what must remain of it: a time out of -5 becomes 0, and 2e6
    // becomes 1e6. Limits held as float are written as float, since 0.71f widened to double
    // differs from 0.71 and the comparison is exact.
    const Case cases[] = {
        {"time out", -5, 0, [](double v) { Setting::SetTimeOut(static_cast<long>(v)); },
         [] { return double(Setting::GetTimeOut()); }},
        {"time out", 2e6, 1e6, [](double v) { Setting::SetTimeOut(static_cast<long>(v)); },
         [] { return double(Setting::GetTimeOut()); }},
        {"rough level", 7, 2, [](double v) { Setting::SetMaxRoughLevel(static_cast<long>(v)); },
         [] { return double(Setting::GetMaxRoughLevel()); }},
        {"clean", -1, 0, [](double v) { Setting::SetCleanRoughDraw(static_cast<long>(v)); },
         [] { return double(Setting::GetCleanRoughDraw()); }},
        {"previous image", 3, 1, [](double v) { Setting::SetUsePrevImage(static_cast<long>(v)); },
         [] { return double(Setting::GetUsePrevImage()); }},
        {"discard radius", 0.9, 0.71f, [](double v) { Setting::SetPointDiscardMinRadius(float(v)); },
         [] { return double(Setting::GetPointDiscardMinRadius()); }},
        {"performance radius", 0, 0.001f, [](double v) { Setting::SetPerformanceLimitRadius(float(v)); },
         [] { return double(Setting::GetPerformanceLimitRadius()); }},
        {"rough ratio", 0.5, 1, [](double v) { Setting::SetRoughRadiusRatio(float(v)); },
         [] { return double(Setting::GetRoughRadiusRatio()); }},
        {"constant factor", 1000, 1000, [](double v) { Setting::SetPointSizeConstantFactor(float(v)); },
         [] { return double(Setting::GetPointSizeConstantFactor()); }},
        {"constant factor", -3, 0, [](double v) { Setting::SetPointSizeConstantFactor(float(v)); },
         [] { return double(Setting::GetPointSizeConstantFactor()); }},
        {"box width", std::nan(""), 1, [](double v) { Setting::SetBoxMinWidth(float(v)); },
         [] { return double(Setting::GetBoxMinWidth()); }},
    };
    for (const Case& c : cases) {
        const double before = c.get();
        c.set(c.given);
        EXPECT_EQ(c.get(), c.kept) << c.name << " " << c.given;
        // The settings are static, so the old value goes back through the same setter. EXPECT_EQ
        // does not leave the loop, so this runs after a mismatch too.
        c.set(before);
    }
}

} // namespace
} // namespace pointcloud_test

namespace pointcloud_test {
namespace {

/// Compiles and links one pair of texts; the logs when it fails.
std::string LinkErrors(const std::string& vertex, const char* fragment) {
    // Returns the shader even when it does not compile, so that linking and deletion need no
    // special case; the log carries the failure.
    const auto compile = [](GLenum type, const char* text, std::string& log) {
        const GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char text2[4096] = {};
            glGetShaderInfoLog(shader, sizeof text2, nullptr, text2);
            log += text2;
        }
        return shader;
    };
    std::string log;
    const GLuint program = glCreateProgram();
    const GLuint v = compile(GL_VERTEX_SHADER, vertex.c_str(), log);
    const GLuint f = compile(GL_FRAGMENT_SHADER, fragment, log);
    glAttachShader(program, v);
    glAttachShader(program, f);
    // Takes effect only at the next link, so it has to come before glLinkProgram.
    glBindFragDataLocation(program, 0, "fragmentColor");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Adds its own words because a driver may leave the logs empty, and an empty result means
    // success to the caller.
    if (!linked)
        log += " (did not link)";
    glDeleteProgram(program);
    glDeleteShader(v);
    glDeleteShader(f);
    return log;
}

TEST(PointPrograms, TheDoublePrecisionVariantsCompile) {
    // Its scene also supplies the GL context that LinkErrors needs.
    Programs programs; // loads the sources
    for (const int kind : {0, 6, 7, 8, 9}) {
        // A copy, so the edit below leaves the shared source alone.
        std::string vertex = Setting::GetPointShaderSource(kind, 0);
        // The replacement overwrites 12 characters, exactly the length of "#version 130". The
        // version has to stay the first line, so the define follows it and takes over the old
        // line's ending.
        ASSERT_EQ(vertex.substr(0, 9), "#version ");
        // What the loader makes of the text while double precision is on.
        vertex.replace(0, 12, "#version 400\r\n#define MODELVIEW_DOUBLE_PRECISION 1");
        EXPECT_EQ(LinkErrors(vertex, Setting::GetPointShaderSource(kind, 1)), "") << "kind " << kind;
    }
}

} // namespace
} // namespace pointcloud_test
