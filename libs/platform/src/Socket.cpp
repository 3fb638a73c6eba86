/*
 * Wraps UDP and TCP sockets so that waits have a limit and can be ended early from another thread.
 * Names and ports go through `AddressList`, and the addresses it finds are tried in the system's
 * order. TCP streams are non-blocking: each call tries the transfer first and waits in `WaitFor`
 * only when the system has nothing to give or take. That wait also watches the signal which a
 * `WakeScope` has set for the thread, whereas `UdpSocketSet::Wait` is handed its signal directly.
 * A descriptor of -1 stands for a closed socket throughout.
 */
#include "platform/Socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

/// The signal that ends this thread's stream waits early, if any.
thread_local const WakeSignal* t_wake = nullptr;

NetAddress ToNetAddress(const sockaddr* address) {
    NetAddress result;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        result.bytes[10] = result.bytes[11] = 0xFF;
        std::memcpy(&result.bytes[12], &v4->sin_addr, 4);
        result.port = ntohs(v4->sin_port);
    } else if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        std::memcpy(result.bytes.data(), &v6->sin6_addr, 16);
        result.port = ntohs(v6->sin6_port);
    }
    return result;
}

// Owns the result of one lookup; `first` is null when the lookup failed, so a loop over it simply
// does nothing. Copying is deleted because two owners would free the same list.
struct AddressList {
    addrinfo* first = nullptr;
    AddressList(const char* host, const char* service, int flags, int type) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = type;
        hints.ai_flags = flags;
        if (getaddrinfo(host, service, &hints, &first) != 0)
            first = nullptr;
    }
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() {
        if (first)
            freeaddrinfo(first);
    }
};

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, since poll takes a negative time-out as waiting without end.
    return left > 0 ? static_cast<int>(left) : 0;
}

/// Waits until the descriptor is ready for `events`; false on time-out, error or the thread's wake signal.
bool WaitFor(int descriptor, short events, Clock::time_point deadline) {
    // The deadline is a fixed point in time, so a wait resumed after a signal handler gets only
    // the time that is left.
    for (;;) {
        pollfd entries[2] = {{descriptor, events, 0}, {t_wake ? t_wake->Descriptor() : -1, POLLIN, 0}};
        const int result = poll(entries, t_wake ? 2 : 1, MillisecondsLeft(deadline));
        // A raised wake signal wins even when the descriptor is ready too. A hang-up or an error
        // counts as ready, so that the caller's next socket call learns what happened.
        if (result > 0)
            return entries[1].revents == 0 && (entries[0].revents & (events | POLLHUP | POLLERR)) != 0;
        if (result == 0 || errno != EINTR)
            return false;
    }
}

void CloseDescriptor(int& descriptor) {
    if (descriptor >= 0)
        close(descriptor);
    // The system may hand the same number out again, so a second close must not reach it.
    descriptor = -1;
}

} // namespace

std::vector<NetAddress> ResolveHost(const std::string& host) {
    std::vector<NetAddress> addresses;
    // Naming one socket type keeps the system from listing the same address once for each type. A
    // failed lookup gives an empty vector.
    const AddressList list(host.c_str(), nullptr, 0, SOCK_DGRAM);
    for (const addrinfo* entry = list.first; entry; entry = entry->ai_next)
        addresses.push_back(ToNetAddress(entry->ai_addr));
    return addresses;
}

WakeSignal::WakeSignal() : m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    CloseDescriptor(m_descriptor);
}

// The event counter stays readable until `Clear`, so a signal raised before a wait begins still
// ends that wait, and several raises count as one.
void WakeSignal::Raise() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = write(m_descriptor, &one, sizeof one);
}

void WakeSignal::Clear() {
    std::uint64_t count = 0;
    // Reading takes the whole count and sets it to zero; as the descriptor is non-blocking,
    // clearing a signal that was not raised returns at once.
    [[maybe_unused]] const auto read = ::read(m_descriptor, &count, sizeof count);
}

// Scopes may nest: each puts back the signal it found. They must therefore end in reverse order on
// the thread that made them, and the signal must outlive its scope.
WakeScope::WakeScope(const WakeSignal& wake) : m_previous(std::exchange(t_wake, &wake)) {}

WakeScope::~WakeScope() {
    t_wake = m_previous;
}

UdpSocketSet::~UdpSocketSet() {
    Close();
}

