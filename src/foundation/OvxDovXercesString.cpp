#include "ovbase/foundation/OvxDovXercesString.h"

#include "platform/Text.h"

namespace ovbase {

OvxDovXercesXMLString::OvxDovXercesXMLString(const char* text) : m_text(platform::ToUtf16(text ? text : "")) {}

OvxDovXercesXMLString::OvxDovXercesXMLString(const wchar_t* text) : m_text(platform::ToUtf16(text ? text : L"")) {}

OvxDovXercesCString::OvxDovXercesCString(const wchar_t* text) : m_text(platform::ToUtf8(text ? text : L"")) {}

OvxDovXercesCString::OvxDovXercesCString(const char16_t* text) : m_text(platform::ToUtf8(text ? text : u"")) {}

OvxDovXercesRaxString::OvxDovXercesRaxString(const wchar_t* text, wql::WquCharSetMode mode)
    : m_text(OvxDovXercesCString(text), mode) {}

OvxDovXercesRaxString::OvxDovXercesRaxString(const char16_t* text, wql::WquCharSetMode mode)
    : m_text(TranscodeUTF16ToUTF8(text), mode) {}

std::string OvxDovXercesRaxString::TranscodeUTF16ToUTF8(const char16_t* text) {
    return OvxDovXercesCString(text);
}

} // namespace ovbase
