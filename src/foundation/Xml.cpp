#include "foundation/Xml.h"

#include "platform/File.h"
#include "platform/Http.h"
#include "platform/Text.h"

#include <fmt/format.h>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/BinInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLURL.hpp>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ovbase::xml {
namespace {

using namespace xercesc;

/// Ends a parse or a write for a reason of our own.
struct Refusal {
    std::string reason;
};

constexpr const char* kDtdRefused = "a DTD is not allowed";
constexpr const char* kTooDeep = "the elements are nested too deeply";

/// Runs `work` and turns the failures of the XML library, which share no base class, into a result.
template <class Work>
bool Run(std::string* error, Work work) {
    std::string reason;
    try {
        work();
        return true;
    } catch (const Refusal& refusal) {
        reason = refusal.reason;
    } catch (const SAXParseException& e) {
        reason = fmt::format("{}:{}: {}", ToUtf8(e.getSystemId()), e.getLineNumber(), ToUtf8(e.getMessage()));
    } catch (const XMLException& e) {
        reason = ToUtf8(e.getMessage());
    } catch (const DOMException& e) {
        reason = ToUtf8(e.getMessage());
    } catch (const OutOfMemoryException&) {
        reason = "out of memory";
    }
    if (error)
        *error = reason;
    return false;
}

class FileStream final : public BinInputStream {
public:
    /// `size` is the file's as its opener read it; `failed` is set when a read fails.
    FileStream(platform::File file, std::uint64_t size, std::uint64_t maxBytes, bool& failed)
        : m_file(std::move(file)), m_size(size), m_maxBytes(maxBytes), m_failed(failed) {}

    XMLFilePos curPos() const override { return m_position; }
    const XMLCh* getContentType() const override { return nullptr; }

    XMLSize_t readBytes(XMLByte* buffer, XMLSize_t capacity) override {
        // A file that grew past the bound after it was looked at ends there, and so does not parse. Nothing is thrown
        // here: the library would leak the reader that it is making. A read that fails ends the input too, and the
        // caller fails the parse for it.
        const XMLSize_t count = std::min<XMLFilePos>(capacity, std::min<XMLFilePos>(m_size, m_maxBytes) - m_position);
        if (!m_file.ReadAt(m_position, buffer, count)) {
            m_failed = true;
            m_position = m_size;
            return 0;
        }
        m_position += count;
        return count;
    }

private:
    platform::File m_file;
    XMLFilePos m_size;
    std::uint64_t m_maxBytes;
    XMLFilePos m_position = 0;
    bool& m_failed;
};

/// The library's own file source would read the path by the locale and take `\` for part of a name.
class FileSource final : public InputSource {
public:
    explicit FileSource(const platform::SystemPath& path, std::uint64_t maxBytes = kAnyByteCount)
        : m_path(path), m_maxBytes(maxBytes) {
        setSystemId(platform::ToUtf16(path.string()).c_str());
    }

    BinInputStream* makeStream() const override {
        platform::File file(m_path, platform::File::Mode::Read);
        // A file whose size cannot be read is not read as an empty one.
        const std::optional<std::uint64_t> size = file ? file.Size() : std::nullopt;
        return size ? new FileStream(std::move(file), *size, m_maxBytes, m_failed) : nullptr;
    }

    /// Whether a read of the file failed, which makes whatever was parsed of it no parse of the file.
    bool ReadFailed() const { return m_failed; }

private:
    platform::SystemPath m_path;
    std::uint64_t m_maxBytes;
    mutable bool m_failed = false;
};

constexpr const char* kUnreadable = "the file cannot be read";

bool HasText(const XMLCh* text) {
    return text && *text;
}

/// Without an error handler the library hands back what it has read up to the error.
/// As a reader's handler of declarations, it lets a document type name the root, as the DOM parser does, but neither
/// point at a file nor declare anything.
class StrictHandler final : public DefaultHandler {
public:
    void error(const SAXParseException& e) override { throw e; }
    void fatalError(const SAXParseException& e) override { throw e; }

