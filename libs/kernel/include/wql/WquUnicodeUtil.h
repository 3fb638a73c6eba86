#pragma once

#include <string>

namespace wql {

/// The local code page is UTF-8 whatever the locale. Invalid bytes become U+FFFD.
class WquUnicodeUtil {
public:
    static std::wstring ConvertStringAcpIntoUCS2(const std::string& text);
    static std::wstring ConvertStringUTF8IntoUCS2(const std::string& text);
};

} // namespace wql
