#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Datagram and stream sockets over IPv4 and IPv6. Nothing here logs: a failure is the result.
namespace platform {

/// An address of either family, compared as IPv6 so that an IPv4 peer seen on an IPv6 socket equals itself.
struct NetAddress {
    std::array<std::uint8_t, 16> bytes{}; ///< IPv4 as ::ffff:a.b.c.d.
    std::uint16_t port = 0;

    bool SameHost(const NetAddress& other) const { return bytes == other.bytes; }
};

/// The addresses a host name or numeric address stands for, of both families. Empty when it cannot be resolved.
std::vector<NetAddress> ResolveHost(const std::string& host);

/// Wakes a thread that waits in UdpSocketSet::Wait or, within a WakeScope, on a TcpConnection, from any thread. It
/// stays raised until it is cleared, so a wait that begins after the raise ends at once too.
class WakeSignal {
public:
    WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;
    ~WakeSignal();

    void Raise();
    void Clear();
    int Descriptor() const { return m_descriptor; }

private:
    int m_descriptor = -1;
};

/// While it lives, every stream wait of the thread that made it (connect, send, receive, accept) also ends, as a
/// failure, when the signal is raised.
class WakeScope {
public:
    explicit WakeScope(const WakeSignal& wake);
    WakeScope(const WakeScope&) = delete;
    WakeScope& operator=(const WakeScope&) = delete;
    ~WakeScope();

private:
    const WakeSignal* m_previous;
};

/// One datagram socket for each local wildcard address (IPv4 and IPv6) that a port can be bound on.
class UdpSocketSet {
public:
    enum class OpenResult { Ok, NoAddress, NotBound };

    UdpSocketSet() = default;
    UdpSocketSet(const UdpSocketSet&) = delete;
    UdpSocketSet& operator=(const UdpSocketSet&) = delete;
    ~UdpSocketSet();

    /// Binds without sharing the port, so a port in use fails. `receiveBufferBytes` is asked of the system.
    OpenResult Open(std::uint16_t port, int receiveBufferBytes);
    /// Only for OpenResult::Ok.
    std::size_t Count() const { return m_sockets.size(); }

    enum class WaitResult { Ready, TimedOut, Woken, Failed };
    /// `ready` gets the indices of the sockets that have a datagram.
    WaitResult Wait(std::chrono::milliseconds timeout, const WakeSignal* wake, std::vector<std::size_t>& ready);

    struct Datagram {
        std::size_t size = 0; ///< Its real length, even when the buffer took less.
        bool truncated = false;
        NetAddress sender;
    };
    /// One datagram from socket `index`; false after a receive error.
    bool Receive(std::size_t index, std::span<std::byte> buffer, Datagram& datagram);

    void Close();

private:
    std::vector<int> m_sockets;
};

/// Sends datagrams, from a chosen local address when one is given.
class UdpSender {
public:
    explicit UdpSender(const std::string& localAddress = {});
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;
    ~UdpSender();

    explicit operator bool() const { return m_socket >= 0; }
    bool SendTo(const std::string& host, std::uint16_t port, std::span<const std::byte> payload);

private:
    int m_socket = -1;
    int m_family = 0;
};

/// A stream connection with bounded waits.
class TcpConnection {
public:
    TcpConnection() = default;
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    TcpConnection(TcpConnection&& other) noexcept;
    TcpConnection& operator=(TcpConnection&& other) noexcept;
    ~TcpConnection();

    /// Tries the host's addresses in turn; each gets `timeout` to connect.
    static TcpConnection Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    /// For a listener.
    static TcpConnection Adopt(int descriptor);

    explicit operator bool() const { return m_socket >= 0; }

    /// All of it, or false.
    bool Send(std::string_view bytes, std::chrono::milliseconds timeout);
    /// Appends what arrives until `done(text)` holds or the peer closes, within `timeout` overall and `maxBytes`.
    /// False on an error, the time-out or too many bytes.
    bool ReceiveUntil(std::string& text, bool (*done)(std::string_view), std::chrono::milliseconds timeout,
                      std::size_t maxBytes);
    void Close();

private:
    int m_socket = -1;
};

/// Accepts stream connections on one local address.
class TcpListener {
public:
    TcpListener() = default;
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    bool Listen(const std::string& address, std::uint16_t port);
    /// An empty connection on time-out.
    TcpConnection Accept(std::chrono::milliseconds timeout);
    void Close();

private:
    int m_socket = -1;
};

} // namespace platform
