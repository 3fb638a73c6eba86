#include "platform/GlContext.h"

#include "support/basic/OffscreenGl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace platform {
namespace {

using namespace testing_support;

constexpr Rgba kRed{255, 0, 0};
constexpr Rgba kBlue{0, 0, 255};

/// A worker draws from the host's buffer object into its own pbuffer, and the host's pixels stay as they are.
void ExpectWorkerSharesWithHost(GlBackend backend) {
    OffscreenGl host(16, 16, backend);
    host.Clear(kBlue);
    const float leftHalf[] = {-1, -1, 0, -1, 0, 1, -1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof leftHalf, leftHalf, GL_STATIC_DRAW);
    glFinish();

    const auto worker = GlContext::CreateShared(8, 8);
    ASSERT_TRUE(worker);
    EXPECT_EQ(CurrentGlContext(), host.Context().Handle());
    std::jthread([&] {
        EXPECT_EQ(CurrentGlContext(), nullptr);
        ASSERT_TRUE(worker->MakeCurrent());
        ASSERT_TRUE(worker->Resize(40, 20));
        GLint stencilBits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        EXPECT_EQ(stencilBits, 8);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glViewport(0, 0, 40, 20);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, nullptr);
        glColor3f(1, 0, 0);
        glDrawArrays(GL_QUADS, 0, 4);
        EXPECT_EQ(ReadFrame(40, 20).Count(kRed), 20 * 20);
        EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
        ReleaseCurrentGlContext();
    }).join();

    const auto stranger = GlContext::CreateOffscreen(4, 4);
    {
        const CurrentGlContextGuard guard;
        ASSERT_TRUE(stranger->MakeCurrent());
        EXPECT_FALSE(glIsBuffer(buffer));
    }
    EXPECT_EQ(CurrentGlContext(), host.Context().Handle());
    EXPECT_EQ(host.Read().Count(kBlue), 16 * 16);
}

TEST(GlContext, WorkerSharesWithHostUnderEgl) {
    ExpectWorkerSharesWithHost(GlBackend::kEgl);
}

// CTest runs this once more inside a virtual X server.
TEST(GlContext, WorkerSharesWithHostUnderGlx) {
    if (!std::getenv("OVBASE_TEST_GLX"))
        GTEST_SKIP() << "set OVBASE_TEST_GLX where there is an X display";
    ExpectWorkerSharesWithHost(GlBackend::kGlx);
}

TEST(GlContext, RefusesWhatCannotBeMade) {
    EXPECT_FALSE(GlContext::CreateShared(8, 8));
    EXPECT_FALSE(GlContext::CreateOffscreen(0, 8));

    OffscreenGl gl(8, 8);
    gl.Clear(kRed);
    EXPECT_FALSE(gl.Context().Resize(1 << 20, 8));
    EXPECT_EQ(gl.Read().Count(kRed), 64);
}

} // namespace
} // namespace platform
