/*
 * Reads typed values out of Xerces DOM elements and attributes, and builds or changes elements for
 * the way back. The typed readers fetch the text of a named child or of the element itself and
 * pass it to the shared parsers, LeadingInt, LeadingDouble and BooleanWord. Their result tells
 * whether a text was found, not whether it parsed, so a preset value can survive a true result.
 * The readers for lists of numbers are stricter and succeed only with a full set. The writers
 * convert names and text to UTF-16 and leave each new node to its document. Nothing is kept
 * between calls.
 */
#include "projectfile/ProjectXml.h"

#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "platform/Number.h"
#include "platform/Text.h"

#include <fmt/printf.h>

#include <algorithm>
#include <climits>
#include <cwctype>

namespace ovbase::projectxml {
namespace {

// Compares unit by unit, without building a string. The size test in the loop keeps name[i] inside
// the view, and the last test rejects a text that is only the start of the name: "Bo" against
// "Box" ends with i = 2 and a size of 3. A null text equals only an empty name.
bool Equals(const XMLCh* text, std::wstring_view name) {
    if (!text)
        return name.empty();
    std::size_t i = 0;
    for (; text[i] != 0; ++i) {
        if (i >= name.size() || static_cast<wchar_t>(text[i]) != name[i])
            return false;
    }
    return i == name.size();
}

/// Numbers are digits, signs, points and letters of exponents: an ASCII copy is enough to parse them.
std::string Ascii(std::wstring_view text) {
    std::string ascii;
    ascii.reserve(text.size());
    // A character outside ASCII is replaced, not dropped, because dropping it would join the
    // digits around it: "1", a no-break space and "5" must not read as 15.
    for (const wchar_t c : text)
        ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return ascii;
}

std::u16string Utf16(std::wstring_view text) {
    return platform::ToUtf16(text);
}

} // namespace

bool IsNamed(const DOMNode* node, std::wstring_view name) {
    // The type test matters because text and comment nodes have node names too. FirstChild also
    // relies on it for its cast to DOMElement.
    return node && node->getNodeType() == DOMNode::ELEMENT_NODE && Equals(node->getNodeName(), name);
}

std::wstring NameOf(const DOMNode* node) {
    return node ? xml::ToWide(node->getNodeName()) : std::wstring();
}

std::vector<DOMElement*> Children(const DOMNode* parent, std::wstring_view name) {
    std::vector<DOMElement*> elements;
    if (!parent)
        return elements;
    for (DOMNode* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        // An empty name has to be tested here, since Equals would match it with no element at all.
        // The pointers collected still belong to the document.
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && (name.empty() || Equals(child->getNodeName(), name)))
            elements.push_back(static_cast<DOMElement*>(child));
    }
    return elements;
}

DOMElement* FirstChild(const DOMNode* parent, std::wstring_view name) {
    if (!parent)
        return nullptr;
    for (DOMNode* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        if (IsNamed(child, name))
            return static_cast<DOMElement*>(child);
    }
    return nullptr;
}

std::optional<std::wstring> OwnText(const DOMNode* element) {
    return element ? xml::TextOf(*element) : std::nullopt;
}

std::wstring JoinedText(const DOMNode* element) {
    return OwnText(element).value_or(L"");
}

std::optional<std::wstring> ChildText(const DOMNode* parent, std::wstring_view name) {
    if (!parent)
        return std::nullopt;
    for (const DOMNode* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        if (IsNamed(child, name)) {
            if (std::optional<std::wstring> text = OwnText(child))
                return text;
        }
    }
    return std::nullopt;
}

std::optional<int> LeadingInt(std::wstring_view text) {
    return platform::ParseLeadingNumber<int>(Ascii(text));
}

std::optional<std::uint32_t> LeadingUnsigned(std::wstring_view text) {
    return platform::ParseLeadingNumber<std::uint32_t>(Ascii(text));
}

std::optional<double> LeadingDouble(std::wstring_view text) {
    return platform::ParseLeadingNumber<double>(Ascii(text));
}

std::optional<bool> BooleanWord(std::wstring_view text) {
    // The words are matched exactly: "Yes", "TRUE" or " yes" give nothing, and the readers built
    // on this then keep the caller's preset.
    if (text == L"yes" || text == L"true")
        return true;
    if (text == L"no" || text == L"false")
        return false;
    return std::nullopt;
}

namespace {

template <class T, class Parse>
bool ReadChildWith(const DOMNode* parent, std::wstring_view name, T& value, Parse parse) {
    // ChildText settles on the first child with a text, and no later child is tried when that text
    // does not parse. With "x" in the first child and "5" in the second, the result is true and
    // value stays as it was.
    const std::optional<std::wstring> text = ChildText(parent, name);
    if (!text)
        return false;
    if (const auto number = parse(*text))
        value = static_cast<T>(*number);
    return true;
}

template <class T, class Parse>
bool ReadOwnWith(const DOMNode* element, T& value, Parse parse) {
    const std::optional<std::wstring> text = OwnText(element);
    if (!text)
        return false;
    // The cast lets the target be narrower than what the parser returns; ReadOwnFloat parses a
    // double and stores a float this way.
    if (const auto number = parse(*text))
        value = static_cast<T>(*number);
    return true;
}

} // namespace