UdpSocketSet::OpenResult UdpSocketSet::Open(std::uint16_t port, int receiveBufferBytes) {
    Close();
    const std::string service = std::to_string(port);
    // With no host, AI_PASSIVE yields the wildcard addresses, so the sockets receive on all
    // interfaces.
    const AddressList list(nullptr, service.c_str(), AI_PASSIVE, SOCK_DGRAM);
    if (!list.first)
        return OpenResult::NoAddress;
    for (const addrinfo* entry = list.first; entry; entry = entry->ai_next) {
        int descriptor = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (descriptor < 0)
            continue;
        // Each family gets its own socket, so the IPv6 one must not take IPv4 datagrams as well.
        const int on = 1;
        if (entry->ai_family == AF_INET6)
            setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        // Beyond the system's limit only where that is allowed; otherwise as much as the limit gives.
        if (setsockopt(descriptor, SOL_SOCKET, SO_RCVBUFFORCE, &receiveBufferBytes, sizeof receiveBufferBytes) != 0)
            setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        // One family that cannot be bound does not fail the call: the set is usable with a single
        // socket.
        if (bind(descriptor, entry->ai_addr, entry->ai_addrlen) != 0) {
            CloseDescriptor(descriptor);
            continue;
        }
        m_sockets.push_back(descriptor);
    }
    return m_sockets.empty() ? OpenResult::NotBound : OpenResult::Ok;
}

// Fills `ready` with indices for `Receive`. The signal is not cleared here, so until the caller
// does that, further waits given it return `Woken` at once.
UdpSocketSet::WaitResult UdpSocketSet::Wait(std::chrono::milliseconds timeout, const WakeSignal* wake,
                                            std::vector<std::size_t>& ready) {
    ready.clear();
    std::vector<pollfd> entries;
    entries.reserve(m_sockets.size() + 1);
    for (const int descriptor : m_sockets)
        entries.push_back({descriptor, POLLIN, 0});
    // The signal goes last, so that the entries before it have the same indices as `m_sockets`.
    if (wake)
        entries.push_back({wake->Descriptor(), POLLIN, 0});
    const int result = poll(entries.data(), entries.size(), static_cast<int>(timeout.count()));
    // An interrupted wait is reported as a time-out, possibly before the time has passed.
    if (result < 0)
        return errno == EINTR ? WaitResult::TimedOut : WaitResult::Failed;
    if (result == 0)
        return WaitResult::TimedOut;
    if (wake && entries.back().revents != 0)
        return WaitResult::Woken;
    for (std::size_t i = 0; i < m_sockets.size(); ++i) {
        // Errors count as well as data, so that `Receive` can collect them.
        if (entries[i].revents != 0)
            ready.push_back(i);
    }
    return WaitResult::Ready;
}

// False means a real socket error. When nothing was waiting the result is true with a default
// `datagram`, so callers must look at the datagram too.
bool UdpSocketSet::Receive(std::size_t index, std::span<std::byte> buffer, Datagram& datagram) {
    sockaddr_storage sender{};
    socklen_t senderSize = sizeof sender;
    // MSG_TRUNC makes the call tell the whole length of a datagram that did not fit.
    const ssize_t size = recvfrom(m_sockets.at(index), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*>(&sender), &senderSize);
    if (size < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            datagram = {};
            return true;
        }
        return false;
    }
    datagram.size = static_cast<std::size_t>(size);
    // `size` can exceed what was stored: 2000 bytes sent into a buffer of 1500 give a size of
    // 2000, with only the first 1500 in the buffer.
    datagram.truncated = datagram.size > buffer.size();
    datagram.sender = ToNetAddress(reinterpret_cast<const sockaddr*>(&sender));
    return true;
}

void UdpSocketSet::Close() {
    for (int& descriptor : m_sockets)
        CloseDescriptor(descriptor);
    m_sockets.clear();
}

