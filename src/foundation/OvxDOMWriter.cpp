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
    auto& serializer = *static_cast<DOMLSSerializer*>(m_serializer);
    // A document read from a file keeps the white space that laid it out, and the printer puts its own beside it, so
    // each rewrite of the file would add lines. The host's document stays as it is: a copy without it is written.
    xml::Document laidOut;
    if (serializer.getDomConfig()->getParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint)) {
        laidOut = xml::CopyWithoutLayoutWhiteSpace(*content);
        if (!laidOut)
            return false;
        content = laidOut.get();
    }
    const std::optional<std::string> bytes = xml::Serialize(*content, serializer);
    return bytes && platform::ReplaceFile(target->m_path, *bytes);
}

void OvxDOMWriter::OnDelete() {
    if (m_implementation)
        std::exchange(m_implementation, nullptr)->EraseWriter(this);
    if (m_serializer)
        static_cast<DOMLSSerializer*>(std::exchange(m_serializer, nullptr))->release();
}

} // namespace ovbase