    void startDTD(const XMLCh*, const XMLCh* publicId, const XMLCh* systemId) override {
        if (HasText(publicId) || HasText(systemId))
            throw Refusal{kDtdRefused};
    }
    void elementDecl(const XMLCh*, const XMLCh*) override { throw Refusal{kDtdRefused}; }
    void attributeDecl(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*) override {
        throw Refusal{kDtdRefused};
    }
    void internalEntityDecl(const XMLCh*, const XMLCh*) override { throw Refusal{kDtdRefused}; }
    void externalEntityDecl(const XMLCh*, const XMLCh*, const XMLCh*) override { throw Refusal{kDtdRefused}; }
};

/// The different names of one document, up to `kMaxDistinctNames`.
class NameCount {
public:
    void Add(const XMLCh* name) {
        const std::u16string_view text(name ? name : u"");
        if (m_names.find(text) == m_names.end() && m_names.emplace(text).second &&
            m_names.size() > static_cast<std::size_t>(kMaxDistinctNames))
            throw Refusal{"the document has too many different names"};
    }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const { return std::hash<std::u16string_view>{}(text); }
    };
    std::unordered_set<std::u16string, Hash, std::equal_to<>> m_names;
};

class StrictDomParser final : public XercesDOMParser {
public:
    explicit StrictDomParser(std::size_t maxNodes) : m_maxNodes(maxNodes) {
        setErrorHandler(&m_handler);
        setLoadExternalDTD(false);
        setDisableDefaultEntityResolution(true);
    }

    void doctypeDecl(const DTDElementDecl& root, const XMLCh* publicId, const XMLCh* systemId, bool hasInternalSubset,
                     bool hasExternalSubset) override {
        if (hasInternalSubset || hasExternalSubset)
            throw Refusal{kDtdRefused};
        XercesDOMParser::doctypeDecl(root, publicId, systemId, false, false);
    }

    void startElement(const XMLElementDecl& element, unsigned uriId, const XMLCh* prefix,
                      const RefVectorOf<XMLAttr>& attributes, XMLSize_t count, bool isEmpty, bool isRoot) override {
        if (++m_depth > kMaxElementDepth)
            throw Refusal{kTooDeep};
        m_names.Add(element.getFullName());
        for (XMLSize_t i = 0; i < count; ++i)
            m_names.Add(attributes.elementAt(i)->getQName());
        AddNodes(1 + count);
        XercesDOMParser::startElement(element, uriId, prefix, attributes, count, isEmpty, isRoot);
    }

    void endElement(const XMLElementDecl& element, unsigned uriId, bool isRoot, const XMLCh* prefix) override {
        --m_depth;
        m_inText = false;
        XercesDOMParser::endElement(element, uriId, isRoot, prefix);
    }

    // A text arrives in pieces, which make one node; a CDATA section arrives whole, and is a node of its own.
    void docCharacters(const XMLCh* chars, XMLSize_t length, bool cdataSection) override {
        if (cdataSection)
            AddNodes(1);
        else
            AddText();
        XercesDOMParser::docCharacters(chars, length, cdataSection);
    }
    void ignorableWhitespace(const XMLCh* chars, XMLSize_t length, bool cdataSection) override {
        AddText();
        XercesDOMParser::ignorableWhitespace(chars, length, cdataSection);
    }
    void docComment(const XMLCh* comment) override {
        AddNodes(1);
        XercesDOMParser::docComment(comment);
    }
    void docPI(const XMLCh* target, const XMLCh* data) override {
        AddNodes(1);
        XercesDOMParser::docPI(target, data);
    }

private:
    void AddText() {
        if (!m_inText)
            AddNodes(1);
        m_inText = true;
    }
    /// Each node takes a hundred bytes or more in memory, several times what it takes in the text.
    void AddNodes(std::size_t count) {
        m_inText = false;
        m_nodes += count;
        if (m_nodes > m_maxNodes)
            throw Refusal{"the document has more nodes than it may"};
    }

