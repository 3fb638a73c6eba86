/*
 * Moves the descriptions of grid point clouds between OvmFiles and the "griddata" elements under
 * "pocfiles" in a project file. Reading parses the file and turns usable elements into managers
 * through ReadGridDataElement. Writing takes two routes: managers go through WriteGridDataElement,
 * either into a document the caller is building or into an existing file, while
 * OverwriteFilesWithGridPocInfo writes a bare element from a folder and widths and also turns on
 * the background cloud of a view. Changes to existing files run as callbacks of EditProjectFile.
 */
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/draw/OvuFunc.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/projectfile/OvuProjectFile.h"
#include "ovbase/spatial/OvuGridPointCloudInfoManager.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "projectfile/ProjectFileEdit.h"
#include "projectfile/ProjectSections.h"

#include <algorithm>

namespace ovbase {
namespace projectfile {

using namespace projectxml;

// Gathers the values first and creates the manager last, so a refused element leaves nothing
// behind in `files`. A folder and at least one width above 0 are required; a missing revision
// becomes -1 and a missing "visible" means shown.
bool ReadGridDataElement(const DOMElement& element, OvmFiles& files) {
    const std::wstring folder = Attribute(&element, L"folder").value_or(L"");
    const int revision = AttributeInt(&element, L"revision", -1);
    bool visible = true;
    ReadAttributeBool(&element, L"visible", visible);
    std::wstring name;
    std::vector<double> widths;
    for (const DOMElement* child : Children(&element)) {
        if (IsNamed(child, L"name")) {
            // An empty "name" does not wipe out one read earlier; of several filled ones the last
            // counts.
            std::wstring joined = JoinedText(child);
            if (!joined.empty())
                name = std::move(joined);
        } else if (IsNamed(child, L"gridwidth")) {
            double width = 0.0;
            if (ReadOwnDouble(child, width) && width > 0.0)
                widths.push_back(width);
        }
    }
    if (folder.empty() || widths.empty())
        return false;
    // The file may list widths in any order, the manager gets them ascending: 0.5, -1 and 0.2
    // become 0.2 and 0.5.
    std::ranges::sort(widths);
    const int index = files.CreateGridPocInfoManager();
    if (index < 0)
        return false;
    OvuGridPointCloudInfoManager& grid = *files.GetGridPocInfoManagerArray()[static_cast<std::size_t>(index)];
    grid.ModifyGridPocWidth() = widths;
    grid.SetGridPocFolder(folder);
    grid.SetGeneratedRevisionNumber(revision);
    grid.SetGridPocName(name);
    grid.SetShow(visible);
    return true;
}

} // namespace projectfile

namespace {

using namespace projectxml;

// Writes the attributes and children that ReadGridDataElement looks for; the two must change
// together.
void WriteGridDataElement(const std::wstring& baseFolder, const OvuGridPointCloudInfoManager& grid,
                          DOMElement& parent) {
    DOMElement& element = *AppendElement(parent, L"griddata");
    SetAttribute(element, L"revision", std::to_wstring(grid.GetGeneratedRevisionNumber()));
    std::wstring folder = grid.GetGridPocFolder();
    // A full path is shortened by the base folder, so that the entry does not depend on where the
    // project lies. A folder that is already relative is written as it stands.
    if (OrvaneBaseEnv::IsFullPath(folder.c_str()))
        OvuFunc::DeleteBasePath(folder, baseFolder);
    SetAttribute(element, L"folder", folder);
    SetAttribute(element, L"visible", grid.IsShow() ? L"yes" : L"no");
    AddTextChildElement(element, L"name", grid.GetGridPocName());
    for (const double width : grid.GetGridPocWidth())
        AppendDouble(element, L"gridwidth", width);
}

} // namespace

// Adds to the managers already in `files` and returns true when at least one element was usable.
// With stopAtFirst it returns after the first usable one, leaving the others unread.
bool OvuProjectFile::ReadGridPocInfoFromQvprojx(const std::wstring& path, OvmFiles& files, bool stopAtFirst) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    // Only fails the reading.
    if (!platform::FoundFile(path))
        return Fail();
    // Declared before the document, so that it is destroyed after it: Xerces has to stay
    // initialised while the DOM tree exists.
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return Fail();
    const xml::Document document = projectfile::ParseProjectFile(path);
    if (!document)
        return Fail();
    bool read = false;
    const DOMElement* root = projectfile::FindProjectRoot(*document, false);
    for (const DOMElement* section : Children(root, L"pocfiles")) {
        for (const DOMElement* element : Children(section, L"griddata")) {
            // The call stands left of || so that it runs for every element visited. The other way
            // round, reading would stop after the first success.
            read = projectfile::ReadGridDataElement(*element, files) || read;
            if (read && stopAtFirst)
                return true;
        }
    }
    return read;
}

