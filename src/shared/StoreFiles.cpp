/*
 * Reads and writes whole records under one size limit, kMaxRecordBytes, addressed by path or by
 * name inside an open folder. Reads hand the limit to the platform call and log an EFBIG result;
 * writes check the size before any file is replaced.
 */
#include "StoreFiles.h"

#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"

#include <algorithm>
#include <cerrno>

namespace ovbase::store {
namespace {

// The shift drops any remainder, so a limit of 1.5 MiB would print as "1 MiB".
std::string LimitText() {
    return std::to_string(kMaxRecordBytes >> 20) + " MiB";
}

// Passes the reading on unchanged; other errors go unlogged, left to the caller.
platform::Reading LoggedIfTooLarge(platform::Reading reading, const platform::SystemPath& path) {
    if (reading.error == EFBIG)
        LogError("the record " + path.string() + " is larger than " + LimitText() + ", and is not read");
    return reading;
}

// The limit is inclusive: exactly kMaxRecordBytes passes, one byte more fails.
bool IsWritable(const std::string& text) {
    if (text.size() <= kMaxRecordBytes)
        return true;
    return Fail("a record of " + std::to_string(text.size()) + " bytes is larger than " + LimitText() +
                ", and is not written");
}

} // namespace

bool IsElementName(const std::wstring& name) {
    // front() needs a non-empty name, so IsPlainName must run first. A hyphen is refused only in
    // front: "-a" fails here, "a-b" does not.
    return platform::IsPlainName(name) && name.front() != L'-' &&
           std::ranges::none_of(name, [](wchar_t c) { return c == L'\\' || c == L':' || c == L'@' || c == L'%'; });
}

platform::Reading ReadRecordFile(const platform::SystemPath& path) {
    return LoggedIfTooLarge(platform::ReadWholeFile(path, kMaxRecordBytes, platform::Links::Refuse), path);
}

platform::Reading ReadRecordIn(const platform::FolderHandle& folder, const std::wstring& name) {
    return LoggedIfTooLarge(platform::ReadFileIn(folder, name, kMaxRecordBytes), folder.Path() / name);
}

std::optional<std::string> ReadRecord(const platform::SystemPath& path) {
    // Drops the error code; callers that need the cause use ReadRecordFile.
    return std::move(ReadRecordFile(path).bytes);
}

bool WriteRecord(const platform::SystemPath& path, const std::string& text,
                 const platform::SystemPath& temporaryFolder) {
    return IsWritable(text) && platform::ReplaceFile(path, text, {.temporaryFolder = temporaryFolder});
}

bool WriteRecordIn(const platform::FolderHandle& folder, const std::wstring& name, const std::string& text,
                   const platform::FolderHandle& temporaryFolder) {
    // Oversized text short-circuits here, leaving the existing record untouched.
    return IsWritable(text) && platform::ReplaceFileIn(folder, name, text, temporaryFolder);
}

} // namespace ovbase::store
