/*
 * Splits a path at its last slash or backslash and keeps its character set mode in both parts.
 */
#include "wql/WquFilePath.h"

namespace wql {
namespace {

constexpr const char* kSeparators = "\\/";

} // namespace

WquString WquFilePath::GetFolder() const {
    const std::string& path = m_path;
    const std::size_t separator = path.find_last_of(kSeparators);
    // The separator goes to neither part, and without one the folder is empty and the file name is
    // the whole path.
    return WquString(path.substr(0, separator == std::string::npos ? 0 : separator), m_path.GetCharSetMode());
}

WquString WquFilePath::GetFileName() const {
    const std::string& path = m_path;
    const std::size_t separator = path.find_last_of(kSeparators);
    return WquString(path.substr(separator == std::string::npos ? 0 : separator + 1), m_path.GetCharSetMode());
}

} // namespace wql
