#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

// Downloads over HTTP and HTTPS. Nothing here logs: a failure is the result.
namespace platform {

struct HttpRequest {
    std::string url;                                 ///< http:// or https:// only, and so for every redirect.
    std::string userAgent;                           ///< Empty: none is sent.
    std::chrono::milliseconds connectTimeout{10000}; ///< To reach the server.
    std::chrono::milliseconds totalTimeout{60000};   ///< For the whole transfer, redirects included.
    std::size_t maxBodyBytes = 16u << 20;            ///< A longer body, or a longer length announced, ends it.
    const std::atomic<bool>* abort = nullptr;        ///< Set from any thread to end the transfer soon.
};

struct HttpResponse {
    enum class Outcome {
        Ok,       ///< The server answered; see `status`.
        BadUrl,   ///< Not http(s), or no host.
        Failed,   ///< No connection, a certificate refused, a cut transfer.
        TimedOut, ///< One of the time-outs ran out.
        TooLarge, ///< The body passed `maxBodyBytes`, or its announced length did.
        Aborted,  ///< The abort flag was raised.
    };
    Outcome outcome = Outcome::Failed;
    long status = 0;   ///< The last response's status, after redirects.
    std::string body;  ///< Complete only for Outcome::Ok.
    std::string error; ///< Why it failed, for the log.

    bool IsSuccess() const { return outcome == Outcome::Ok && status >= 200 && status < 300; }
};

/// A GET that asks every cache on the way to fetch again. Certificates and host names are checked; the proxy comes
/// from the environment, as usual.
HttpResponse HttpGet(const HttpRequest& request);

} // namespace platform
