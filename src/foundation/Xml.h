#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxXMLPlatformUtils.h"

#include "platform/File.h"
#include "platform/Path.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/sax2/ContentHandler.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The only way the library itself parses and writes XML. Hold an OvxXMLPlatformUtils::UseXML guard for as long as any
// document lives. Nothing here logs: a failure is the result, and `error`, if given, gets the reason.
//
// Any parse error fails the whole call. So does a DTD, internal or external, which leaves no entity that could expand
// or name another file.
namespace ovbase::xml {

/// Deeper documents are refused by both readers, so that walking one recursively cannot overflow the stack, and
/// because the streaming reader looks up each element's namespace through every level above it.
inline constexpr int kMaxElementDepth = 1000;

/// Namespace declarations in force at one point of a streamed file. The streaming reader looks each element's
/// namespace up through all of them, so a root with a hundred thousand declarations over as many elements takes
/// minutes. Our files declare none or a few.
inline constexpr int kMaxNamespaceDeclarations = 100;

/// Different element and attribute names that a parsed document may hold. A document keeps its names in a table that
/// does not grow, so each new name is compared with a share of all the names before it: 75,000 names take over a
/// second and 300,000 half a minute, where 10,000 take a few hundredths. Our files use a few hundred.
inline constexpr int kMaxDistinctNames = 10000;

struct Release {
    template <class T>
    void operator()(T* object) const {
        object->release();
    }
};
using Document = std::unique_ptr<xercesc::DOMDocument, Release>;

/// No bound on the nodes of a parsed document other than the size of its text.
inline constexpr std::size_t kAnyNodeCount = SIZE_MAX;
/// No bound on the bytes of a parsed file.
inline constexpr std::uint64_t kAnyByteCount = UINT64_MAX;

/// What a document from outside may hold. A node takes a hundred bytes or more in memory, whatever it takes in the
/// text, so the node bound is what bounds the memory; the byte bound refuses a file before its text is read.
struct Bounds {
    std::uint64_t maxBytes = kAnyByteCount;
    std::size_t maxNodes = kAnyNodeCount;
};

/// A project file, and a primitive-model file exported from one. These hold the notes, views and fitted models of a
/// whole project and may come from another user. A saved note takes about a hundred nodes (some 1.1 KB of text), so
/// the node bound leaves room for some 150,000 notes beside the fitted models. A node costs some 200 to 280 bytes in
/// the document whatever its text, so a file at both bounds takes up to about 4.5 GB while it is parsed, measured:
/// 3.5 GB for empty elements, 3.3 GB for elements of a short text and 4.5 GB for elements of many attributes.
inline constexpr Bounds kProjectFileBounds{std::uint64_t{256} << 20, 16'000'000};

/// Names are taken as they stand, without namespace handling. Null on failure, and for a document with more than
/// `kMaxDistinctNames` names, nested deeper than `kMaxElementDepth` or with more than `maxNodes` nodes (elements,
/// attributes, texts, comments and processing instructions). A node takes a hundred bytes or more in memory, so a
/// document from outside whose format holds few of them had better be read with a bound: 16 MiB of empty elements
/// take 850 MB.
OVBASE_API Document ParseFile(const platform::SystemPath& path, std::string* error = nullptr,
                              std::size_t maxNodes = kAnyNodeCount);
/// The same, and a file longer than `bounds.maxBytes` is refused before it is parsed.
OVBASE_API Document ParseFile(const platform::SystemPath& path, std::string* error, const Bounds& bounds);
OVBASE_API Document ParseBytes(std::string_view bytes, const char* systemId = "memory", std::string* error = nullptr,
                               std::size_t maxNodes = kAnyNodeCount);
/// For a location that the host names: a path, or an http or https URL, fetched with the time-outs and the size bound
/// of platform::HttpGet. Either is read within `bounds`, which are those of a project file unless said otherwise.
OVBASE_API Document ParseUri(std::string_view uri, std::string* error = nullptr,
                             const Bounds& bounds = kProjectFileBounds);

/// Streams the file through `handler`, which can end the parse early by throwing: its exception reaches the caller.
/// Elements nested deeper than `kMaxElementDepth`, more than `kMaxNamespaceDeclarations` in force, or more than
/// `kMaxDistinctNames` different element and attribute names fail the call: the reader keeps every name it meets.
OVBASE_API bool ParseFileEvents(const platform::SystemPath& path, xercesc::ContentHandler& handler,
                                std::string* error = nullptr);
/// The same for bytes in memory.
OVBASE_API bool ParseBytesEvents(std::string_view bytes, xercesc::ContentHandler& handler,
                                 const char* systemId = "memory", std::string* error = nullptr);

/// A document with nothing but its root element, whose name must be valid.
OVBASE_API Document CreateDocument(const XMLCh* rootName);

/// Empty when a text has a character that XML forbids. A new document is UTF-8; a parsed one keeps its encoding.
OVBASE_API std::optional<std::string> Serialize(const xercesc::DOMDocument& document,
                                                xercesc::DOMLSSerializer& serializer, std::string* error = nullptr);

/// Writes the document pretty-printed, all or nothing. The white space that only lays out element content, such as
/// that of a file read before, is dropped from the document first: the printer puts in its own, so a file read and
/// written again without a change keeps its bytes. An element that holds text besides its markup (mixed content)
/// keeps all of its white space, though the printer still breaks its lines; so does an element without markup.
OVBASE_API bool WriteFile(xercesc::DOMDocument& document, const platform::SystemPath& path,
                          std::string* error = nullptr, const platform::ReplaceOptions& options = {});

/// A copy of the document without the white space that lays out its element content, for the printer, which puts in
/// its own (see WriteFile). Null when it cannot be copied.
OVBASE_API Document CopyWithoutLayoutWhiteSpace(const xercesc::DOMDocument& document);

/// Null gives the empty text. For the other direction there is OvxDovXercesXMLString.
OVBASE_API std::wstring ToWide(const XMLCh* text);
OVBASE_API std::string ToUtf8(const XMLCh* text);

/// The text of an element: its text and CDATA children joined, whatever comments or other nodes stand between them.
/// Nothing when it has neither.
OVBASE_API std::optional<std::wstring> TextOf(const xercesc::DOMNode& element);
/// Makes `text` the element's whole text: the first text or CDATA child takes it and the others go; comments and
/// child elements stay. An element without either gets a text node.
OVBASE_API void ReplaceText(xercesc::DOMNode& element, std::u16string_view text);

/// What a host's wrappers hold; null for a null or emptied wrapper.
inline xercesc::DOMDocument* Unwrap(const OvxDOMDocument* document) {
    return document ? static_cast<xercesc::DOMDocument*>(document->GetDOMDocument()) : nullptr;
}

inline xercesc::DOMNode* Unwrap(const OvxDOMNode* node) {
    return node ? static_cast<xercesc::DOMNode*>(node->GetDOMNode()) : nullptr;
}

inline xercesc::DOMElement* Unwrap(const OvxDOMElement* element) {
    return static_cast<xercesc::DOMElement*>(Unwrap(static_cast<const OvxDOMNode*>(element)));
}

/// The result of a DOM operation, or null or false when the library refuses it.
template <class Operation>
auto Attempt(Operation operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const xercesc::DOMException&) {
        return {};
    }
}

} // namespace ovbase::xml
