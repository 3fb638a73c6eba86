#include "ovbase/foundation/OrvaneBaseEnv.h"

#include "platform/Text.h"
#include "wql/WquString.h"
#include "wql/WquUnicodeUtil.h"

#include <clocale>
#include <locale>
#include <mutex>
#include <utility>

namespace ovbase {
namespace {

std::string CLocaleName(int category) {
    const char* name = std::setlocale(category, nullptr);
    return name ? name : "";
}

bool NumbersAreClassic() {
    using Punctuation = std::numpunct<char>;
    return CLocaleName(LC_NUMERIC) == "C" &&
           &std::use_facet<Punctuation>(std::locale()) == &std::use_facet<Punctuation>(std::locale::classic());
}

void RestoreCLocale(const std::string& name) {
    if (!name.empty() && name != CLocaleName(LC_ALL))
        std::setlocale(LC_ALL, name.c_str());
}

/// The locales as they were before the first of the live decimal-point guards, which all share one switch.
/// Changing the locale disturbs every thread that reads it, so the switch changes only what it must.
class DecimalPointSwitch {
public:
    /// Never destroyed: guards may still end at unload.
    static DecimalPointSwitch& GetInstance() {
        static auto& instance = *new DecimalPointSwitch;
        return instance;
    }

    void Hold() {
        const std::lock_guard lock(m_mutex);
        if (m_holders++ > 0)
            return;
        m_savedCLocale = CLocaleName(LC_ALL);
        m_savedGlobalLocale = std::locale();
        if (NumbersAreClassic())
            return;
        std::locale::global(std::locale(m_savedGlobalLocale, std::locale::classic(), std::locale::numeric));
        RestoreCLocale(m_savedCLocale); // A named global locale takes the C library's along.
        std::setlocale(LC_NUMERIC, "C");
    }

    void Release() {
        const std::lock_guard lock(m_mutex);
        if (--m_holders > 0)
            return;
        if (std::locale() != m_savedGlobalLocale)
            std::locale::global(m_savedGlobalLocale);
        RestoreCLocale(m_savedCLocale);
    }

private:
    std::mutex m_mutex;
    int m_holders = 0;
    std::string m_savedCLocale;
    std::locale m_savedGlobalLocale;
};

} // namespace

std::wstring OrvaneBaseEnv::ConvertStringAcpIntoUCS2(const std::string& text) {
    return wql::WquUnicodeUtil::ConvertStringAcpIntoUCS2(text);
}

std::wstring OrvaneBaseEnv::ConvertStringUTF8IntoUCS2(const std::string& text) {
    return wql::WquUnicodeUtil::ConvertStringUTF8IntoUCS2(text);
}

std::string OrvaneBaseEnv::ConvertStringUCS2IntoString(const std::wstring& text) {
    return ConvertStringUCS2IntoWquString(text).GetAcpString();
}

std::string OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(const std::wstring& text) {
    return ConvertStringUCS2IntoWquString(text).GetUTF8String();
}

wql::WquString OrvaneBaseEnv::ConvertStringUCS2IntoWquString(const std::wstring& text) {
    return wql::WquString(platform::ToUtf8(text), wql::WquCharSetMode_UTF8);
}

OrvaneBaseEnv::CsvTextLineW::CsvTextLineW(const std::wstring& line) {
    SetTextLine(line);
}

OrvaneBaseEnv::CsvTextLineW::~CsvTextLineW() = default;

bool OrvaneBaseEnv::CsvTextLineW::SetTextLine(const std::wstring& line) {
    // `line` may be one of the present fields.
    std::vector<std::wstring> fields(line.empty() ? 0 : 1);
    bool inQuotes = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == L',' && !inQuotes)
            fields.emplace_back();
        else if (line[i] != L'"')
            fields.back() += line[i];
        else if (inQuotes && line[i + 1] == L'"')
            fields.back() += line[++i];
        else
            inQuotes = !inQuotes;
    }
    m_fields = std::move(fields);
    return true;
}

std::wstring OrvaneBaseEnv::CsvTextLineW::ConvertToCsvFileString(std::wstring field) {
    if (field.find_first_of(L",\"\n\r") == std::wstring::npos)
        return field;
    std::wstring quoted = L"\"";
    for (const wchar_t c : field)
        quoted.append(c == L'"' ? 2 : 1, c);
    return quoted + L'"';
}

OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore::SetDecimalPointToPeriodAndAutoRestore() {
    DecimalPointSwitch::GetInstance().Hold();
}

OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore::SetDecimalPointToPeriodAndAutoRestore(
    const SetDecimalPointToPeriodAndAutoRestore&) {
    DecimalPointSwitch::GetInstance().Hold();
}

OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore::~SetDecimalPointToPeriodAndAutoRestore() {
    DecimalPointSwitch::GetInstance().Release();
}

} // namespace ovbase
