#include "platform/Redaction.h"

#include "platform/Text.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace platform {
namespace {

constexpr std::string_view kHidden = "***";

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

/// The secrets, longest first, so that one that holds another is replaced whole.
struct LongerFirst {
    bool operator()(const std::string& a, const std::string& b) const {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    }
};

struct Secrets {
    std::shared_mutex mutex;
    std::set<std::string, LongerFirst> texts;
};

// Never destroyed: entries logged at unload are still redacted.
Secrets& Known() {
    static auto& secrets = *new Secrets;
    return secrets;
}

/// How many characters of `text` from `at` spell `secret`, each byte as itself or percent-encoded ("%27", "%2f"),
/// letters in either case; 0 when they do not.
std::size_t MatchAt(std::string_view text, std::size_t at, std::string_view secret) {
    std::size_t position = at;
    for (const char wanted : secret) {
        if (position < text.size() && Lower(text[position]) == Lower(wanted)) {
            ++position;
        } else if (position + 2 < text.size() && text[position] == '%' && HexDigitValue(text[position + 1]) >= 0 &&
                   HexDigitValue(text[position + 2]) >= 0 &&
                   Lower(static_cast<char>(HexDigitValue(text[position + 1]) * 16 +
                                           HexDigitValue(text[position + 2]))) == Lower(wanted)) {
            position += 3;
        } else {
            return 0;
        }
    }
    return position - at;
}

std::string WithoutSecret(std::string_view text, std::string_view secret) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = MatchAt(text, at, secret); length > 0) {
            result += kHidden;
            at += length;
        } else {
            result += text[at++];
        }
    }
    return result;
}

bool IsHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' || c == '_' || c == '~';
}

/// Whether a host ("name", "[v6 address]", either with ":port") starts at `at` and ends where a URL's authority
/// ends: at the end of the text, at the path, or at what quotes or follows a URL in a message. A name of digits
/// alone is a revision ("url@5"), not a host.
bool HostStartsAt(std::string_view text, std::size_t at) {
    std::size_t end = at;
    if (end < text.size() && text[end] == '[') {
        end = text.find(']', end);
        if (end == std::string_view::npos)
            return false;
        ++end;
    } else {
        bool digitsAlone = true;
        for (; end < text.size() && IsHostCharacter(text[end]); ++end)
            digitsAlone = digitsAlone && std::isdigit(static_cast<unsigned char>(text[end])) != 0;
        if (digitsAlone)
            return false;
    }
    if (end < text.size() && text[end] == ':') {
        const std::size_t digits = end + 1;
        for (++end; end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])); ++end) {
        }
        if (end == digits)
            return false;
    }
    return end == text.size() || std::string_view("/'\" \t\r\n;,)>]").find(text[end]) != std::string_view::npos;
}

/// Where a URL's password that starts at `from` ends: at the last "@" before `end` that a host follows, so that the
/// password may hold "@" itself. `npos` when there is none.
std::size_t PasswordEnd(std::string_view text, std::size_t from, std::size_t end) {
    std::size_t at = std::string_view::npos;
    for (std::size_t found = text.find('@', from); found < end; found = text.find('@', found + 1)) {
        if (HostStartsAt(text, found + 1))
            at = found;
    }
    return at;
}

/// Where the next URL of a message starts looking from `from`: the "://" after its scheme, which starts the text or
/// follows a blank, a quote or a bracket, as a message sets a URL apart. A "://" that a password holds follows a
/// character of the password (":a://b"), so it starts no URL. `npos` when there is none.
std::size_t NextUrl(std::string_view text, std::size_t from) {
    for (std::size_t at = text.find("://", from); at != std::string_view::npos; at = text.find("://", at + 3)) {
        std::size_t scheme = at;
        while (scheme > 0 && (std::isalnum(static_cast<unsigned char>(text[scheme - 1])) != 0 ||
                              std::string_view("+-.").find(text[scheme - 1]) != std::string_view::npos))
            --scheme;
        if (scheme < at &&
            (scheme == 0 || std::string_view(" \t\r\n'\"<([{=,;").find(text[scheme - 1]) != std::string_view::npos))
            return at;
    }
    return std::string_view::npos;
}

} // namespace

void RememberSecret(std::string_view secret) {
    if (secret.empty())
        return;
    Secrets& known = Known();
    const std::unique_lock lock(known.mutex);
    // None is ever forgotten: a password that holds what reads as the start of another URL (" b://", "=y://") cannot
    // be told by its URL's form, so one left out of this set would be logged whole. Each is looked for in every logged
    // text, and a host hands the library a few URLs.
    for (std::string form : {std::string(secret), PercentDecoded(secret)}) {
        if (!form.empty())
            known.texts.insert(std::move(form));
    }
}

void RememberUrlPassword(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return;
    const std::size_t colon = url.find(':', scheme + 3);
    if (colon == std::string_view::npos)
        return;
    if (const std::size_t at = PasswordEnd(url, colon + 1, url.size()); at != std::string_view::npos)
        RememberSecret(url.substr(colon + 1, at - colon - 1));
}

std::string Redacted(std::string_view text) {
    std::string result(text);
    {
        Secrets& known = Known();
        const std::shared_lock lock(known.mutex);
        for (const std::string& secret : known.texts) {
            if (result.size() >= secret.size())
                result = WithoutSecret(result, secret);
        }
    }
    return WithoutUrlPasswords(std::move(result));
}

std::string WithoutUrlPasswords(std::string text) {
    // A password may hold any character, so the URL's authority cannot be cut at "/", "?", "#" or a blank: the
    // password ends at the last "@" that a host follows, before the next URL of the text.
    for (std::size_t scheme = NextUrl(text, 0); scheme != std::string::npos; scheme = NextUrl(text, scheme + 3)) {
        const std::size_t start = scheme + 3;
        const std::size_t next = std::min(NextUrl(text, start), text.size());
        const std::size_t colon = text.find(':', start);
        if (colon >= next)
            continue;
        const std::size_t at = PasswordEnd(text, colon + 1, next);
        if (at == std::string::npos)
            continue;
        text.replace(colon + 1, at - colon - 1, kHidden);
        scheme = colon + 1;
    }
    return text;
}

UrlLogin SplitUrlLogin(std::string_view url) {
    UrlLogin login{.url = std::string(url), .user = {}, .password = std::nullopt};
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return login;
    const std::size_t start = scheme + 3;
    const std::size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
    const std::string_view authority = url.substr(start, authorityEnd - start);
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        at += start;
    } else {
        // "host", "host:port" or "[v6 address]:port": no user information. Anything else after a ":" is a password
        // that holds what ends a host's part.
        const std::size_t portColon = authority.rfind(':');
        const bool isPort = portColon == std::string_view::npos || authority.ends_with(']') ||
                            (portColon + 1 < authority.size() &&
                             authority.find_first_not_of("0123456789", portColon + 1) == std::string_view::npos);
        const std::size_t colon = url.find(':', start);
        if (isPort || colon == std::string_view::npos)
            return login;
        at = PasswordEnd(url, colon + 1, url.size());
        if (at == std::string_view::npos)
            return login;
    }
    const std::string_view information = url.substr(start, at - start);
    const std::size_t colon = information.find(':');
    login.user = PercentDecoded(information.substr(0, colon));
    if (colon != std::string_view::npos)
        login.password = PercentDecoded(information.substr(colon + 1));
    login.url = std::string(url.substr(0, start)) + std::string(url.substr(at + 1));
    return login;
}

} // namespace platform
