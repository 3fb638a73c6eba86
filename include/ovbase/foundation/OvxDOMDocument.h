#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvxDOMNode.h"
#include "ovbase/foundation/OvxWrapperRegistry.h"

#include <memory>
#include <unordered_map>

namespace ovbase {

/// A document and the owner of the wrappers of its nodes.
class OVBASE_API OvxDOMDocument {
public:
    /// Whether the library document is freed along with the wrapper. `release` frees it in either case.
    enum class Ownership { Borrowed, Owned };

    /// `registry` is where the wrapper is about to be added, if anywhere.
    explicit OvxDOMDocument(void* libraryDocument, OvxWrapperRegistry<OvxDOMDocument>* registry = nullptr,
                            Ownership ownership = Ownership::Borrowed);
    OvxDOMDocument(const OvxDOMDocument&) = delete;
    OvxDOMDocument& operator=(const OvxDOMDocument&) = delete;
    virtual ~OvxDOMDocument() { OnDelete(); }

    /// Null for a name that XML does not allow.
    OvxDOMElement* createElement(const wchar_t* tagName);
    OvxDOMProcessingInstruction* createProcessingInstruction(const wchar_t* target, const wchar_t* data);

    OvxDOMElement* getDocumentElement();
    OvxDOMNode* getFirstChild();
    OvxDOMNode* getNextSibling();

    /// Null when either node is null, or `refChild` is no child of the document.
    OvxDOMNode* insertBefore(OvxDOMProcessingInstruction* newChild, OvxDOMNode* refChild);

    /// Frees the library document and deletes this wrapper.
    void release();

    /// The one wrapper of a library node, of the class that fits its type.
    OvxDOMNode* GetNode(void* libraryNode);

    /// The library's DOMDocument.
    void* GetDOMDocument() const { return m_document; }

    /// Deletes the node wrappers and lets go of the library document and the registry.
    void OnDelete();

private:
    void* m_document;
    OvxWrapperRegistry<OvxDOMDocument>* m_registry;
    Ownership m_ownership;
    std::unordered_map<void*, std::unique_ptr<OvxDOMNode>> m_nodes;
};

} // namespace ovbase
