#include "StoreFiles.h"

#include "platform/File.h"
#include "platform/FileHints.h"

#include <algorithm>

namespace ovbase::store {

bool IsElementName(const std::wstring& name) {
    return platform::IsPlainName(name) && name.front() != L'-' &&
           std::ranges::none_of(name, [](wchar_t c) { return c == L'\\' || c == L':' || c == L'@' || c == L'%'; });
}

std::optional<std::string> ReadRecord(const platform::SystemPath& path) {
    return platform::ReadIfReadable(path, std::uint64_t{1} << 31, platform::Links::Refuse);
}

bool WriteRecord(const platform::SystemPath& path, const std::string& text,
                 const platform::SystemPath& temporaryFolder) {
    return platform::ReplaceFile(path, text, {.temporaryFolder = temporaryFolder});
}

} // namespace ovbase::store
