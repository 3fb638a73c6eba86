/*
 * Loads the model part of a project XML file into an OvmFiles, and words the reason when there is
 * nothing to load. Read goes through OvmFiles::ReadProject and then takes the view condition from
 * the file which that call read last; ReadFiles and ReadFilesOfFolder parse one given file. The
 * root's children go, in document order, to the readers of a table, which share one ReadContext.
 * Groups, bodies and instances are created on the spot, while entries collected in the context
 * become objects at the end. A reader ends the whole read by throwing ReadFailure, which
 * ReadSections turns into false.
 */
#include "ovbase/projectfile/OvuProjectFile.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/model/OvmBody.h"
#include "ovbase/model/OvmGroup.h"
#include "ovbase/model/OvmInst.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "projectfile/ProjectFileEdit.h"
#include "projectfile/ProjectSections.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

namespace ovbase {
namespace projectfile {
namespace {

using namespace projectxml;

/// The section readers, in the order of nothing: the file decides the order.
struct SectionReader {
    const wchar_t* name;
    // Returns nothing, so a reader that cannot go on has to throw ReadFailure; a plain return
    // counts as success.
    void (*read)(const DOMElement& section, ReadContext& context);
    /// Logged when the reader gives up; null for an entry without text.
    const char* failure;
};

void ReadEnv(const DOMElement& section, ReadContext& context);
void ReadModelInfo(const DOMElement& section, ReadContext& context);
void ReadPrimitiveModels(const DOMElement& section, ReadContext& context);

// The count has to match the rows: a larger one would add entries whose name and reader are null.
// A section that matches no row, such as "views", is passed over here; ReadViewCondition reads
// that one in a pass of its own.
constexpr std::array<SectionReader, 15> kSectionReaders = {{
    {L"env", ReadEnv, "failed to read env"},
    {L"model_info", ReadModelInfo, nullptr},
    {L"groups", ReadGroups, "failed to read groups"},
    {L"bodies", ReadBodies, nullptr},
    {L"pocfiles", ReadPocFiles, "failed to read pocfiles"},
    {L"cadmodels", ReadCadModelsElement, "failed to read cadmodels"},
    {L"drawings", ReadDrawingsElement, "failed to read drawings"},
    {L"dynamicsensors", ReadDynamicSensorsElement, "failed to read dynamicsensors"},
    {L"layers", ReadLayersElement, "failed to read layers"},
    {L"lanes", ReadLanesElement, "failed to read lanes"},
    {L"notes", ReadNotesElement, "failed to read notes"},
    {L"dimensions", ReadDimensionsElement, "failed to read dimensions"},
    {L"refpoints", ReadRefPointsElement, "failed to read refpoints"},
    {L"primitivemodels", ReadPrimitiveModels, "failed to read primitivemodels"},
    {L"shapes", ReadShapesElement, "failed to read shapes"},
}};

// Only a viewer project needs the save date, and there a missing one ends the read. The date goes
// into each viewer key that is checked, so "env" has to stand in the file ahead of the sections
// whose elements carry keys.
void ReadEnv(const DOMElement& section, ReadContext& context) {
    if (!context.files.IsViewerModel())
        return;
    if (!ReadChildText(&section, L"save_date", context.saveDate))
        throw ReadFailure{};
}

// The code is set even when the section has no "epsg" child; 0 is what it starts from.
void ReadModelInfo(const DOMElement& section, ReadContext& context) {
    int epsg = 0;
    ReadChildInt(&section, L"epsg", epsg);
    context.files.SetEPSG(epsg);
}

// Turns the false of the list reader into the exception by which ReadSections learns of a failure.
void ReadPrimitiveModels(const DOMElement& section, ReadContext& context) {
    if (!ReadPrimitiveModelLists(section, context.files, TargetCadCode(section)))
        throw ReadFailure{};
}

/// The instances of one "parent_instances" element.
std::vector<OvmInst*> ReadInstances(const DOMElement& parentInstances, OvmFiles& files) {
    std::vector<OvmInst*> instances;
    for (const DOMElement* element : Children(&parentInstances, L"instance")) {
        // CreateInst gives the index of the new instance, which is how the object is found in the
        // array of `files`.
        OvmInst* inst = files.GetInstArray()[static_cast<std::size_t>(files.CreateInst())];
        // The values that hold for an instance without these attributes: visible, and not a top
        // one.
        bool visible = true;
        bool top = false;
        ReadAttributeBool(element, L"visible", visible);
        ReadAttributeBool(element, L"top", top);
        inst->SetVisible(visible);
        inst->SetTop(top);
        // An instance with a missing or empty "group_uuid" is given no parent key at all, rather
        // than an empty one.
        std::wstring groupKey;
        if (ReadChildText(element, L"group_uuid", groupKey) && !groupKey.empty())
            inst->SetParentGroupUniqKey(groupKey);
        // Without a matrix in the file the setter is not called, and the instance keeps the one it
        // was created with.
        OvbMatrix4 matrix;
        if (ReadChildMatrix(element, L"relative_transformation_matrix", matrix))
            inst->SetRelativeMatrix(matrix);
        instances.push_back(inst);
    }
    return instances;
}

/// What groups and bodies share: id, visibility, type, name, key, viewer key and the instances that place them.
template <class Node, class SetType>
void ReadTreeNode(const DOMElement& element, Node& node, ReadContext& context, SetType setType) {
    const int id = AttributeInt(&element, L"id", -1);
    bool visible = true;
    ReadAttributeBool(&element, L"visible", visible);
    node.SetId(id);
    node.SetVisible(visible);
    // Groups and bodies keep their type behind different setters, so the caller passes in the one
    // to use. A missing type arrives there as -1.
    setType(AttributeInt(&element, L"type", -1));
    std::wstring name;
    std::wstring key;
    ReadChildText(&element, L"name", name);
    ReadChildText(&element, L"uuid", key);
    node.SetName(name);
    node.SetUniqKey(key);
    // Stands before the id test below, so that the key of a node with an unusable id is checked
    // too; a wrong key ends the read here by an exception.
    CheckViewerKey(context, element, key);
    // The cast lets one comparison cover both ends: a missing id is -1, which becomes 4294967295
    // and is compared as a huge id. A node that is turned away here stays in the model with its
    // name and key, but no instances are created for it.
    if (static_cast<std::uint32_t>(id) > kMaxEntryId)
        return;
    for (const DOMElement* parentInstances : Children(&element, L"parent_instances")) {
        for (OvmInst* inst : ReadInstances(*parentInstances, context.files))
            node.AddParentInst(inst);
    }
}

// A project read with `noOpen` skips the check, and so does one whose root is not that of a viewer
// project. The answer rests on SetViewerModel having been called before the sections are read.
bool ChecksViewerKeys(const ReadContext& context) {
    return context.files.IsViewerModel() && !context.noOpen;
}

// The input is either a text, such as a node's key, or a file size; the template passes it on to
// CalcViewerKey in its own type. A missing "viewer_key" fails the read just as a wrong one does.
template <class Input>
void CheckKey(const ReadContext& context, const DOMNode& element, const Input& input) {
    if (!ChecksViewerKeys(context))
        return;
    const std::optional<std::wstring> key = ChildText(&element, L"viewer_key");
    if (!key)
        FailRead("failed to read viewer_key");
    if (*key != OvmFiles::CalcViewerKey(context.saveDate, input))
        FailRead("viewer_key is wrong");
}

} // namespace

// The default argument is evaluated at the call, so the log entry names the reader that gave up
// and not this function. ReadSections adds the message of the section when the exception passes
// through it.
void FailRead(const char* message, std::source_location site) {
    LogError(message ? message : "", site);
    throw ReadFailure{};
}

// An empty name is not refused: it gives the folder with a backslash at its end. With folder
// "C:\p" and name "a.xml" the result is "C:\p\a.xml".
std::wstring JoinInside(const std::wstring& folder, const std::wstring& name, bool noOpen) {
    std::wstring joined = folder + L"\\" + name;
    if (name.empty() || platform::StaysInsideFolder(platform::SystemPath(name)))
        return joined;
    if (noOpen)
        return joined;
    LogWarning("refused to open " + platform::ToUtf8(joined) + ": the name leads out of its folder");
    return {};
}

void CheckViewerKey(const ReadContext& context, const DOMNode& element, const std::wstring& input) {
    CheckKey(context, element, input);
}

// The test is repeated here although CheckKey makes it as well: the size is an argument, so it
// would be taken, and the file opened, before CheckKey could return. A file that cannot be read
// enters the key as -1.
void CheckViewerKeyOfFileSize(const ReadContext& context, const DOMNode& element, const std::wstring& file) {
    if (ChecksViewerKeys(context))
        CheckKey(context, element, OvuProjectFile::GetFileSize(file.c_str()));
}

// The model's transformation belongs to the section itself and not to a group, so it is read once,
// ahead of the loop.
void ReadGroups(const DOMElement& section, ReadContext& context) {
    OvbMatrix4 transform;
    if (ReadChildMatrix(&section, L"model_transform_matrix", transform))
        context.files.SetModelTransformMatrix(transform);
    for (const DOMElement* element : Children(&section, L"group")) {
        OvmGroup& group = *context.files.GetGroupArray()[static_cast<std::size_t>(context.files.CreateGroup())];
        ReadTreeNode(*element, group, context, [&group](int type) { group.SetAssemblyType(type); });
    }
}

// The original total matrix is the one thing read here that groups do not have; the rest goes
// through ReadTreeNode.
void ReadBodies(const DOMElement& section, ReadContext& context) {
    for (const DOMElement* element : Children(&section, L"body")) {
        OvmBody& body = *context.files.GetBodyArray()[static_cast<std::size_t>(context.files.CreateBody())];
        OvbMatrix4 matrix;
        if (ReadChildMatrix(element, L"org_total_matrix", matrix))
            body.SetOrgTotalMatrix(matrix);
        ReadTreeNode(*element, body, context,
                     [&body](int type) { body.SetBodyType(static_cast<OvmBody::BODY_TYPE>(type)); });
    }
}

} // namespace projectfile

namespace {

using namespace projectxml;
using projectfile::ReadContext;

/// Reads every section of the root in document order. False after the failing site has logged.
bool ReadSections(const DOMElement& root, ReadContext& context) {
    try {
        for (const DOMElement* section : Children(&root)) {
            // The search goes on after a match, which does no harm as the names in the table
            // differ. A section that occurs twice in the file is read twice.
            for (const projectfile::SectionReader& reader : projectfile::kSectionReaders) {
                if (!IsNamed(section, reader.name))
                    continue;
                try {
                    reader.read(*section, context);
                } catch (const projectfile::ReadFailure&) {
                    // Logged on top of the reader's own entry, to tell which section it was in;
                    // the exception then goes on to the outer handler, so no later section is
                    // read.
                    LogError(reader.failure ? reader.failure : "");
                    throw;
                }
            }
        }
    } catch (const projectfile::ReadFailure&) {
        return Fail();
    } catch (const std::exception& exception) {
        // ReadFailure and DOMException do not derive from std::exception, which is why each has a
        // handler of its own. No exception of these three kinds leaves the function.
        return Fail(exception.what());
    } catch (const xercesc::DOMException&) {
        return Fail();
    }
    return true;
}

/// What a project folder passed as a project file holds to be read instead; nothing for any other folder.
std::optional<std::string> WhatAProjectFolderHolds(const std::wstring& folder) {
    const std::string shown = platform::ToUtf8(folder);
    std::vector<OvuProjectRevision> revisions;
    // The test for an empty list also guards the line below, as std::ranges::max must not be given
    // an empty range.
    if (OvuProjectRevisionManagerBase::GetProjectRevisionList(folder, revisions) && !revisions.empty()) {
        const auto newest = std::ranges::max(revisions, {}, &OvuProjectRevision::GetRevisionNumber);
        return fmt::format("{} is a project folder, not a project file: open one of its revisions with "
                           "ReadProject(folder, revision), the newest with ReadProject(folder, {})",
                           shown, newest.GetRevisionNumber());
    }
    std::vector<std::wstring> xmlFiles;
    if (!OvuDataFolder::GetAllProjectFilePath(folder, xmlFiles, OvuDataFolder::FindProjectType::Xml))
        return std::nullopt;
    return fmt::format("{} is a project folder without a saved revision, not a project file: read its project file "
                       "{}, or save a first revision (ChangeSession, then SaveProjectRevision) and open it with "
                       "ReadProject(folder, 1)",
                       shown, platform::ToUtf8(xmlFiles.front()));
}

/// Why a project read finds nothing at `path`; for a project folder, what to read in its place.
std::string NoProjectFileAt(const std::wstring& path) {
    // A folder that holds neither revisions nor a project file falls through to the general
    // wording, which says that it is a folder.
    if (platform::Look(path).info.kind == platform::FileKind::Folder)
        if (std::optional<std::string> instead = WhatAProjectFolderHolds(path))
            return *std::move(instead);
    return projectfile::NoFileToReadAt(path, "project file");
}

} // namespace

// Goes from the broadest cause to the narrowest: the size and kind mean something only once the
// look-up has found an entry, and the file is opened only when none of the earlier causes fits.
std::string projectfile::NoFileToReadAt(const std::wstring& path, std::string_view kind) {
    const std::string shown = platform::ToUtf8(path);
    const platform::LookUp look = platform::Look(path);
    if (look.Unknown())
        return fmt::format("the {} {} cannot be looked at: {}", kind, shown, platform::ErrorText(look.error));
    if (look.Absent())
        return fmt::format("no {} at {}", kind, shown);
    if (look.info.kind == platform::FileKind::Folder)
        return fmt::format("{} is a folder, not a {}", shown, kind);
    if (look.info.size == 0)
        return fmt::format("the {} {} is empty", kind, shown);
    // Opened only for the reason: with no byte allowed, a file that opens answers EFBIG.
    const platform::Reading reading = platform::ReadWholeFile(path, 0);
    // EFBIG would only report the limit of 0 bytes set above, not a trouble with the file, so EIO
    // is worded in its place.
    return fmt::format("the {} {} cannot be read: {}", kind, shown,
                       platform::ErrorText(reading.error == EFBIG ? EIO : reading.error));
}

// A bare name such as "a.xml" splits into an empty folder and is taken to lie in the working
// folder. This keeps the empty result for one meaning, a failed split, on which ReadFilesOfFolder
// gives up.
std::wstring projectfile::ProjectFolderOf(const std::wstring& path) {
    std::wstring folder;
    std::wstring name;
    if (OrvaneBaseEnv::SplitFileName(path.c_str(), folder, name) != 0)
        return {};
    return folder.empty() ? platform::WorkingFolder().wstring() : folder;
}

bool OvuProjectFile::ReadFiles(const std::wstring& path, OvmFiles& files, bool noOpen) {
    return projectfile::ReadFilesOfFolder(path, projectfile::ProjectFolderOf(path), files, noOpen);
}

bool projectfile::ReadFilesOfFolder(const std::wstring& path, const std::wstring& folder, OvmFiles& files,
                                    bool noOpen) {
    // Numbers in the file are written with a period; the guard holds that setting until the
    // function returns, on each of its ways out.
    const OrvaneBaseEnv::SetDecimalPointToPeriodAndAutoRestore period;
    // Comes before ClearAll, so that a path with nothing to read leaves the model in `files` as it
    // was. A failure further down leaves it cleared or partly filled.
    if (OvuProjectFile::GetFileSize(path.c_str()) < 1)
        return Fail(NoProjectFileAt(path));
    // Declared ahead of the document, and so destroyed after it: the parsed tree must be gone
    // before the XML library is let go.
    const OvxXMLPlatformUtils::UseXML useXml;
    if (!useXml.IsInitialized())
        return false;
    files.ClearAll();
    files.SetMatrix(OvbMatrix4());

    ReadContext context{path, folder, files, {}, noOpen, {}};
    // The data folder is switched to the project before any section is read. An empty folder is
    // caught first and never reaches that call.
    if (context.folder.empty() ||
        !files.ModifyDataFolder().ChangeSessionWithoutCreateDirectories(context.folder, false))
        return false;

    const xml::Document document = projectfile::ParseProjectFile(path);
    if (!document)
        return Fail();
    const DOMElement* root = projectfile::FindProjectRoot(*document, true);
    if (!root)
        return Fail("the file is no project file");
    // Has to precede ReadSections, as the save date and the viewer keys are read only when the
    // model is marked as a viewer's.
    files.SetViewerModel(IsNamed(root, L"orvane_viewer_project"));
    if (!ReadSections(*root, context))
        return false;

    // Runs after the last section, so an entry can name a body that stands later in the file. The
    // two updates follow because they work on the finished set of objects.
    projectfile::CreateFromEntries(context);
    files.UpdateVisibleByInstTreeVisible();
    files.UpdateNoteRefpointRelation();
    return true;
}

// Looks at the path first, so that a project folder passed by mistake is answered with the call
// that would open it.
bool OvuProjectFile::Read(const std::wstring& path) {
    if (GetFileSize(path.c_str()) <= 0)
        return Fail(NoProjectFileAt(path));
    return Read(path, -1);
}

// The model is read first because only then is it known which file was used; the views come from
// that same file. When the model fails, the view condition is not touched.
bool OvuProjectFile::Read(const std::wstring& path, int revision) {
    m_files.ClearAll();
    if (!m_files.ReadProject(path, revision))
        return Fail();
    m_viewCondition.ClearAll();
    if (!ReadViewCondition(m_files.GetLastReadProjectFilePath(), m_viewCondition, true))
        return Fail();
    return true;
}

} // namespace ovbase
