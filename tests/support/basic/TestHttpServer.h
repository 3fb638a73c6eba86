#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// A small HTTP/1.1 server on a free loopback port, for the clients under test. One connection at a time, each
// closed after its answer.
namespace testing_support {

class TestHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string location;          ///< Sent as Location when set.
        std::size_t cutAfterBytes = 0; ///< When above 0, the connection closes after that much of the body.
    };

    TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    ~TestHttpServer();

    /// Answers GET `path` (query included) with `reply`; anything else gets a 404.
    void Serve(const std::string& path, Reply reply);
    /// Answers every other path with `reply` instead of a 404.
    void ServeOthers(Reply reply);
    /// Sends `length` as the Content-Length of the answer for `path`, whatever its body is.
    void AnnounceLength(const std::string& path, std::uint64_t length);
    /// "http://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path) const;
    /// How many requests for `path` arrived, whatever their answer.
    int Requests(const std::string& path) const;
    int TotalRequests() const;

private:
    void Run();
    void Answer(int connection);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::map<std::string, Reply> m_replies;
    std::optional<Reply> m_others;
    std::map<std::string, std::uint64_t> m_announced;
    std::map<std::string, int> m_counts;
    int m_total = 0;
    std::thread m_thread;
};

} // namespace testing_support
