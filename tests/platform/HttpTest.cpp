#include "platform/Http.h"
#include "support/basic/TestHttpServer.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

using testing_support::TestHttpServer;
using Outcome = HttpResponse::Outcome;

HttpRequest To(const std::string& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

TEST(Http, AnswersFollowRedirectsAndKeepTheirStatus) {
    TestHttpServer server;
    server.Serve("/a?x=1", {200, "alpha", {}, 0});
    server.Serve("/moved", {302, "", server.Url("/a?x=1"), 0});
    server.Serve("/to-file", {302, "", "file:///etc/passwd", 0});
    struct Case {
        std::string path;
        Outcome outcome;
        long status;
        std::string body;
    } cases[] = {
        {"/a?x=1", Outcome::Ok, 200, "alpha"},
        {"/moved", Outcome::Ok, 200, "alpha"},
        {"/missing", Outcome::Ok, 404, "not here"},
        {"/to-file", Outcome::BadUrl, 302, ""},
    };
    for (const Case& c : cases) {
        const HttpResponse response = HttpGet(To(server.Url(c.path)));
        EXPECT_EQ(response.outcome, c.outcome) << c.path << ": " << response.error;
        EXPECT_EQ(response.status, c.status) << c.path;
        EXPECT_EQ(response.body, c.body) << c.path;
        EXPECT_EQ(response.IsSuccess(), c.status == 200 && c.outcome == Outcome::Ok) << c.path;
    }
}

TEST(Http, RefusesOtherSchemesAndUnboundedOrCutBodies) {
    EXPECT_EQ(HttpGet(To("file:///etc/hostname")).outcome, Outcome::BadUrl);
    EXPECT_EQ(HttpGet(To("ftp://127.0.0.1/x")).outcome, Outcome::BadUrl);

    TestHttpServer server;
    server.Serve("/big", {200, std::string(5000, 'b'), {}, 0});
    server.Serve("/cut", {200, std::string(5000, 'c'), {}, 100});
    HttpRequest bounded = To(server.Url("/big"));
    bounded.maxBodyBytes = 4096;
    const HttpResponse big = HttpGet(bounded);
    EXPECT_EQ(big.outcome, Outcome::TooLarge);
    EXPECT_TRUE(big.body.empty());
    EXPECT_EQ(big.error, "the answer is larger than 4096 bytes");
    // A length announced past the bound is refused before any of the body comes.
    server.Serve("/huge", {200, "tiny", {}, 0});
    server.AnnounceLength("/huge", std::uint64_t{1} << 40);
    HttpRequest huge = To(server.Url("/huge"));
    huge.maxBodyBytes = 4096;
    const HttpResponse announced = HttpGet(huge);
    EXPECT_EQ(announced.outcome, Outcome::TooLarge) << announced.error;
    EXPECT_EQ(announced.error, "the answer is larger than 4096 bytes");
    const HttpResponse cut = HttpGet(To(server.Url("/cut")));
    EXPECT_EQ(cut.outcome, Outcome::Failed);
    EXPECT_FALSE(cut.IsSuccess());
}

TEST(Http, AnAbortOrAnUnreachableServerEndsTheTransfer) {
    TestHttpServer server;
    server.Serve("/a", {200, "alpha", {}, 0});
    const std::atomic<bool> abort{true};
    HttpRequest aborted = To(server.Url("/a"));
    aborted.abort = &abort;
    EXPECT_EQ(HttpGet(aborted).outcome, Outcome::Aborted);

    // Nobody listens on the port of a server that has gone.
    std::string gone;
    {
        TestHttpServer closed;
        gone = closed.Url("/a");
    }
    EXPECT_EQ(HttpGet(To(gone)).outcome, Outcome::Failed);
}

} // namespace
} // namespace platform
