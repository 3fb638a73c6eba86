#pragma once

#include "ovbase/foundation/Export.h"

#include <string>

namespace ovbase {

class OvxDOMDocument;
class OvxDOMImplementationLS;

/// A file to write documents to. What is there stays until a whole document has been written in its place.
class OVBASE_API OvxLocalFileFormatTarget {
public:
    explicit OvxLocalFileFormatTarget(const wchar_t* path);
    explicit OvxLocalFileFormatTarget(const char* path);
    virtual ~OvxLocalFileFormatTarget() = default;

private:
    friend class OvxDOMWriter;

    std::string m_path;
};

class OVBASE_API OvxDOMWriter {
public:
    /// Takes over the serialiser.
    OvxDOMWriter(void* librarySerializer, OvxDOMImplementationLS* implementation)
        : m_serializer(librarySerializer), m_implementation(implementation) {}
    OvxDOMWriter(const OvxDOMWriter&) = delete;
    OvxDOMWriter& operator=(const OvxDOMWriter&) = delete;
    virtual ~OvxDOMWriter() { OnDelete(); }

    /// For instance "format-pretty-print". A feature that the library does not support is ignored.
    virtual void setFeature(const wchar_t* name, bool state);

    /// False, with the file as it was, when it cannot be written or a text has a character that XML forbids.
    bool writeNode(OvxLocalFileFormatTarget* target, const OvxDOMDocument& document);

    /// Frees the serialiser and leaves the implementation. The writer writes nothing from then on.
    void OnDelete();

private:
    void* m_serializer;
    OvxDOMImplementationLS* m_implementation;
};

} // namespace ovbase
