/*
 * Holds paths as text with forward slashes, and joins, splits and checks them by their text alone,
 * asking the system only for the working folder.
 */
#include "platform/Path.h"

#include "platform/Text.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::size_t kMaxNameBytes = 255;

bool HasColonOrControl(std::string_view text) {
    return std::ranges::any_of(text, [](unsigned char c) { return c < 0x20 || c == 0x7F || c == ':'; });
}

} // namespace

SystemPath::SystemPath(std::string_view path) {
    // System calls would end the path at the zero byte, so such a path becomes empty instead of
    // naming another file.
    if (path.find('\0') != std::string_view::npos)
        return;
    m_text = path;
    std::ranges::replace(m_text, '\\', '/');
}

SystemPath::SystemPath(std::wstring_view path) : SystemPath(ToUtf8(path)) {}

std::wstring SystemPath::wstring() const {
    return ToWide(m_text);
}

SystemPath SystemPath::Folder() const {
    const std::size_t slash = m_text.rfind('/');
    // The root keeps its slash: "/a" gives "/", "a/b" gives "a", and a bare "a" gives an empty
    // path.
    return slash == std::string::npos ? SystemPath() : SystemPath(m_text.substr(0, std::max<std::size_t>(slash, 1)));
}

SystemPath SystemPath::Name() const {
    // Without a slash, `npos` + 1 wraps to 0 and the whole text is the name.
    return m_text.substr(m_text.rfind('/') + 1);
}

SystemPath SystemPath::operator/(const SystemPath& name) const {
    if (empty())
        return name;
    // One slash joins the parts: "a//" and "/b" give "a/b". For "/" the sum wraps to 0, which
    // gives "/b".
    const std::size_t folderEnd = m_text.find_last_not_of('/') + 1;
    const std::size_t nameStart = std::min(name.m_text.find_first_not_of('/'), name.m_text.size());
    return m_text.substr(0, folderEnd) + '/' + name.m_text.substr(nameStart);
}

bool IsPlainName(const SystemPath& name) {
    const std::string& text = name.string();
    return !text.empty() && text != "." && text != ".." && text.size() <= kMaxNameBytes &&
           text.find('/') == std::string::npos && !HasColonOrControl(text);
}

bool StaysInsideFolder(const SystemPath& relativePath) {
    const std::string& text = relativePath.string();
    if (text.empty() || text.front() == '/' || HasColonOrControl(text))
        return false;
    // "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and fails. Symbolic links are
    // not looked at.
    return *std::filesystem::path(text).lexically_normal().begin() != "..";
}

SystemPath AbsolutePath(const SystemPath& path, const SystemPath& base) {
    const SystemPath joined =
        path.string().starts_with('/') ? path : (base.empty() ? WorkingFolder() : AbsolutePath(base)) / path;
    std::string text = std::filesystem::path(joined.string()).lexically_normal();
    // Normalising keeps a final slash, so "/a/" is cut to "/a", while "/" stays.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

SystemPath WorkingFolder() {
    std::error_code error;
    return std::filesystem::current_path(error);
}

} // namespace platform