    StrictHandler m_handler;
    int m_depth = 0;
    NameCount m_names;
    std::size_t m_maxNodes;
    std::size_t m_nodes = 0;
    bool m_inText = false;
};

/// Hands every event on to the caller's handler, and refuses elements nested deeper than the document reader takes,
/// more namespace declarations in force than it may look through for each element, and more different names than
/// the document reader takes: the reader keeps a record of every name it has met, whatever the handler keeps.
class BoundedHandler final : public ContentHandler {
public:
    explicit BoundedHandler(ContentHandler& handler) : m_handler(handler) {}

    void startElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName,
                      const Attributes& attributes) override {
        if (++m_depth > kMaxElementDepth)
            throw Refusal{kTooDeep};
        m_names.Add(qName);
        for (XMLSize_t i = 0; i < attributes.getLength(); ++i)
            m_names.Add(attributes.getQName(i));
        m_handler.startElement(uri, localName, qName, attributes);
    }
    void endElement(const XMLCh* uri, const XMLCh* localName, const XMLCh* qName) override {
        --m_depth;
        m_handler.endElement(uri, localName, qName);
    }

    void characters(const XMLCh* chars, XMLSize_t length) override { m_handler.characters(chars, length); }
    void ignorableWhitespace(const XMLCh* chars, XMLSize_t length) override {
        m_handler.ignorableWhitespace(chars, length);
    }
    void processingInstruction(const XMLCh* target, const XMLCh* data) override {
        m_handler.processingInstruction(target, data);
    }
    void setDocumentLocator(const Locator* locator) override { m_handler.setDocumentLocator(locator); }
    void startDocument() override { m_handler.startDocument(); }
    void endDocument() override { m_handler.endDocument(); }
    void startPrefixMapping(const XMLCh* prefix, const XMLCh* uri) override {
        if (++m_declarations > kMaxNamespaceDeclarations)
            throw Refusal{"the file declares too many namespaces"};
        m_handler.startPrefixMapping(prefix, uri);
    }
    void endPrefixMapping(const XMLCh* prefix) override {
        --m_declarations;
        m_handler.endPrefixMapping(prefix);
    }
    void skippedEntity(const XMLCh* name) override { m_handler.skippedEntity(name); }

private:
    ContentHandler& m_handler;
    int m_depth = 0;
    int m_declarations = 0;
    NameCount m_names;
};

Document Parse(const InputSource& source, std::string* error, std::size_t maxNodes) {
    StrictDomParser parser(maxNodes);
    return Run(error, [&] { parser.parse(source); }) ? Document(parser.adoptDocument()) : nullptr;
}

DOMImplementation& Implementation() {
    return *DOMImplementation::getImplementation();
}

bool IsWhiteSpace(const XMLCh* text) {
    for (; text && *text; ++text) {
        if (*text != u' ' && *text != u'\t' && *text != u'\n' && *text != u'\r')
            return false;
    }
    return true;
}

/// True when the node holds markup (elements, comments, processing instructions) with nothing between but white
/// space: that white space only lays the markup out. Text of any other kind, or a CDATA section, makes the content
/// mixed, and then every piece of its text is content.
bool HoldsElementContent(const DOMNode& node) {
    bool markup = false;
    for (const DOMNode* child = node.getFirstChild(); child; child = child->getNextSibling()) {
        switch (child->getNodeType()) {
        case DOMNode::ELEMENT_NODE:
        case DOMNode::COMMENT_NODE:
        case DOMNode::PROCESSING_INSTRUCTION_NODE: markup = true; break;
        case DOMNode::TEXT_NODE:
            if (!IsWhiteSpace(child->getNodeValue()))
                return false;
            break;
        default: return false;
        }
    }
    return markup;
}

