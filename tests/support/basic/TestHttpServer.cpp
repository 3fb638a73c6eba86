/*
 * A background thread waits on a loopback listener, reads each request head, looks its path up in
 * the reply tables and sends the answer. The test's thread fills those tables and reads the
 * request counts through the public methods, and one mutex guards both sides. Replies can be set
 * or replaced while the server runs, and a change applies from the next look-up.
 */
#include "support/basic/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <stdexcept>

namespace testing_support {
namespace {

// Bounds how long an idle server thread takes to notice m_stop, and so how long the destructor
// waits for it.
constexpr int kPollMs = 50;
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

const char* ReasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

void SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, a client that hangs up early would raise SIGPIPE and end the whole
        // test process; with it, send fails and the rest is dropped.
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

} // namespace

TestHttpServer::TestHttpServer() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 16) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback");
    // The port was left 0 for bind, so the system chose one, and getsockname wrote it into
    // address.
    m_port = ntohs(address.sin_port);
    // Started last, because Run uses the listener at once.
    m_thread = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer() {
    // The thread must be joined before the listener is closed, since it polls and accepts on it
    // until then.
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void TestHttpServer::Serve(const std::string& path, Reply reply) {
    std::lock_guard lock(m_mutex);
    m_replies[path] = std::move(reply);
}

void TestHttpServer::ServeOthers(Reply reply) {
    std::lock_guard lock(m_mutex);
    m_others = std::move(reply);
}

void TestHttpServer::AnnounceLength(const std::string& path, std::uint64_t length) {
    std::lock_guard lock(m_mutex);
    m_announced[path] = length;
}

std::string TestHttpServer::Url(const std::string& path) const {
    return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

int TestHttpServer::Requests(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_counts.find(path);
    return found == m_counts.end() ? 0 : found->second;
}

int TestHttpServer::TotalRequests() const {
    std::lock_guard lock(m_mutex);
    return m_total;
}

void TestHttpServer::Run() {
    while (!m_stop) {
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, kPollMs) <= 0)
            continue;
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        Answer(connection);
        ::close(connection);
    }
}

void TestHttpServer::Answer(int connection) {
    std::string request;
    char buffer[4096];
    // The blank line may arrive split over two reads, so the whole text so far is searched.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
        pollfd wait{connection, POLLIN, 0};
        if (::poll(&wait, 1, 5000) <= 0)
            return;
        const ssize_t got = ::recv(connection, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, giving "/a?b=1". The method is not
    // looked at.
    const std::size_t pathStart = request.find(' ');
    const std::size_t pathEnd = request.find(' ', pathStart + 1);
    if (pathStart == std::string::npos || pathEnd == std::string::npos)
        return;
    const std::string path = request.substr(pathStart + 1, pathEnd - pathStart - 1);

    Reply reply{404, "not here", {}, 0};
    std::uint64_t length = 0;
    {
        // The reply is copied under the lock and sent after its release, so a slow client does not
        // block Serve. Counting comes before sending, so a client holding its answer is already
        // counted.
        std::lock_guard lock(m_mutex);
        ++m_counts[path];
        ++m_total;
        if (const auto found = m_replies.find(path); found != m_replies.end())
            reply = found->second;
        else if (m_others)
            reply = *m_others;
        const auto announced = m_announced.find(path);
        length = announced != m_announced.end() ? announced->second : reply.body.size();
    }
    std::string head = fmt::format("HTTP/1.1 {} {}\r\nContent-Length: {}\r\nConnection: close\r\n", reply.status,
                                   ReasonOf(reply.status), length);
    if (!reply.location.empty())
        head += fmt::format("Location: {}\r\n", reply.location);
    head += "\r\n";
    SendAll(connection, head);
    // The length sent still covers the full body: with 10 bytes cut after 4, the client is
    // promised 10 and gets 4.
    const bool cut = reply.cutAfterBytes > 0 && reply.cutAfterBytes < reply.body.size();
    SendAll(connection, cut ? std::string_view(reply.body).substr(0, reply.cutAfterBytes) : reply.body);
}

} // namespace testing_support
