#pragma once

#include "platform/Text.h"

#include <string>

namespace ovbase {

/// In characters, for the operations that check a path's length at all.
constexpr std::size_t kMaxPathLength = 260;

/// A text argument of the public interface, where null counts as empty.
inline std::wstring Wide(const wchar_t* text) {
    return text ? text : L"";
}

inline std::string Narrow(const wchar_t* text) {
    return platform::ToUtf8(Wide(text));
}

} // namespace ovbase
