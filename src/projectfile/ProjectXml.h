#pragma once

#include "foundation/Xml.h"

#include <xercesc/dom/DOM.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ovbase {
class OvbBox;
class OvbMatrix4;
} // namespace ovbase

// How the project file and the primitive-model file hold their values. The readers never log and never throw; they
// leave the target alone whenever they store nothing, so the caller presets the default. Names are compared exactly.
namespace ovbase::projectxml {

using xercesc::DOMDocument;
using xercesc::DOMElement;
using xercesc::DOMNode;

inline constexpr const wchar_t* kLineBreakMarker = L"$CRLF$";
/// Most entries a list indexed by an id from the file may have: ids above it are dropped.
inline constexpr std::uint32_t kMaxEntryId = 10'000'000;

/// The element children of `parent`, or only those named `name`.
std::vector<DOMElement*> Children(const DOMNode* parent, std::wstring_view name = {});
DOMElement* FirstChild(const DOMNode* parent, std::wstring_view name);
bool IsNamed(const DOMNode* node, std::wstring_view name);
std::wstring NameOf(const DOMNode* node);

/// Its text and CDATA nodes joined, whatever stands between them; nothing when it has none.
std::optional<std::wstring> OwnText(const DOMNode* element);
/// The same, empty when it has none.
std::wstring JoinedText(const DOMNode* element);
/// The first child of that name with a text; an empty element is passed over.
std::optional<std::wstring> ChildText(const DOMNode* parent, std::wstring_view name);

/// Formatted extraction: white space skipped, the number's leading characters taken, the rest ignored.
std::optional<int> LeadingInt(std::wstring_view text);
std::optional<std::uint32_t> LeadingUnsigned(std::wstring_view text);
std::optional<double> LeadingDouble(std::wstring_view text);
/// "yes"/"true" and "no"/"false"; nothing for any other word.
std::optional<bool> BooleanWord(std::wstring_view text);

// The child forms report whether an element with a text was there, even when no number could be read from it.
bool ReadChildText(const DOMNode* parent, std::wstring_view name, std::wstring& value);
bool ReadChildInt(const DOMNode* parent, std::wstring_view name, int& value);
bool ReadChildDouble(const DOMNode* parent, std::wstring_view name, double& value);
bool ReadChildBool(const DOMNode* parent, std::wstring_view name, bool& value);
/// What the child form for that type reads, or `value` when there is nothing to read.
template <class Value>
Value ChildOr(const DOMNode* parent, std::wstring_view name, Value value) {
    if constexpr (std::is_same_v<Value, bool>)
        ReadChildBool(parent, name, value);
    else if constexpr (std::is_same_v<Value, int>)
        ReadChildInt(parent, name, value);
    else if constexpr (std::is_same_v<Value, double>)
        ReadChildDouble(parent, name, value);
    else {
        static_assert(std::is_same_v<Value, std::wstring>);
        ReadChildText(parent, name, value);
    }
    return value;
}
bool ReadOwnInt(const DOMNode* element, int& value);
bool ReadOwnDouble(const DOMNode* element, double& value);
bool ReadOwnFloat(const DOMNode* element, float& value);
bool ReadOwnBool(const DOMNode* element, bool& value);
/// The first text, of the elements of that name, that holds `count` numbers; more are ignored.
bool ReadChildNumbers(const DOMNode* parent, std::wstring_view name, double* values, int count);
bool ReadChildMatrix(const DOMNode* parent, std::wstring_view name, OvbMatrix4& matrix);
bool ReadChildBox(const DOMNode* parent, std::wstring_view name, OvbBox& box);
/// "<name>_x", "<name>_y", "<name>_z": all three or nothing.
bool ReadChildCoordinate(const DOMNode* parent, std::wstring_view name, double xyz[3]);
/// The attributes "r", "g", "b", "a" of the first child of that name; every byte 0 when absent.
void ReadColorElement(const DOMNode* parent, std::wstring_view name, unsigned char rgba[4]);

std::optional<std::wstring> Attribute(const DOMElement* element, std::wstring_view name);
/// Sign and digits from the start; no digits give 0. Absent: `fallback`.
int AttributeInt(const DOMElement* element, std::wstring_view name, int fallback);
void ReadAttributeBool(const DOMElement* element, std::wstring_view name, bool& value);
void ReadAttributeDouble(const DOMElement* element, std::wstring_view name, double& value);
void ReadAttributeFloat(const DOMElement* element, std::wstring_view name, float& value);
void ReadAttributeStreamInt(const DOMElement* element, std::wstring_view name, int& value);

/// Each "$CRLF$" becomes one line feed.
std::wstring DecodeLineBreaks(std::wstring_view text);

// Writers: each appends a new element as the last child of `parent`.
DOMElement* AppendElement(DOMElement& parent, std::wstring_view name);
DOMElement* AddTextChildElement(DOMElement& parent, std::wstring_view name, std::wstring_view text);
DOMElement* AppendInt(DOMElement& parent, std::wstring_view name, long long value);
/// Six significant digits, as a default stream writes them.
DOMElement* AppendDouble(DOMElement& parent, std::wstring_view name, double value);
void SetAttribute(DOMElement& element, std::wstring_view name, std::wstring_view value);
/// Makes `text` the element's whole text; comments and child elements stay.
void ReplaceText(DOMElement& element, std::wstring_view text);

std::wstring FormatShort(double value);
/// "%.15g": what positions need to come back to the micrometre.
std::wstring FormatPrecise(double value);

/// Entries by the id the file gives them, created in ascending id order; a later one with the same id replaces the
/// earlier. Ids beyond `maxId`, negative ones included, are dropped. A map, so that a huge id costs one entry.
template <class Entry>
bool StoreById(std::map<std::uint32_t, Entry>& entries, int id, Entry entry, std::uint32_t maxId = kMaxEntryId) {
    const auto index = static_cast<std::uint32_t>(id);
    if (index > maxId)
        return false;
    entries.insert_or_assign(index, std::move(entry));
    return true;
}

/// The same for an entry that holds its own id.
template <class Entry>
bool StoreById(std::map<std::uint32_t, Entry>& entries, Entry entry) {
    const int id = entry.id;
    return StoreById(entries, id, std::move(entry));
}

} // namespace ovbase::projectxml