/// Removes the white space that lays out element content. The pretty-printer writes such a text node as it stands and
/// then its own line break and indent beside it, so each rewrite of a file that was read would add lines. Walked
/// without recursion.
void DropLayoutWhiteSpace(DOMDocument& document) {
    std::vector<DOMNode*> pending;
    if (DOMElement* root = document.getDocumentElement())
        pending.push_back(root);
    while (!pending.empty()) {
        DOMNode* parent = pending.back();
        pending.pop_back();
        const bool layout = HoldsElementContent(*parent);
        for (DOMNode* child = parent->getFirstChild(); child;) {
            DOMNode* next = child->getNextSibling();
            if (child->getNodeType() == DOMNode::ELEMENT_NODE)
                pending.push_back(child);
            else if (layout && child->getNodeType() == DOMNode::TEXT_NODE)
                parent->removeChild(child)->release();
            child = next;
        }
    }
}

} // namespace

namespace {

/// A parse of a file, which fails when a read of it failed, whatever was parsed up to then.
Document ParseSource(const FileSource& source, std::string* error, std::size_t maxNodes) {
    Document document = Parse(source, error, maxNodes);
    if (!source.ReadFailed())
        return document;
    if (error)
        *error = kUnreadable;
    return nullptr;
}

} // namespace

Document ParseFile(const platform::SystemPath& path, std::string* error, std::size_t maxNodes) {
    return ParseSource(FileSource(path), error, maxNodes);
}

Document ParseFile(const platform::SystemPath& path, std::string* error, const Bounds& bounds) {
    // A file too large is refused before any of its text is read.
    if (const platform::LookUp look = platform::Look(path); look.There() && look.info.size > bounds.maxBytes) {
        if (error)
            *error = fmt::format("the file has more than {} bytes", bounds.maxBytes);
        return nullptr;
    }
    return ParseSource(FileSource(path, bounds.maxBytes), error, bounds.maxNodes);
}

Document ParseBytes(std::string_view bytes, const char* systemId, std::string* error, std::size_t maxNodes) {
    const auto* data = reinterpret_cast<const XMLByte*>(bytes.empty() ? "" : bytes.data());
    MemBufInputSource source(data, bytes.size(), platform::ToUtf16(systemId).c_str());
    source.setCopyBufToStream(false);
    return Parse(source, error, maxNodes);
}

Document ParseUri(std::string_view uri, std::string* error, const Bounds& bounds) {
    XMLURL url;
    if (!XMLURL::parse(platform::ToUtf16(uri).c_str(), url) || url.isRelative())
        return ParseFile(uri, error, bounds);
    const auto refuse = [error](std::string reason) -> Document {
        if (error)
            *error = std::move(reason);
        return nullptr;
    };
    switch (url.getProtocol()) {
    case XMLURL::File: return ParseFile(platform::PercentDecoded(ToUtf8(url.getPath())), error, bounds);
    case XMLURL::HTTP:
    case XMLURL::HTTPS: break;
    default: return refuse("only files and http or https locations are read");
    }
    // The library's own network code has no time-out and no size bound.
    platform::HttpRequest request;
    request.url = std::string(uri);
    request.maxBodyBytes = static_cast<std::size_t>(std::min<std::uint64_t>(bounds.maxBytes, SIZE_MAX));
    const platform::HttpResponse response = platform::HttpGet(request);
    if (response.outcome != platform::HttpResponse::Outcome::Ok)
        return refuse(response.error);
    if (!response.IsSuccess())
        return refuse(fmt::format("the server answered {}", response.status));
    return ParseBytes(response.body, request.url.c_str(), error, bounds.maxNodes);
}

namespace {

/// Streams `source` through `handler`, with the same refusals as a parse into a document.
bool ParseEvents(const InputSource& source, ContentHandler& handler, std::string* error) {
    StrictHandler strict;
    const std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setErrorHandler(&strict);
    reader->setLexicalHandler(&strict);
    reader->setDeclarationHandler(&strict);
    BoundedHandler bounded(handler);
    reader->setContentHandler(&bounded);
    return Run(error, [&] { reader->parse(source); });
}

} // namespace

