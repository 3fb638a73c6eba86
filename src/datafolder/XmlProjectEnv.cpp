/*
 * Reads version and revision values from the env block of an XML project file, and stamps a new
 * revision number into it. Both directions parse the file into a DOM and find the block through
 * the same lookup, so they agree on which one counts. Reading leaves a value at its initial state
 * when the file, the block or the item is missing. Writing changes the DOM first and writes the
 * file only once that succeeded.
 */
#include "datafolder/XmlProjectEnv.h"

#include "foundation/Xml.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <charconv>
#include <vector>

// TODO(projectfile): answer through OvuProjectFile::ReadEnvInfoFromQvprojx and
// OvuProjectFile::OverwriteFilesWithChangingRevisionNumber once they exist, and remove this reading of the env block.
namespace ovbase::datafolder {
namespace {

using xercesc::DOMElement;

// Each view must cover a whole literal: createElement gets data() alone and relies on the
// terminating zero.
constexpr std::u16string_view kRootName = u"orvane_project";
constexpr std::u16string_view kEnvName = u"env";
constexpr std::u16string_view kRevisionName = u"project_revision";

std::vector<DOMElement*> ChildElements(const DOMElement& parent, std::u16string_view name) {
    std::vector<DOMElement*> elements;
    for (DOMElement* child = parent.getFirstElementChild(); child; child = child->getNextElementSibling()) {
        if (name == child->getTagName())
            elements.push_back(child);
    }
    return elements;
}

/// The number that the text starts with, after blanks, as a formatted stream reads it.
template <class Number>
Number LeadingNumber(const std::wstring& text, Number fallback) {
    const std::string narrow = platform::ToUtf8(text);
    // For text without a non-blank, the search gives npos, and the modulo keeps the offset within
    // the string: three blanks give npos % 4 = 3, the end, where from_chars fails and the fallback
    // is returned. For "  42b" it is 2 % 6 = 2, and the value is 42.
    const char* begin = narrow.c_str() + narrow.find_first_not_of(" \t\r\n") % (narrow.size() + 1);
    Number value{};
    const auto [end, error] = std::from_chars(begin, narrow.c_str() + narrow.size(), value);
    return error == std::errc() ? value : fallback;
}

/// The env block of an "orvane_project" root; null for anything else.
DOMElement* FindEnv(const xercesc::DOMDocument& document) {
    DOMElement* root = document.getDocumentElement();
    if (!root || kRootName != root->getTagName())
        return nullptr;
    const std::vector<DOMElement*> envs = ChildElements(*root, kEnvName);
    return envs.empty() ? nullptr : envs.front();
}

} // namespace

XmlProjectEnv ReadXmlProjectEnv(const std::wstring& xmlFile) {
    XmlProjectEnv env;
    // Declared before the document, so that it is destroyed after it.
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized() || !platform::IsFile(xmlFile))
        return env;
    const xml::Document document = xml::ParseFile(xmlFile);
    const DOMElement* block = document ? FindEnv(*document) : nullptr;
    if (!block)
        return env;
    // A later item of the same name overwrites an earlier one, so the last counts.
    for (DOMElement* item = block->getFirstElementChild(); item; item = item->getNextElementSibling()) {
        const std::u16string_view name = item->getTagName();
        const std::wstring text = xml::ToWide(item->getTextContent());
        if (name == u"aboutbox_version")
            env.aboutBoxVersion = text;
        else if (name == u"pt_schema_version")
            env.ptSchemaVersion = LeadingNumber<std::uint32_t>(text, 0);
        else if (name == u"dr_schema_version")
            env.drSchemaVersion = LeadingNumber<std::uint32_t>(text, 0);
        else if (name == kRevisionName)
            env.projectRevision = LeadingNumber<int>(text, 0);
        else if (name == u"viewer_model")
            env.viewerModel = text == L"yes" || text == L"true";
    }
    return env;
}

bool WriteXmlProjectRevision(const std::wstring& xmlFile, int revision) {
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized() || !platform::IsFile(xmlFile))
        return false;
    std::string error;
    const xml::Document document = xml::ParseFile(xmlFile, &error);
    if (!document)
        return Fail("cannot read " + platform::ToUtf8(xmlFile) + ": " + error);
    DOMElement* root = document->getDocumentElement();
    // Another kind of root has no revision to stamp: that is success, and the file stays
    // untouched.
    if (!root || kRootName != root->getTagName())
        return true;

    const std::u16string number = platform::ToUtf16(std::to_string(revision));
    const auto stamp = [&] {
        DOMElement* env = FindEnv(*document);
        // A missing block or item is created, so the revision is stamped even where none stood
        // before.
        if (!env)
            env = static_cast<DOMElement*>(root->appendChild(document->createElement(kEnvName.data())));
        std::vector<DOMElement*> items = ChildElements(*env, kRevisionName);
        if (items.empty())
            items.push_back(static_cast<DOMElement*>(env->appendChild(document->createElement(kRevisionName.data()))));
        // Duplicates all get the number, so no stale one is left for a reader to pick.
        for (DOMElement* item : items)
            item->setTextContent(number.c_str());
        return true;
    };
    return (xml::Attempt(stamp) && xml::WriteFile(*document, xmlFile, &error)) ||
           Fail("cannot write " + platform::ToUtf8(xmlFile) + ": " + error);
}

} // namespace ovbase::datafolder
