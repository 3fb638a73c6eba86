#include "bench/Ratio.h"
#include "bench/Room.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "support/TestCloud.h"
#include "support/TestView.h"

#include <GL/glew.h>

#include <cstdint>
#include <vector>

// Drawing points through the programs, against OpenGL drawing the same number of points as plainly as it can.
namespace {

using namespace ovbase;
using testing_support::Frame;
using testing_support::TestView;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

/// Where the camera stands: inside the room by a corner, or above it, looking down at it whole.
enum class Stand { Inside, Above };

/// The room, drawn on the calling thread.
struct RoomView {
    explicit RoomView(std::uint64_t points, Stand stand = Stand::Inside) : view(kWidth, kHeight), room(points) {
        view->SetEnabledAsyncDraw(false);
        view->SetDrawWay(DrawWay::Fine);
        view->SetEnabledAdaptivePointSize(0, true);
        testing_support::TestCamera& camera = view.Camera();
        bench::LookFromCorner(camera);
        if (stand == Stand::Above) {
            camera.eye = {-6000, -9000, 18000};
            camera.target = {10000, 6000, 0};
            camera.halfHeight = 7000;
        }
    }

    /// Draws one whole picture again.
    Frame Redraw() {
        view->InvalidateGLDepthAndColorBuffer(0);
        Frame frame = view.DrawSettled();
        glFinish();
        return frame;
    }

    TestView view;
    bench::RegisteredRoom room;
};

const char* kTrivialVertex = R"(#version 130
in uvec2 posColor;
uniform mat4 matMVP;
out vec4 vertexColor;
void main() {
    vec3 grid = vec3(float(posColor.x >> 16u), float(posColor.x & 0xFFFFu), float(posColor.y >> 16u));
    gl_Position = matMVP * vec4(grid * 0.3, 1.0);
    vertexColor = vec4(float(posColor.y & 31u) / 31.0, 0.5, 0.5, 1.0);
}
)";

const char* kTrivialFragment = R"(#version 130
in vec4 vertexColor;
out vec4 fragmentColor;
void main() { fragmentColor = vertexColor; }
)";

GLuint Compile(GLenum type, const char* text) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

/// Seconds of one glDrawArrays of `points` packed points with a trivial program, and whether it drew.
double BareDrawSeconds(std::uint64_t points, bool& drew) {
    std::vector<std::uint32_t> packed(2 * points);
    for (std::uint64_t i = 0; i < points; ++i) {
        packed[2 * i] = static_cast<std::uint32_t>((i * 2654435761u) % 60000) << 16 | ((i * 40503u) % 40000);
        packed[2 * i + 1] = static_cast<std::uint32_t>((i * 97u) % 15000) << 16 | (i % 65536);
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, Compile(GL_VERTEX_SHADER, kTrivialVertex));
    glAttachShader(program, Compile(GL_FRAGMENT_SHADER, kTrivialFragment));
    glBindFragDataLocation(program, 0, "fragmentColor");
    glLinkProgram(program);
    glUseProgram(program);
    const float scale[16] = {2.0f / 18000, 0, 0, 0, 0, 2.0f / 12000, 0, 0, 0, 0, 1e-5f, 0, -1, -1, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program, "matMVP"), 1, GL_FALSE, scale);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * 4), packed.data(), GL_STATIC_DRAW);
    const auto location = static_cast<GLuint>(glGetAttribLocation(program, "posColor"));
    glEnableVertexAttribArray(location);
    glVertexAttribIPointer(location, 2, GL_UNSIGNED_INT, 0, nullptr);
    glEnable(GL_DEPTH_TEST);
    const auto draw = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(points));
        glFinish();
    };
    draw(); // the first draw compiles the program's variant
    const double seconds = bench::Seconds(draw, 3);
    drew = testing_support::ReadFrame(kWidth, kHeight).CountOtherThan({}) > 0;
    glDisableVertexAttribArray(location);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glUseProgram(0);
    glDeleteProgram(program);
    return seconds;
}

/// Time per point drawn through the programs, against the bare draw call.
void Throughput(benchmark::State& state) {
    RoomView room(5'000'000);
    room.view.DrawSettled(); // loads the buffers
    Frame frame;
    const double seconds = bench::Seconds([&] { frame = room.Redraw(); }, 3);
    const std::uint64_t drawn = room.view->GetViewStatus(0).GetNumDrawnPointByBuffer();
    if (drawn == 0 || frame.CountOtherThan({}) < kWidth * kHeight / 2)
        return state.SkipWithError("the room was not drawn through the programs");
    bool drew = false;
    const double bare = BareDrawSeconds(drawn, drew);
    if (!drew)
        return state.SkipWithError("the yardstick drew nothing");
    state.counters["points"] = static_cast<double>(drawn);
    bench::ReportRatio(state, seconds / static_cast<double>(drawn), bare / static_cast<double>(drawn), 2);
}

/// A finished picture of ten times the points costs about the same: the pixels decide what is drawn. Seen from
/// above, as a surveyor first looks at a scan; from inside, surfaces at grazing angles near the camera draw more.
void Detail(benchmark::State& state, Stand stand) {
    const auto finished = [&](std::uint64_t points, std::uint64_t& drawn) {
        RoomView room(points, stand);
        room.view.DrawSettled();
        Frame frame;
        const double seconds = bench::Seconds([&] { frame = room.Redraw(); }, 3);
        drawn = room.view->GetViewStatus(0).GetNumDrawnPoint();
        if (frame.CountOtherThan({}) < kWidth * kHeight / 5)
            state.SkipWithError("the room was not drawn");
        return seconds;
    };
    std::uint64_t few = 0;
    std::uint64_t many = 0;
    const double small = finished(5'000'000, few);
    const double large = finished(50'000'000, many);
    state.counters["points_drawn_5M"] = static_cast<double>(few);
    state.counters["points_drawn_50M"] = static_cast<double>(many);
    bench::ReportRatio(state, large, small, 2);
}

const bool kThroughput = bench::Register("Points/Throughput", Throughput);
const bool kDetail = bench::Register("Points/Detail", [](benchmark::State& state) { Detail(state, Stand::Above); });
const bool kDetailInside =
    bench::Register("Points/DetailInside", [](benchmark::State& state) { Detail(state, Stand::Inside); });

} // namespace
