#pragma once

#include <string>
#include <utility>

namespace wql {

/// The local code page is UTF-8 as well, so the mode only records what the caller meant.
enum WquCharSetMode : int { WquCharSetMode_Acp = 0, WquCharSetMode_UTF8 = 1 };

/// Narrow text that knows its character set.
class WquString {
public:
    static constexpr WquCharSetMode s_eCurrentCharSetMode = WquCharSetMode_Acp;

    WquString() = default;
    explicit WquString(std::string text, WquCharSetMode mode = s_eCurrentCharSetMode)
        : m_text(std::move(text)), m_mode(mode) {}

    WquCharSetMode GetCharSetMode() const { return m_mode; }
    std::string GetAcpString() const { return m_text; }
    std::string GetUTF8String() const { return m_text; }
    operator const std::string&() const { return m_text; }

private:
    std::string m_text;
    WquCharSetMode m_mode = s_eCurrentCharSetMode;
};

} // namespace wql
