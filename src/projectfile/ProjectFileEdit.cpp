#include "projectfile/ProjectFileEdit.h"

#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Text.h"

namespace ovbase::projectfile {

using namespace projectxml;

DOMElement* FindProjectRoot(const DOMDocument& document, bool viewerToo) {
    for (DOMElement* element : Children(&document)) {
        if (IsNamed(element, L"orvane_project") || (viewerToo && IsNamed(element, L"orvane_viewer_project")))
            return element;
    }
    return nullptr;
}

xml::Document ParseProjectFile(const std::wstring& path) {
    std::string error;
    xml::Document document = xml::ParseFile(path, &error, xml::kProjectFileBounds);
    if (!document)
        LogError("cannot read " + platform::ToUtf8(path) + ": " + error);
    return document;
}

bool EditProjectFile(const std::wstring& path, const std::function<bool(DOMElement& root)>& edit) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return false;
    const xml::Document document = ParseProjectFile(path);
    if (!document)
        return false;
    DOMElement* root = FindProjectRoot(*document, false);
    try {
        if (!root || !edit(*root))
            return true;
    } catch (const xercesc::DOMException&) {
        return Fail("the project file cannot be edited");
    }
    std::string error;
    if (!xml::WriteFile(*document, path, &error))
        return Fail("cannot write " + platform::ToUtf8(path) + ": " + error);
    return true;
}

} // namespace ovbase::projectfile
