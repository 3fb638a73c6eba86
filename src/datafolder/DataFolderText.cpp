#include "datafolder/DataFolderText.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <algorithm>

namespace ovbase::datafolder {

std::wstring JoinPath(const std::wstring& folder, std::wstring_view name) {
    return folder.empty() ? std::wstring() : (folder + L'/').append(name);
}

FileName::FileName(const std::wstring& path) {
    const std::size_t separator = path.find_last_of(L"/\\");
    const std::wstring name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    stem = name.substr(0, name.rfind(L'.'));
    extension = name.substr(stem.size());
}

std::wstring NumberedName(const std::wstring& name, int number) {
    return number == 0 ? name : name + L" (" + std::to_wstring(number) + L')';
}

std::vector<std::wstring> SplitLines(std::wstring_view text) {
    std::vector<std::wstring> lines;
    while (!text.empty()) {
        std::wstring_view line = text.substr(0, text.find(L'\n'));
        text.remove_prefix(std::min(line.size() + 1, text.size()));
        if (line.ends_with(L'\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
    }
    return lines;
}

std::wstring FormatPoolText(const wchar_t* section, const wchar_t* identifier,
                            std::initializer_list<std::wstring_view> values) {
    std::wstring text = OrvaneBaseEnv::LoadStringFromOVBasePool(section, identifier);
    std::size_t position = 0;
    for (const std::wstring_view value : values) {
        position = std::min(text.find(L"%s", position), text.find(L"%d", position));
        if (position == std::wstring::npos)
            break;
        text.replace(position, 2, value);
        position += value.size();
    }
    return text;
}

} // namespace ovbase::datafolder