bool ReadChildText(const DOMNode* parent, std::wstring_view name, std::wstring& value) {
    std::optional<std::wstring> text = ChildText(parent, name);
    if (!text)
        return false;
    value = std::move(*text);
    return true;
}

bool ReadChildInt(const DOMNode* parent, std::wstring_view name, int& value) {
    return ReadChildWith(parent, name, value, LeadingInt);
}

bool ReadChildDouble(const DOMNode* parent, std::wstring_view name, double& value) {
    return ReadChildWith(parent, name, value, LeadingDouble);
}

bool ReadOwnInt(const DOMNode* element, int& value) {
    return ReadOwnWith(element, value, LeadingInt);
}

bool ReadOwnDouble(const DOMNode* element, double& value) {
    return ReadOwnWith(element, value, LeadingDouble);
}

bool ReadOwnFloat(const DOMNode* element, float& value) {
    return ReadOwnWith(element, value, LeadingDouble);
}

bool ReadOwnBool(const DOMNode* element, bool& value) {
    return ReadOwnWith(element, value, BooleanWord);
}

bool ReadChildBool(const DOMNode* parent, std::wstring_view name, bool& value) {
    if (!parent)
        return false;
    for (const DOMNode* child = parent->getFirstChild(); child; child = child->getNextSibling()) {
        // ReadOwnBool is true for a text that is neither word, so the search ends at the first
        // child with a text and may leave value untouched, as the other child readers do.
        if (IsNamed(child, name) && ReadOwnBool(child, value))
            return true;
    }
    return false;
}

bool ReadChildNumbers(const DOMNode* parent, std::wstring_view name, double* values, int count) {
    for (const DOMElement* element : Children(parent, name)) {
        if (const std::optional<std::wstring> own = OwnText(element)) {
            const std::string text = Ascii(*own);
            std::string_view rest = text;
            // Numbers are gathered apart from the caller's array, so an element that holds too few
            // leaves no half-filled values behind and the next element of that name gets its turn.
            std::vector<double> numbers;
            numbers.reserve(static_cast<std::size_t>(count));
            while (static_cast<int>(numbers.size()) < count) {
                const std::optional<double> number = platform::ConsumeNumber<double>(rest);
                if (!number)
                    break;
                numbers.push_back(*number);
            }
            if (static_cast<int>(numbers.size()) == count) {
                std::copy(numbers.begin(), numbers.end(), values);
                return true;
            }
        }
    }
    return false;
}

bool ReadChildMatrix(const DOMNode* parent, std::wstring_view name, OvbMatrix4& matrix) {
    // Left unset on purpose: ReadChildNumbers fills all sixteen or returns false, and then they
    // are not used.
    double values[16];
    if (!ReadChildNumbers(parent, name, values, 16))
        return false;
    matrix = OvbMatrix4(values);
    return true;
}

bool ReadChildBox(const DOMNode* parent, std::wstring_view name, OvbBox& box) {
    double values[6];
    if (!ReadChildNumbers(parent, name, values, 6))
        return false;
    // The first three numbers make one corner argument and the last three the other, in the order
    // of the text.
    box = OvbBox(OvbCoord3(values[0], values[1], values[2]), OvbCoord3(values[3], values[4], values[5]));
    return true;
}

bool ReadChildCoordinate(const DOMNode* parent, std::wstring_view name, double xyz[3]) {
    // Starts from the caller's values because ReadChildDouble is also true for a text without a
    // number; such an axis keeps its old value. Working on a copy leaves xyz whole when, say, only
    // "_z" is missing.
    double read[3] = {xyz[0], xyz[1], xyz[2]};
    const std::wstring base(name);
    if (!ReadChildDouble(parent, base + L"_x", read[0]) || !ReadChildDouble(parent, base + L"_y", read[1]) ||
        !ReadChildDouble(parent, base + L"_z", read[2]))
        return false;
    std::copy(read, read + 3, xyz);
    return true;
}

void ReadColorElement(const DOMNode* parent, std::wstring_view name, unsigned char rgba[4]) {
    // Cleared first so that a missing element gives four zeros; this reader keeps no preset,
    // unlike most others here.
    std::fill(rgba, rgba + 4, static_cast<unsigned char>(0));
    const DOMElement* element = FirstChild(parent, name);
    if (!element)
        return;
    const wchar_t* channels[] = {L"r", L"g", L"b", L"a"};
    // The low byte is kept, without clamping: 300 is stored as 44 and -1 as 255. A missing
    // attribute gives 0, for "a" as well.
    for (int i = 0; i < 4; ++i)
        rgba[i] = static_cast<unsigned char>(AttributeInt(element, channels[i], 0) & 0xFF);
}

