/*
 * Both conversions make the same platform::ToWide call, so they give equal results for equal text.
 */
#include "wql/WquUnicodeUtil.h"

#include "platform/Text.h"

namespace wql {

std::wstring WquUnicodeUtil::ConvertStringAcpIntoUCS2(const std::string& text) {
    return platform::ToWide(text);
}

std::wstring WquUnicodeUtil::ConvertStringUTF8IntoUCS2(const std::string& text) {
    return platform::ToWide(text);
}

} // namespace wql
