#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ovbase::datafolder {

/// Keeps `folder` as it was given. An unknown (empty) folder gives an empty path, never one in the root.
std::wstring JoinPath(const std::wstring& folder, std::wstring_view name);

/// The last component of a path, split before its last period.
struct FileName {
    explicit FileName(const std::wstring& path);
    std::wstring Whole() const { return stem + extension; }

    std::wstring stem;
    std::wstring extension;
};

/// `name` itself for 0, otherwise "name (number)".
std::wstring NumberedName(const std::wstring& name, int number);

/// Without their LF or CR LF.
std::vector<std::wstring> SplitLines(std::wstring_view text);

/// A text of the library's string pool with `values` in place of its %s and %d, in order. The pool is a file that
/// translators edit, so it is never handed to printf.
std::wstring FormatPoolText(const wchar_t* section, const wchar_t* identifier,
                            std::initializer_list<std::wstring_view> values = {});

} // namespace ovbase::datafolder