std::optional<std::wstring> Attribute(const DOMElement* element, std::wstring_view name) {
    if (!element)
        return std::nullopt;
    // Asks for the attribute node because getAttribute returns an empty string both for an absent
    // attribute and for an empty one, and AttributeInt has to tell them apart: fallback for the
    // first, 0 for the second.
    const xercesc::DOMAttr* attribute = element->getAttributeNode(Utf16(name).c_str());
    if (!attribute)
        return std::nullopt;
    return xml::ToWide(attribute->getValue());
}

int AttributeInt(const DOMElement* element, std::wstring_view name, int fallback) {
    const std::optional<std::wstring> text = Attribute(element, name);
    if (!text)
        return fallback;
    // As the C runtime converts: optional white space and sign, then digits; nothing else gives 0.
    std::size_t i = 0;
    while (i < text->size() && std::iswspace(static_cast<wint_t>((*text)[i])))
        ++i;
    bool negative = false;
    if (i < text->size() && ((*text)[i] == L'-' || (*text)[i] == L'+'))
        negative = (*text)[i++] == L'-';
    long long value = 0;
    // Capping at 2^32 on each digit keeps the product far from overflow however long the text is,
    // while staying beyond the int range so that the clamp below still sees it as too large.
    // "99999999999" ends as 2147483647, and with a minus sign as -2147483648.
    for (; i < text->size() && (*text)[i] >= L'0' && (*text)[i] <= L'9'; ++i)
        value = std::min<long long>(value * 10 + ((*text)[i] - L'0'), 1LL << 32);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

void ReadAttributeBool(const DOMElement* element, std::wstring_view name, bool& value) {
    if (const std::optional<std::wstring> text = Attribute(element, name)) {
        if (const std::optional<bool> word = BooleanWord(*text))
            value = *word;
    }
}

void ReadAttributeDouble(const DOMElement* element, std::wstring_view name, double& value) {
    if (const std::optional<std::wstring> text = Attribute(element, name)) {
        if (const std::optional<double> number = LeadingDouble(*text))
            value = *number;
    }
}

void ReadAttributeFloat(const DOMElement* element, std::wstring_view name, float& value) {
    // Every float fits a double exactly, so value comes back unchanged when the attribute is
    // absent or holds no number.
    double wide = value;
    ReadAttributeDouble(element, name, wide);
    value = static_cast<float>(wide);
}

// Differs from AttributeInt for a text without a number: here value stays as it was, there the
// result is 0.
void ReadAttributeStreamInt(const DOMElement* element, std::wstring_view name, int& value) {
    if (const std::optional<std::wstring> text = Attribute(element, name)) {
        if (const std::optional<int> number = LeadingInt(*text))
            value = *number;
    }
}

std::wstring DecodeLineBreaks(std::wstring_view text) {
    return platform::ReplaceAll(text, kLineBreakMarker, L"\n");
}

DOMElement* AppendElement(DOMElement& parent, std::wstring_view name) {
    // The element is created by the parent's own document, since DOM refuses to append a node of
    // another one. That document owns it, so callers must not delete the pointer they get.
    DOMElement* element = parent.getOwnerDocument()->createElement(Utf16(name).c_str());
    parent.appendChild(element);
    return element;
}

DOMElement* AddTextChildElement(DOMElement& parent, std::wstring_view name, std::wstring_view text) {
    DOMElement* element = AppendElement(parent, name);
    element->setTextContent(Utf16(text).c_str());
    return element;
}

DOMElement* AppendInt(DOMElement& parent, std::wstring_view name, long long value) {
    return AddTextChildElement(parent, name, std::to_wstring(value));
}

DOMElement* AppendDouble(DOMElement& parent, std::wstring_view name, double value) {
    return AddTextChildElement(parent, name, FormatShort(value));
}

void SetAttribute(DOMElement& element, std::wstring_view name, std::wstring_view value) {
    element.setAttribute(Utf16(name).c_str(), Utf16(value).c_str());
}

void ReplaceText(DOMElement& element, std::wstring_view text) {
    xml::ReplaceText(element, Utf16(text));
}

std::wstring FormatShort(double value) {
    // Large values lose digits and take an exponent: 1234567 becomes "1.23457e+06". Use
    // FormatPrecise where that matters.
    return platform::ToWide(fmt::sprintf("%g", value));
}

std::wstring FormatPrecise(double value) {
    // Fifteen digits keep short decimals short: 0.1 is written as "0.1", where seventeen would
    // give "0.10000000000000001".
    return platform::ToWide(fmt::sprintf("%.15g", value));
}

} // namespace ovbase::projectxml
