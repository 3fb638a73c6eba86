#pragma once

#include "ovbase/foundation/Export.h"

#include "wql/WquString.h"

#include <string>

// Texts on their way to and from the XML library, whose characters are UTF-16 units. They need no running library and
// ignore the locale. A null text is empty, and what is no character becomes U+FFFD.
namespace ovbase {

class OVBASE_API OvxDovXercesXMLString {
public:
    explicit OvxDovXercesXMLString(const char* text);
    explicit OvxDovXercesXMLString(const wchar_t* text);
    virtual ~OvxDovXercesXMLString() = default;

    operator const char16_t*() const { return m_text.c_str(); }

private:
    std::u16string m_text;
};

class OVBASE_API OvxDovXercesCString {
public:
    explicit OvxDovXercesCString(const wchar_t* text);
    explicit OvxDovXercesCString(const char16_t* text);
    virtual ~OvxDovXercesCString() = default;

    operator std::string() const { return m_text; }

private:
    std::string m_text;
};

class OVBASE_API OvxDovXercesRaxString {
public:
    OvxDovXercesRaxString(const wchar_t* text, wql::WquCharSetMode mode);
    OvxDovXercesRaxString(const char16_t* text, wql::WquCharSetMode mode);
    virtual ~OvxDovXercesRaxString() = default;

    std::string GetAcpString() const { return m_text.GetAcpString(); }
    std::string GetUTF8String() const { return m_text.GetUTF8String(); }
    operator const std::string&() const { return m_text; }

private:
    static std::string TranscodeUTF16ToUTF8(const char16_t* text);

    wql::WquString m_text;
};

} // namespace ovbase
