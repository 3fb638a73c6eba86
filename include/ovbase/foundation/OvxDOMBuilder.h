#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxWrapperRegistry.h"

namespace ovbase {

class OvxDOMImplementationLS;

/// Parses documents and owns them.
class OVBASE_API OvxDOMBuilder {
public:
    explicit OvxDOMBuilder(OvxDOMImplementationLS* implementation) : m_implementation(implementation) {}
    virtual ~OvxDOMBuilder() { OnDelete(); }

    /// `uri` is a path or a URL. Null when the document is missing, malformed or has a DTD.
    OvxDOMDocument* parseURI(const char* uri);

    /// The one wrapper of a library document. One that this builder did not parse stays the caller's.
    OvxDOMDocument* GetDocument(void* libraryDocument);

    /// Deletes this builder with its documents.
    void release() { delete this; }

    /// Deletes the documents and leaves the implementation. The builder gives no documents from then on.
    void OnDelete();

private:
    OvxDOMImplementationLS* m_implementation;
    OvxWrapperRegistry<OvxDOMDocument> m_documents;
};

} // namespace ovbase
