#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

/// Keeps the passwords that the library was given out of every text that it logs or hands back.
///
/// A password that the library knows, because a host handed it a URL that holds one, is replaced wherever it stands,
/// raw or with any of its characters percent-encoded, and whatever the case of its letters (a client may print a
/// URL canonicalised). For URLs that come from elsewhere (a server's redirect, a peer's message) the password is
/// guessed from the URL's form instead. Any thread may call these.
///
/// However short a password is, it is replaced wherever it stands: one of a single letter masks that letter in every
/// text, which spoils the log's reading but shows nothing of the password. Every password given is kept for as long
/// as the process runs.

/// Remembers the password of `url` ("scheme://user:password@host..."), both as written and percent-decoded. The
/// password runs from the first ":" after the scheme up to the last "@" that a host follows, whatever it holds. A URL
/// without one changes nothing.
void RememberUrlPassword(std::string_view url);

/// Remembers a secret that is no part of a URL, as written and percent-decoded. An empty one is ignored.
void RememberSecret(std::string_view secret);

/// The text with every remembered secret, and the password of every URL in it, replaced by "***".
std::string Redacted(std::string_view text);

/// The text with the password of every URL in it replaced by "***", guessed from the URL's form alone: it runs from
/// the first ":" after the scheme up to the last "@" before the host, whatever it holds ("@", "/", "?", "#", quotes,
/// blanks, "%XX"). A URL starts the text or follows a blank, a quote, a bracket, "=", "," or ";".
std::string WithoutUrlPasswords(std::string text);

/// A URL's user information, taken out of it so that the URL can be shown and handed on without it.
struct UrlLogin {
    std::string url;                     ///< The URL without its user information.
    std::string user;                    ///< Percent-decoded; empty when the URL names none.
    std::optional<std::string> password; ///< Percent-decoded; none when the URL holds none.
};

/// The user information of a URL ("scheme://user:password@host..."): up to the last "@" before the end of the host's
/// part (the first "/", "?" or "#"). Where that part holds no "@" and reads as no "host:port" (a password holding a
/// raw "/", "?" or "#"), the password runs as RememberUrlPassword reads it. A URL without any is handed back whole.
UrlLogin SplitUrlLogin(std::string_view url);

} // namespace platform
