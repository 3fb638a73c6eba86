#include "ovbase/foundation/OvxDOMWriter.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvxDOMImplementation.h"
#include "ovbase/foundation/OvxDovXercesString.h"

#include "platform/File.h"

#include <utility>

namespace ovbase {

using xercesc::DOMLSSerializer;

OvxLocalFileFormatTarget::OvxLocalFileFormatTarget(const wchar_t* path) : m_path(platform::SystemPath(path).string()) {}

OvxLocalFileFormatTarget::OvxLocalFileFormatTarget(const char* path) : m_path(platform::SystemPath(path).string()) {}

void OvxDOMWriter::setFeature(const wchar_t* name, bool state) {
    if (!m_serializer)
        return;
    xercesc::DOMConfiguration* configuration = static_cast<DOMLSSerializer*>(m_serializer)->getDomConfig();
    const OvxDovXercesXMLString feature(name);
    if (configuration->canSetParameter(feature, state))
        configuration->setParameter(feature, state);
}

bool OvxDOMWriter::writeNode(OvxLocalFileFormatTarget* target, const OvxDOMDocument& document) {
    const xercesc::DOMDocument* content = xml::Unwrap(&document);
    if (!m_serializer || !target || !content)
        return false;
    const std::optional<std::string> bytes = xml::Serialize(*content, *static_cast<DOMLSSerializer*>(m_serializer));
    return bytes && platform::ReplaceFile(target->m_path, *bytes);
}

void OvxDOMWriter::OnDelete() {
    if (m_implementation)
        std::exchange(m_implementation, nullptr)->EraseWriter(this);
    if (m_serializer)
        static_cast<DOMLSSerializer*>(std::exchange(m_serializer, nullptr))->release();
}

} // namespace ovbase
