#include "ovbase/foundation/OvxDOMImplementation.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDovXercesString.h"

#include <utility>

namespace ovbase {

OvxDOMBuilder* OvxDOMImplementationLS::createDOMBuilder(short mode, const wchar_t*) {
    if (!m_library || mode != kModeSynchronous)
        return nullptr;
    return m_builders.Add(std::make_unique<OvxDOMBuilder>(this));
}

OvxDOMWriter* OvxDOMImplementationLS::createDOMWriter() {
    auto* library = static_cast<xercesc::DOMImplementation*>(m_library);
    return library ? m_writers.Add(std::make_unique<OvxDOMWriter>(library->createLSSerializer(), this)) : nullptr;
}

OvxDOMDocument* OvxDOMImplementation::createDocument(const wchar_t* namespaceUri, const wchar_t* qualifiedName,
                                                     const void* documentType, bool standalone) {
    auto* library = static_cast<xercesc::DOMImplementation*>(GetLibraryImplementation());
    if (!library || documentType)
        return nullptr;

    // To the library, null is not the same as empty.
    const auto orNull = [](const char16_t* text) { return *text ? text : nullptr; };
    xercesc::DOMDocument* document = xml::Attempt([&] {
        return library->createDocument(orNull(OvxDovXercesXMLString(namespaceUri)),
                                       orNull(OvxDovXercesXMLString(qualifiedName)), nullptr);
    });
    if (!document)
        return nullptr;
    document->setXmlStandalone(standalone);
    return m_documents.Add(std::make_unique<OvxDOMDocument>(document, &m_documents, OvxDOMDocument::Ownership::Owned));
}

OvxDOMImplementationRegistry* OvxDOMImplementationRegistry::s_pImplRegist = nullptr;

// The library counts its starts. Having one of its own keeps an instance safe that was made without a guard.
OvxDOMImplementationRegistry::OvxDOMImplementationRegistry() {
    xercesc::XMLPlatformUtils::Initialize("en_US");
}

OvxDOMImplementationRegistry::~OvxDOMImplementationRegistry() {
    m_implementation.reset();
    xercesc::XMLPlatformUtils::Terminate();
}

void OvxDOMImplementationRegistry::Initialize() {
    if (!s_pImplRegist)
        s_pImplRegist = new OvxDOMImplementationRegistry;
}

void OvxDOMImplementationRegistry::Terminate() {
    delete std::exchange(s_pImplRegist, nullptr);
}

OvxDOMImplementation* OvxDOMImplementationRegistry::getDOMImplementation(const wchar_t* features) {
    if (!s_pImplRegist)
        return nullptr;
    std::unique_ptr<OvxDOMImplementation>& kept = s_pImplRegist->m_implementation;
    if (!kept) {
        if (auto* library = xercesc::DOMImplementationRegistry::getDOMImplementation(OvxDovXercesXMLString(features)))
            kept = std::make_unique<OvxDOMImplementation>(library);
    }
    return kept.get();
}

} // namespace ovbase