// Reads into a throwaway OvmFiles, so the answer follows the rules of real reading: a "griddata"
// without a folder or a positive width does not count as existing.
bool OvuProjectFile::IsExistGridPocInfoFromQvprojx(const std::wstring& path) {
    OvmFiles scratch;
    return ReadGridPocInfoFromQvprojx(path, scratch, true);
}

// Null managers are skipped, and with onlyShown the hidden ones too. Having nothing to write is
// still a success; false means that the document or the parent is missing.
bool OvuProjectFile::AddGridPocInfoElement(OvmFiles& files, OvxDOMDocument* document, OvxDOMElement* parent,
                                           bool onlyShown) {
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    DOMElement* element = xml::Unwrap(parent);
    if (!xml::Unwrap(document) || !element)
        return Fail("no document to write into");
    const std::wstring base = files.GetDataFolder().GetSessionFolderW();
    for (const OvuGridPointCloudInfoManager* grid : files.GetGridPocInfoManagerArray()) {
        if (grid && (!onlyShown || grid->IsShow()))
            WriteGridDataElement(base, *grid, *element);
    }
    return true;
}

// Appends to the first "pocfiles", creating it when needed. Entries already there are neither
// compared nor replaced.
bool OvuProjectFile::AddOneGridPocInfoElementToXml(const std::wstring& path, const std::wstring& baseFolder,
                                                   const OvuGridPointCloudInfoManager* manager) {
    if (!manager)
        return false;
    return projectfile::EditProjectFile(path, [&](DOMElement& root) {
        DOMElement* section = FirstChild(&root, L"pocfiles");
        if (!section)
            section = AppendElement(root, L"pocfiles");
        WriteGridDataElement(baseFolder, *manager, *section);
        return true;
    });
}

// The folder is stored exactly as passed. Give it a folder and a positive width, or
// ReadGridDataElement will turn the new element down. As no revision or visibility is written, it
// reads back with revision -1 and shown.
bool OvuProjectFile::OverwriteFilesWithGridPocInfo(const std::wstring& path, const std::vector<double>& widths,
                                                   const std::wstring& folder) {
    return projectfile::EditProjectFile(path, [&](DOMElement& root) {
        DOMElement* section = nullptr;
        DOMElement* view = nullptr;
        // One pass finds the first "pocfiles" and the last "view" of the first "views" that has
        // one. An empty "views" does not end the search.
        for (DOMElement* child : Children(&root)) {
            if (!section && IsNamed(child, L"pocfiles"))
                section = child;
            if (!view && IsNamed(child, L"views")) {
                const std::vector<DOMElement*> views = Children(child, L"view");
                if (!views.empty())
                    view = views.back();
            }
            if (section && view)
                break;
        }
        if (!section)
            section = AppendElement(root, L"pocfiles");
        DOMElement& element = *AppendElement(*section, L"griddata");
        SetAttribute(element, L"folder", folder);
        for (const double width : widths)
            AppendDouble(element, L"gridwidth", width);
        // Without a view there is nowhere to put the flag, and the grid entry is written all the
        // same.
        if (view) {
            const std::vector<DOMElement*> flags = Children(view, L"show_background_pointcloud");
            for (DOMElement* flag : flags)
                ReplaceText(*flag, L"yes");
            if (flags.empty())
                AddTextChildElement(*view, L"show_background_pointcloud", L"yes");
        }
        return true;
    });
}

} // namespace ovbase
