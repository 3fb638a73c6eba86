#pragma once

#include "ovbase/foundation/Export.h"

#include <memory>
#include <set>
#include <string>

namespace ovbase {

class OvxDOMDocument;
class OvxDOMNode;

/// The attributes of an element.
class OVBASE_API OvxDOMNamedNodeMap {
public:
    OvxDOMNamedNodeMap(void* libraryMap, OvxDOMDocument* document) : m_map(libraryMap), m_document(document) {}
    OvxDOMNamedNodeMap(const OvxDOMNamedNodeMap&) = delete;
    OvxDOMNamedNodeMap& operator=(const OvxDOMNamedNodeMap&) = delete;
    virtual ~OvxDOMNamedNodeMap() = default;

    OvxDOMNode* getNamedItem(const wchar_t* name);
    OvxDOMNode* item(unsigned long index);
    unsigned long getLength() const;

    /// The map is empty from then on.
    void OnDelete();

private:
    void* m_map;
    OvxDOMDocument* m_document;
};

/// A node of a document, which owns the wrapper. The texts that it returns last as long as the wrapper.
class OVBASE_API OvxDOMNode {
public:
    /// `libraryNode` points to a DOMNode, not to one of its subclasses.
    OvxDOMNode(void* libraryNode, OvxDOMDocument* document) : m_node(libraryNode), m_document(document) {}
    virtual ~OvxDOMNode() = default;

    const wchar_t* getNodeName() const;
    /// Null for an element.
    const wchar_t* getNodeValue() const;

    /// Null when the child cannot go here, for instance because it is of another document.
    OvxDOMNode* appendChild(OvxDOMNode* child);
    OvxDOMNode* getFirstChild() const;
    OvxDOMNode* getNextSibling() const;

    /// Null for anything but an element.
    OvxDOMNamedNodeMap* getAttributes();

    /// The library's DOMNode.
    void* GetDOMNode() const { return m_node; }

    /// Every operation gives null, or does nothing, from then on.
    void OnDelete();

private:
    const wchar_t* Keep(const char16_t* text) const;
    OvxDOMNode* Wrap(void* libraryNode) const;

    void* m_node;
    OvxDOMDocument* m_document;
    std::unique_ptr<OvxDOMNamedNodeMap> m_attributes;
    mutable std::set<std::wstring> m_returnedTexts;
};

class OVBASE_API OvxDOMElement : public OvxDOMNode {
public:
    using OvxDOMNode::OvxDOMNode;

    const wchar_t* getTagName() const { return getNodeName(); }

    /// Replaces all children.
    void setTextContent(const wchar_t* text);
    /// False for a name that XML does not allow.
    bool setAttribute(const wchar_t* name, const wchar_t* value);
};

class OVBASE_API OvxDOMAttr : public OvxDOMNode {
public:
    using OvxDOMNode::OvxDOMNode;

    const wchar_t* getName() const { return getNodeName(); }
    const wchar_t* getValue() const { return getNodeValue(); }
};

class OVBASE_API OvxDOMCharacterData : public OvxDOMNode {
public:
    using OvxDOMNode::OvxDOMNode;

    const wchar_t* getData() const { return getNodeValue(); }
};

class OVBASE_API OvxDOMText : public OvxDOMCharacterData {
public:
    using OvxDOMCharacterData::OvxDOMCharacterData;
};

class OVBASE_API OvxDOMProcessingInstruction : public OvxDOMNode {
public:
    using OvxDOMNode::OvxDOMNode;
};

} // namespace ovbase