bool ParseFileEvents(const platform::SystemPath& path, ContentHandler& handler, std::string* error) {
    const FileSource source(path);
    const bool parsed = ParseEvents(source, handler, error);
    if (!source.ReadFailed())
        return parsed;
    if (error)
        *error = kUnreadable;
    return false;
}

bool ParseBytesEvents(std::string_view bytes, ContentHandler& handler, const char* systemId, std::string* error) {
    const auto* data = reinterpret_cast<const XMLByte*>(bytes.empty() ? "" : bytes.data());
    MemBufInputSource source(data, bytes.size(), platform::ToUtf16(systemId).c_str());
    source.setCopyBufToStream(false);
    return ParseEvents(source, handler, error);
}

Document CreateDocument(const XMLCh* rootName) {
    return Document(Implementation().createDocument(nullptr, rootName, nullptr));
}

std::optional<std::string> Serialize(const DOMDocument& document, DOMLSSerializer& serializer, std::string* error) {
    MemBufFormatTarget buffer;
    const std::unique_ptr<DOMLSOutput, Release> output(Implementation().createLSOutput());
    output->setByteStream(&buffer);
    const auto write = [&] {
        if (!serializer.write(&document, output.get()))
            throw Refusal{"the document has content that XML cannot hold"};
    };
    if (!Run(error, write))
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(buffer.getRawBuffer()), buffer.getLen());
}

bool WriteFile(DOMDocument& document, const platform::SystemPath& path, std::string* error,
               const platform::ReplaceOptions& options) {
    DropLayoutWhiteSpace(document);
    const std::unique_ptr<DOMLSSerializer, Release> serializer(Implementation().createLSSerializer());
    serializer->getDomConfig()->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
    const std::optional<std::string> bytes = Serialize(document, *serializer, error);
    if (!bytes)
        return false;

    const bool written = platform::ReplaceFile(path, *bytes, options);
    if (!written && error)
        *error = "cannot write " + path.string();
    return written;
}

Document CopyWithoutLayoutWhiteSpace(const DOMDocument& document) {
    Document copy(Attempt([&] { return static_cast<DOMDocument*>(document.cloneNode(true)); }));
    if (copy)
        DropLayoutWhiteSpace(*copy);
    return copy;
}

std::wstring ToWide(const XMLCh* text) {
    return platform::ToWide(text ? text : u"");
}

std::optional<std::wstring> TextOf(const DOMNode& element) {
    std::optional<std::wstring> text;
    for (const DOMNode* child = element.getFirstChild(); child; child = child->getNextSibling()) {
        const auto type = child->getNodeType();
        if (type != DOMNode::TEXT_NODE && type != DOMNode::CDATA_SECTION_NODE)
            continue;
        // Appended in place: a text that comments cut into millions of pieces is no copy of the whole for each.
        if (!text)
            text.emplace();
        text->append(ToWide(child->getNodeValue()));
    }
    return text;
}

void ReplaceText(DOMNode& element, std::u16string_view text) {
    const std::u16string value(text);
    DOMNode* kept = nullptr;
    for (DOMNode* child = element.getFirstChild(); child;) {
        DOMNode* const next = child->getNextSibling();
        const auto type = child->getNodeType();
        if (type == DOMNode::TEXT_NODE || type == DOMNode::CDATA_SECTION_NODE) {
            if (!kept)
                (kept = child)->setNodeValue(value.c_str());
            else
                element.removeChild(child)->release();
        }
        child = next;
    }
    if (!kept)
        element.appendChild(element.getOwnerDocument()->createTextNode(value.c_str()));
}

std::string ToUtf8(const XMLCh* text) {
    return platform::ToUtf8(text ? text : u"");
}

} // namespace ovbase::xml