UdpSender::UdpSender(const std::string& localAddress) {
    // The local address decides the family of the socket. An empty one uses loopback only to
    // choose IPv4; the socket is then not bound, and the system picks the source address.
    const AddressList local(localAddress.empty() ? "127.0.0.1" : localAddress.c_str(), nullptr, 0, SOCK_DGRAM);
    if (!local.first)
        return;
    m_family = local.first->ai_family;
    m_socket = socket(m_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_socket >= 0 && !localAddress.empty() && bind(m_socket, local.first->ai_addr, local.first->ai_addrlen) != 0)
        CloseDescriptor(m_socket);
    const int sendBufferBytes = 4 << 20;
    if (m_socket >= 0)
        setsockopt(m_socket, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
}

UdpSender::~UdpSender() {
    CloseDescriptor(m_socket);
}

bool UdpSender::SendTo(const std::string& host, std::uint16_t port, std::span<const std::byte> payload) {
    const std::string service = std::to_string(port);
    const AddressList list(host.c_str(), service.c_str(), 0, SOCK_DGRAM);
    for (const addrinfo* entry = list.first; entry; entry = entry->ai_next) {
        // A socket can send only to its own family, so a host without such an address gives false.
        // Only the first match is tried.
        if (entry->ai_family != m_family)
            continue;
        const ssize_t sent = sendto(m_socket, payload.data(), payload.size(), 0, entry->ai_addr, entry->ai_addrlen);
        return sent == static_cast<ssize_t>(payload.size());
    }
    return false;
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : m_socket(std::exchange(other.m_socket, -1)) {}

TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
    // Without this check, assigning a connection to itself would close its socket.
    if (this != &other) {
        Close();
        m_socket = std::exchange(other.m_socket, -1);
    }
    return *this;
}

TcpConnection::~TcpConnection() {
    Close();
}

TcpConnection TcpConnection::Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout) {
    const std::string service = std::to_string(port);
    const AddressList list(host.c_str(), service.c_str(), 0, SOCK_STREAM);
    for (const addrinfo* entry = list.first; entry; entry = entry->ai_next) {
        int descriptor =
            socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol);
        if (descriptor < 0)
            continue;
        bool connected = connect(descriptor, entry->ai_addr, entry->ai_addrlen) == 0;
        // The time-out starts anew for each address: with two silent addresses and 2 seconds, the
        // call can take 4, besides the name lookup.
        if (!connected && errno == EINPROGRESS && WaitFor(descriptor, POLLOUT, Clock::now() + timeout)) {
            int error = 0;
            socklen_t size = sizeof error;
            // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
            connected = getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        if (connected)
            return Adopt(descriptor);
        CloseDescriptor(descriptor);
    }
    return {};
}

// Takes ownership of the descriptor; -1 gives a closed connection. Non-blocking mode is needed
// because `Send` and `ReceiveUntil` would otherwise block inside the system call, past their
// deadline.
TcpConnection TcpConnection::Adopt(int descriptor) {
    TcpConnection connection;
    if (descriptor >= 0)
        fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    connection.m_socket = descriptor;
    return connection;
}

// The deadline covers the whole text, not each piece. After a false result, part of the text may
// already have been sent.
bool TcpConnection::Send(std::string_view bytes, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (m_socket >= 0 && !bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which
        // would by default end the process.
        const ssize_t sent = send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFor(m_socket, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return m_socket >= 0;
}

bool TcpConnection::ReceiveUntil(std::string& text, bool (*done)(std::string_view), std::chrono::milliseconds timeout,
                                 std::size_t maxBytes) {
    const auto deadline = Clock::now() + timeout;
    char buffer[4096];
    while (m_socket >= 0) {
        const ssize_t size = recv(m_socket, buffer, sizeof buffer, 0);
        // The peer closing its side also gives true, so the caller must check whether `text` is
        // complete.
        if (size == 0)
            return true;
        if (size > 0) {
            // What `text` held before the call counts too, and a piece that would pass the limit
            // is dropped whole: with 8000 bytes held and a limit of 8192, 500 more fail and `text`
            // keeps its 8000.
            if (text.size() + static_cast<std::size_t>(size) > maxBytes)
                return false;
            text.append(buffer, static_cast<std::size_t>(size));
            if (done(text))
                return true;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (!WaitFor(m_socket, POLLIN, deadline))
                return false;
        } else {
            return false;
        }
    }
    return false;
}

void TcpConnection::Close() {
    CloseDescriptor(m_socket);
}

TcpListener::~TcpListener() {
    Close();
}

bool TcpListener::Listen(const std::string& address, std::uint16_t port) {
    Close();
    const std::string service = std::to_string(port);
    const AddressList list(address.c_str(), service.c_str(), AI_PASSIVE, SOCK_STREAM);
    // Stops at the first address that can be listened on. A failed attempt puts `m_socket` back to
    // -1, which lets the loop go on.
    for (const addrinfo* entry = list.first; entry && m_socket < 0; entry = entry->ai_next) {
        m_socket = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (m_socket < 0)
            continue;
        // A listener that tests start and stop in quick turns may take the port back at once.
        const int on = 1;
        setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(m_socket, entry->ai_addr, entry->ai_addrlen) != 0 || listen(m_socket, 8) != 0)
            CloseDescriptor(m_socket);
    }
    return m_socket >= 0;
}

TcpConnection TcpListener::Accept(std::chrono::milliseconds timeout) {
    if (m_socket < 0 || !WaitFor(m_socket, POLLIN, Clock::now() + timeout))
        return {};
    // If accepting fails, `Adopt` gets -1, so the caller sees a closed connection, just as after a
    // time-out.
    return TcpConnection::Adopt(accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC));
}

void TcpListener::Close() {
    CloseDescriptor(m_socket);
}

} // namespace platform
