/*
 * Fetches one http or https URL with libcurl and returns the answer or a classified failure.
 * HttpGet checks the scheme, sets up a handle and runs the transfer on the calling thread until it
 * ends. Meanwhile libcurl calls Append for the body and Progress for cancelling, and both reach
 * the request through one Transfer on HttpGet's stack. The curl result and Transfer's tooLarge
 * flag together decide the outcome.
 */
#include "platform/Http.h"

#include "platform/Redaction.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {
namespace {

constexpr long kMaxRedirects = 10;
constexpr const char* kAllowedSchemes = "http,https";

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Both pointers are borrowed and must stay valid until curl_easy_perform returns.
struct Transfer {
    HttpResponse* response;
    const HttpRequest* request;
    bool tooLarge = false;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Checked before appending, so the body never passes the limit: with a limit of 100 and 90
    // bytes held, a piece of 20 is refused whole, while one of 10 fits. This also covers answers
    // that state no length.
    if (transfer.response->body.size() + bytes > transfer.request->maxBodyBytes) {
        transfer.tooLarge = true;
        return 0; // Ends the transfer with a write error.
    }
    transfer.response->body.append(data, bytes);
    return bytes;
}

// A nonzero result makes libcurl stop with CURLE_ABORTED_BY_CALLBACK, which HttpGet reports as
// Aborted. A null abort flag means that the request cannot be cancelled.
int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& transfer = *static_cast<Transfer*>(user);
    const std::atomic<bool>* abort = transfer.request->abort;
    return abort && abort->load() ? 1 : 0;
}

bool HasAllowedScheme(const std::string& url) {
    auto startsWith = [&url](const char* prefix) {
        const std::string_view text(prefix);
        if (url.size() < text.size())
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != text[i])
                return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

HttpResponse HttpGet(const HttpRequest& request) {
    // Whoever logs this request's URL, or the transfer's words about it, leaves its password out.
    RememberUrlPassword(request.url);
    HttpResponse response;
    if (!HasAllowedScheme(request.url)) {
        response.outcome = HttpResponse::Outcome::BadUrl;
        response.error = "only http and https are fetched";
        return response;
    }
    InitialiseOnce();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        response.error = "no transfer handle";
        return response;
    }
    Transfer transfer{&response, &request};
    std::unique_ptr<curl_slist, ListDeleter> headers(curl_slist_append(nullptr, "Cache-Control: no-cache"));
    headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));

    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, kAllowedSchemes);
    // HasAllowedScheme saw the first URL only, so redirects are held to the same schemes here.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, kAllowedSchemes);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps libcurl from using signals for timeouts, which would disturb a process with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    // libcurl keeps this pointer and makes no copy, so the list must outlive the transfer.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    // A Content-Length past the bound ends the transfer before any of the body comes.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::uint64_t>(request.maxBodyBytes, INT64_MAX)));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Append);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    if (!request.userAgent.empty())
        curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());

    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    switch (code) {
    // Ok means that an answer came, whatever its status: a 404 ends here too, with its body.
    case CURLE_OK: response.outcome = HttpResponse::Outcome::Ok; return response;
    case CURLE_OPERATION_TIMEDOUT: response.outcome = HttpResponse::Outcome::TimedOut; break;
    case CURLE_ABORTED_BY_CALLBACK: response.outcome = HttpResponse::Outcome::Aborted; break;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: response.outcome = HttpResponse::Outcome::BadUrl; break;
    case CURLE_FILESIZE_EXCEEDED: response.outcome = HttpResponse::Outcome::TooLarge; break;
    default:
        // Append's refusal arrives as a general write error, and the flag tells it from other
        // failures.
        response.outcome = transfer.tooLarge ? HttpResponse::Outcome::TooLarge : HttpResponse::Outcome::Failed;
        break;
    }
    // The transfer library would speak of a failed write, which is ours.
    response.error = response.outcome == HttpResponse::Outcome::TooLarge
                         ? "the answer is larger than " + std::to_string(request.maxBodyBytes) + " bytes"
                         : curl_easy_strerror(code);
    // Drops what arrived before the failure, so that a part is not taken for the whole.
    response.body.clear();
    return response;
}

} // namespace platform
