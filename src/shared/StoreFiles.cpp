#include "StoreFiles.h"

#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>

namespace ovbase::store {
namespace {

std::string LimitText() {
    return std::to_string(kMaxRecordBytes >> 20) + " MiB";
}

} // namespace

bool IsElementName(const std::wstring& name) {
    return platform::IsPlainName(name) && name.front() != L'-' &&
           std::ranges::none_of(name, [](wchar_t c) { return c == L'\\' || c == L':' || c == L'@' || c == L'%'; });
}

platform::Reading ReadRecordFile(const platform::SystemPath& path) {
    platform::Reading reading = platform::ReadWholeFile(path, kMaxRecordBytes, platform::Links::Refuse);
    if (reading.error == EFBIG)
        LogError("the record " + path.string() + " is larger than " + LimitText() + ", and is not read");
    return reading;
}

std::optional<std::string> ReadRecord(const platform::SystemPath& path) {
    return std::move(ReadRecordFile(path).bytes);
}

bool WriteRecord(const platform::SystemPath& path, const std::string& text,
                 const platform::SystemPath& temporaryFolder) {
    if (text.size() > kMaxRecordBytes)
        return Fail("a record of " + std::to_string(text.size()) + " bytes is larger than " + LimitText() +
                    ", and is not written");
    return platform::ReplaceFile(path, text, {.temporaryFolder = temporaryFolder});
}

} // namespace ovbase::store
