#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvxDOMBuilder.h"
#include "ovbase/foundation/OvxDOMDocument.h"
#include "ovbase/foundation/OvxDOMWriter.h"
#include "ovbase/foundation/OvxWrapperRegistry.h"

#include <memory>

// The Ovx wrappers let a host build, parse and write XML without the XML library's headers. Use them under an
// OvxXMLPlatformUtils::UseXML guard, on one thread at a time. They neither throw nor log: a failure is null or false.
// Each belongs to the wrapper that made it, and lives until it is released or its owner ends.
namespace ovbase {

class OVBASE_API OvxDOMImplementationLS {
public:
    static constexpr short kModeSynchronous = 1;

    explicit OvxDOMImplementationLS(void* libraryImplementation) : m_library(libraryImplementation) {}
    virtual ~OvxDOMImplementationLS() = default;

    /// Null for any mode but the synchronous one. Builders do not validate, so the schema type has no effect.
    OvxDOMBuilder* createDOMBuilder(short mode, const wchar_t* schemaType);
    OvxDOMWriter* createDOMWriter();

    /// The caller becomes the owner, and must delete the wrapper before this implementation ends.
    void EraseBuilder(OvxDOMBuilder* builder) { m_builders.Forget(builder); }
    void EraseWriter(OvxDOMWriter* writer) { m_writers.Forget(writer); }

protected:
    void* GetLibraryImplementation() const { return m_library; }

private:
    void* m_library;
    OvxWrapperRegistry<OvxDOMBuilder> m_builders;
    OvxWrapperRegistry<OvxDOMWriter> m_writers;
};

class OVBASE_API OvxDOMImplementation : public OvxDOMImplementationLS {
public:
    using OvxDOMImplementationLS::OvxDOMImplementationLS;

    /// `qualifiedName` names the root element. Document types are not supported: null unless `documentType` is null.
    OvxDOMDocument* createDocument(const wchar_t* namespaceUri, const wchar_t* qualifiedName, const void* documentType,
                                   bool standalone);

    /// As EraseBuilder.
    void EraseDocument(OvxDOMDocument* document) { m_documents.Forget(document); }

    /// Deletes the documents that createDocument made.
    void OnDelete() { m_documents.Clear(); }

private:
    OvxWrapperRegistry<OvxDOMDocument> m_documents;
};

/// The owner of all wrappers. The first guard makes its single instance and the last one deletes it.
class OVBASE_API OvxDOMImplementationRegistry {
public:
    static void Initialize();
    static void Terminate();

    /// Null without an instance, or when the library lacks the features (such as "LS"). Once there is an
    /// implementation, it is the answer whatever features are named.
    static OvxDOMImplementation* getDOMImplementation(const wchar_t* features);

    virtual ~OvxDOMImplementationRegistry();

private:
    OvxDOMImplementationRegistry();

    static OvxDOMImplementationRegistry* s_pImplRegist;

    std::unique_ptr<OvxDOMImplementation> m_implementation;
};

} // namespace ovbase
