#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// Collects the messages that any thread logs while it lives. One at a time.
class LogCapture {
public:
    LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture();

    std::vector<std::string> Messages() const;

    /// Whether some message has `text` in it.
    bool Contains(std::string_view text) const;
};

} // namespace testing_support
