#include "ovbase/foundation/OvxDOMDocument.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDovXercesString.h"

#include <utility>

namespace ovbase {
namespace {

using xercesc::DOMDocument;
using xercesc::DOMNode;

std::unique_ptr<OvxDOMNode> MakeWrapper(DOMNode* node, OvxDOMDocument* document) {
    switch (node->getNodeType()) {
    case DOMNode::ELEMENT_NODE: return std::make_unique<OvxDOMElement>(node, document);
    case DOMNode::ATTRIBUTE_NODE: return std::make_unique<OvxDOMAttr>(node, document);
    case DOMNode::TEXT_NODE: return std::make_unique<OvxDOMText>(node, document);
    case DOMNode::PROCESSING_INSTRUCTION_NODE: return std::make_unique<OvxDOMProcessingInstruction>(node, document);
    default: return std::make_unique<OvxDOMNode>(node, document);
    }
}

/// The wrapper of the node that `operation` gets from the library document.
template <class Wrapper, class Operation>
Wrapper* Ask(OvxDOMDocument& document, Operation operation) {
    DOMDocument* library = xml::Unwrap(&document);
    DOMNode* node = library ? xml::Attempt([&] { return operation(*library); }) : nullptr;
    return static_cast<Wrapper*>(document.GetNode(node));
}

} // namespace

OvxDOMDocument::OvxDOMDocument(void* libraryDocument, OvxWrapperRegistry<OvxDOMDocument>* registry, Ownership ownership)
    : m_document(libraryDocument), m_registry(registry), m_ownership(ownership) {}

OvxDOMElement* OvxDOMDocument::createElement(const wchar_t* tagName) {
    return Ask<OvxDOMElement>(
        *this, [&](DOMDocument& library) { return library.createElement(OvxDovXercesXMLString(tagName)); });
}

OvxDOMProcessingInstruction* OvxDOMDocument::createProcessingInstruction(const wchar_t* target, const wchar_t* data) {
    return Ask<OvxDOMProcessingInstruction>(*this, [&](DOMDocument& library) {
        return library.createProcessingInstruction(OvxDovXercesXMLString(target), OvxDovXercesXMLString(data));
    });
}

OvxDOMElement* OvxDOMDocument::getDocumentElement() {
    return Ask<OvxDOMElement>(*this, [](DOMDocument& library) { return library.getDocumentElement(); });
}

OvxDOMNode* OvxDOMDocument::getFirstChild() {
    return Ask<OvxDOMNode>(*this, [](DOMDocument& library) { return library.getFirstChild(); });
}

OvxDOMNode* OvxDOMDocument::getNextSibling() {
    return Ask<OvxDOMNode>(*this, [](DOMDocument& library) { return library.getNextSibling(); });
}

OvxDOMNode* OvxDOMDocument::insertBefore(OvxDOMProcessingInstruction* newChild, OvxDOMNode* refChild) {
    DOMNode* inserted = xml::Unwrap(newChild);
    DOMNode* successor = xml::Unwrap(refChild);
    if (!inserted || !successor)
        return nullptr;
    return Ask<OvxDOMNode>(*this, [&](DOMDocument& library) { return library.insertBefore(inserted, successor); });
}

void OvxDOMDocument::release() {
    m_ownership = Ownership::Owned;
    delete this;
}

OvxDOMNode* OvxDOMDocument::GetNode(void* libraryNode) {
    if (!libraryNode)
        return nullptr;
    std::unique_ptr<OvxDOMNode>& wrapper = m_nodes[libraryNode];
    if (!wrapper)
        wrapper = MakeWrapper(static_cast<DOMNode*>(libraryNode), this);
    return wrapper.get();
}

void OvxDOMDocument::OnDelete() {
    if (m_registry)
        std::exchange(m_registry, nullptr)->Forget(this);
    m_nodes.clear();
    if (m_document && m_ownership == Ownership::Owned)
        xml::Unwrap(this)->release();
    m_document = nullptr;
}

} // namespace ovbase
