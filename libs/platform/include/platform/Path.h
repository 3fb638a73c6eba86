#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

/// A path as the system takes it: UTF-8, with every `\` turned into `/`. Every file function takes one, and any kind
/// of text converts to it. A null text, or one with a NUL inside, becomes the empty path, which names nothing.
class SystemPath {
public:
    SystemPath() = default;
    SystemPath(std::string_view path);
    SystemPath(std::wstring_view path);
    SystemPath(const char* path) : SystemPath(std::string_view(path ? path : "")) {}
    SystemPath(const wchar_t* path) : SystemPath(std::wstring_view(path ? path : L"")) {}
    SystemPath(const std::string& path) : SystemPath(std::string_view(path)) {}
    SystemPath(const std::wstring& path) : SystemPath(std::wstring_view(path)) {}
    SystemPath(const std::filesystem::path& path) : SystemPath(path.native()) {}

    const std::string& string() const { return m_text; }
    const char* c_str() const { return m_text.c_str(); }
    std::wstring wstring() const;
    bool empty() const { return m_text.empty(); }

    /// What stands before the last separator ("/" for a file in the root, empty when there is none), and after it.
    SystemPath Folder() const;
    SystemPath Name() const;

    /// Joins with exactly one separator; `name` is appended even if it looks absolute.
    SystemPath operator/(const SystemPath& name) const;

    bool operator==(const SystemPath&) const = default;

private:
    std::string m_text;
};

/// Whether a name from a file or a peer is one plain path component: not empty, "." or "..", at most 255 bytes, and
/// without separators, colons or control characters.
bool IsPlainName(const SystemPath& name);

/// Whether a relative path from a file or a peer, joined to a folder, stays below it: it is not absolute, has no
/// drive, and no ".." leads out. This looks at the text only.
bool StaysInsideFolder(const SystemPath& relativePath);

/// Absolute, with "." and ".." folded away and no separator at the end. `base` defaults to the working folder.
SystemPath AbsolutePath(const SystemPath& path, const SystemPath& base = {});

SystemPath WorkingFolder();

} // namespace platform
