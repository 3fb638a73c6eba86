#include "ovbase/foundation/OvxDOMBuilder.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDOMImplementation.h"

#include <utility>

namespace ovbase {

OvxDOMDocument* OvxDOMBuilder::parseURI(const char* uri) {
    xml::Document parsed = m_implementation && uri ? xml::ParseUri(uri) : nullptr;
    if (!parsed)
        return nullptr;
    return m_documents.Add(
        std::make_unique<OvxDOMDocument>(parsed.release(), &m_documents, OvxDOMDocument::Ownership::Owned));
}

OvxDOMDocument* OvxDOMBuilder::GetDocument(void* libraryDocument) {
    if (!libraryDocument || !m_implementation)
        return nullptr;
    const auto wrapsIt = [&](const OvxDOMDocument& document) { return document.GetDOMDocument() == libraryDocument; };
    OvxDOMDocument* known = m_documents.FindIf(wrapsIt);
    return known ? known : m_documents.Add(std::make_unique<OvxDOMDocument>(libraryDocument, &m_documents));
}

void OvxDOMBuilder::OnDelete() {
    if (m_implementation)
        std::exchange(m_implementation, nullptr)->EraseBuilder(this);
    m_documents.Clear();
}

} // namespace ovbase
