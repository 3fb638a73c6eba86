/*
 * Replaces marked placeholder sections of a project file with the sections of a separately
 * exported file. JudgePrimitiveExistButNotExported tells whether a project holds such a
 * placeholder, and MergeFileFromPrimitiveModelXml fills the placeholders in. The merge works on
 * the parsed document and writes it once at the end, so a failure before that leaves the project
 * file as it was.
 */
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"
#include "projectfile/ProjectFileEdit.h"

namespace ovbase {
namespace {

using namespace projectxml;

bool IsMarked(const DOMElement& section) {
    bool marked = false;
    ReadAttributeBool(&section, OvuProjectFile::GetXmlPrimitiveModelExistButNotExportedAttrName(), marked);
    return marked;
}

/// The first element of that name anywhere in the document, in document order.
DOMElement* FirstElementNamed(const DOMDocument& document, const XMLCh* name) {
    xercesc::DOMNodeList* found = document.getElementsByTagName(name);
    // The list is searched by tag name and holds elements, which is what allows the cast from a
    // node.
    return found && found->getLength() > 0 ? static_cast<DOMElement*>(found->item(0)) : nullptr;
}

} // namespace

bool OvuProjectFile::JudgePrimitiveExistButNotExported(const std::wstring& path) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    // Only answers no; the file is parsed, not changed.
    if (!platform::FoundFile(path))
        return false;
    // Declared before the document, so it is destroyed after it: the parsed tree must be gone
    // before Xerces is shut down.
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return false;
    std::string error;
    const xml::Document document = xml::ParseFile(path, &error, xml::kProjectFileBounds);
    if (!document) {
        LogWarning("cannot read " + platform::ToUtf8(path) + ": " + error);
        return false;
    }
    const DOMElement* root = projectfile::FindProjectRoot(*document, false);
    const DOMElement* section = FirstChild(root, GetXmlPrimitiveModelElemName());
    // A project without the section gives the same answer as one whose section is not marked.
    return section && IsMarked(*section);
}

bool OvuProjectFile::MergeFileFromPrimitiveModelXml(const std::wstring& path, const std::wstring& exportedPath) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    // These pick the message of a merge that fails; neither file is changed then.
    if (!platform::FoundFile(path))
        return Fail("xml file not exist");
    if (!platform::FoundFile(exportedPath))
        return Fail("primitive model xml file not exist");
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return Fail("Failed to initialize xerces.");
    std::string error;
    const xml::Document project = xml::ParseFile(path, &error, xml::kProjectFileBounds);
    if (!project) {
        LogWarning("cannot read " + platform::ToUtf8(path) + ": " + error);
        return Fail("failed to open xml file");
    }
    const xml::Document exported = xml::ParseFile(exportedPath, &error, xml::kProjectFileBounds);
    if (!exported) {
        LogWarning("cannot read " + platform::ToUtf8(exportedPath) + ": " + error);
        return Fail("failed to open primitive model xml file");
    }

    bool changed = false;
    try {
        const DOMElement* exportedRoot = projectfile::FindProjectRoot(*exported, false);
        for (const DOMElement* section : Children(exportedRoot)) {
            // Looked up afresh for each section, as an earlier pass may have replaced the element.
            // A second section of the same name then finds the imported copy, and replaces it only
            // if that is marked as well.
            DOMElement* target = FirstElementNamed(*project, section->getTagName());
            if (!target || !IsMarked(*target))
                continue;
            // A node belongs to the document that made it, so the section is copied, with
            // everything below it, into the project's document first.
            DOMNode* copy = project->importNode(section, true);
            if (!copy)
                return Fail("failed to import node");
            DOMElement* root = projectfile::FindProjectRoot(*project, false);
            if (!root)
                return Fail("failed to find orvane_project node");
            // A placeholder deeper than the root's own sections cannot be replaced there; the file stays as it was.
            if (target->getParentNode() != root)
                return false;
            // replaceChild hands back the old node, which is released here; `target` must not be
            // used after this.
            root->replaceChild(copy, target)->release();
            changed = true;
        }
    } catch (const xercesc::DOMException&) {
        return false;
    }
    // With no placeholder to fill, the merge counts as done and the file is not rewritten.
    if (!changed)
        return true;
    if (!xml::WriteFile(*project, path, &error))
        return Fail("cannot write the project file: " + error);
    return true;
}

} // namespace ovbase
