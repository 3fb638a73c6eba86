#include "ovbase/foundation/OvxDOMNode.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDovXercesString.h"

namespace ovbase {

using xercesc::DOMNamedNodeMap;

OvxDOMNode* OvxDOMNamedNodeMap::getNamedItem(const wchar_t* name) {
    if (!m_map || !m_document)
        return nullptr;
    return m_document->GetNode(static_cast<DOMNamedNodeMap*>(m_map)->getNamedItem(OvxDovXercesXMLString(name)));
}

OvxDOMNode* OvxDOMNamedNodeMap::item(unsigned long index) {
    return m_map && m_document ? m_document->GetNode(static_cast<DOMNamedNodeMap*>(m_map)->item(index)) : nullptr;
}

unsigned long OvxDOMNamedNodeMap::getLength() const {
    return m_map ? static_cast<DOMNamedNodeMap*>(m_map)->getLength() : 0;
}

void OvxDOMNamedNodeMap::OnDelete() {
    m_map = nullptr;
    m_document = nullptr;
}

const wchar_t* OvxDOMNode::getNodeName() const {
    return m_node ? Keep(xml::Unwrap(this)->getNodeName()) : nullptr;
}

const wchar_t* OvxDOMNode::getNodeValue() const {
    return m_node ? Keep(xml::Unwrap(this)->getNodeValue()) : nullptr;
}

OvxDOMNode* OvxDOMNode::appendChild(OvxDOMNode* child) {
    if (!m_node || !xml::Unwrap(child))
        return nullptr;
    return Wrap(xml::Attempt([&] { return xml::Unwrap(this)->appendChild(xml::Unwrap(child)); }));
}

OvxDOMNode* OvxDOMNode::getFirstChild() const {
    return m_node ? Wrap(xml::Unwrap(this)->getFirstChild()) : nullptr;
}

OvxDOMNode* OvxDOMNode::getNextSibling() const {
    return m_node ? Wrap(xml::Unwrap(this)->getNextSibling()) : nullptr;
}

OvxDOMNamedNodeMap* OvxDOMNode::getAttributes() {
    if (m_node && !m_attributes) {
        if (DOMNamedNodeMap* map = xml::Unwrap(this)->getAttributes())
            m_attributes = std::make_unique<OvxDOMNamedNodeMap>(map, m_document);
    }
    return m_attributes.get();
}

void OvxDOMNode::OnDelete() {
    m_node = nullptr;
    m_document = nullptr;
    m_attributes.reset();
}

const wchar_t* OvxDOMNode::Keep(const char16_t* text) const {
    return text ? m_returnedTexts.insert(xml::ToWide(text)).first->c_str() : nullptr;
}

OvxDOMNode* OvxDOMNode::Wrap(void* libraryNode) const {
    return m_document ? m_document->GetNode(libraryNode) : nullptr;
}

void OvxDOMElement::setTextContent(const wchar_t* text) {
    if (xercesc::DOMElement* element = xml::Unwrap(this))
        element->setTextContent(OvxDovXercesXMLString(text));
}

bool OvxDOMElement::setAttribute(const wchar_t* name, const wchar_t* value) {
    xercesc::DOMElement* element = xml::Unwrap(this);
    return element && xml::Attempt([&] {
               element->setAttribute(OvxDovXercesXMLString(name), OvxDovXercesXMLString(value));
               return true;
           });
}

} // namespace ovbase
