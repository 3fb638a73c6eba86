#pragma once

#include <xercesc/dom/DOMNode.hpp>

#include <string>
#include <string_view>

namespace ovbase {

/// The text of the first child element of that name that has any. False, with `text` untouched, when there is none.
bool FindChildElementText(const xercesc::DOMNode* parent, std::wstring_view name, std::wstring& text);

} // namespace ovbase
