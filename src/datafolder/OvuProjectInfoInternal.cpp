#include "ovbase/datafolder/OvuProjectInfoInternal.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/FindChildElementText.h"
#include "foundation/Xml.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/FileLock.h"
#include "platform/Text.h"

#include <chrono>
#include <vector>

namespace ovbase {
namespace {

using xercesc::DOMNode;

constexpr const wchar_t* kRootName = L"orvane_project_info";
constexpr const wchar_t* kGroupName = L"env";
constexpr const wchar_t* kUuidName = L"project_uuid";
constexpr const wchar_t* kParentUuidName = L"parent_project_uuid";
/// The file holds two UUIDs, and whatever else a later version keeps beside them: a few hundred bytes. It lies in a
/// project folder that other users share, so it is read within bounds that leave room for much more and still cost
/// a few megabytes at most.
constexpr xml::Bounds kInfoFileBounds{64u << 10, 10'000};

std::vector<DOMNode*> ChildElements(const DOMNode& parent, std::wstring_view name) {
    const std::u16string tag = platform::ToUtf16(name);
    std::vector<DOMNode*> elements;
    for (DOMNode* child = parent.getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && tag == child->getNodeName())
            elements.push_back(child);
    }
    return elements;
}

DOMNode& FindOrAppendElement(DOMNode& parent, std::wstring_view name) {
    const std::vector<DOMNode*> elements = ChildElements(parent, name);
    if (!elements.empty())
        return *elements.front();
    return *parent.appendChild(parent.getOwnerDocument()->createElement(platform::ToUtf16(name).c_str()));
}

/// Null when the file is no project info file.
xml::Document ParseInfoFile(const std::wstring& file) {
    std::string error;
    xml::Document document = xml::ParseFile(file, &error, kInfoFileBounds);
    if (!document)
        LogError("cannot read " + platform::ToUtf8(file) + ": " + error);
    else if (ChildElements(*document, kRootName).empty())
        document.reset();
    return document;
}

/// Whether a look at the info file found it, found that it is not there, or could not tell; logged in the last case.
platform::LookUp LookAtInfoFile(const std::wstring& file) {
    const platform::LookUp look = platform::Look(file);
    if (look.Unknown())
        LogWarning("cannot look at " + platform::ToUtf8(file) + ": " + platform::ErrorText(look.error));
    return look;
}

enum class InfoFile { Read, Absent, Unreadable };

/// Both UUIDs, each cleared first and then set when the file names it.
InfoFile ReadUuids(const std::wstring& file, std::wstring& uuid, std::wstring& parentUuid) {
    uuid.clear();
    parentUuid.clear();
    const platform::LookUp look = LookAtInfoFile(file);
    if (!look.There())
        return look.Absent() ? InfoFile::Absent : InfoFile::Unreadable;
    const OvxXMLPlatformUtils::UseXML useXml;
    const xml::Document document = useXml.IsInitialized() ? ParseInfoFile(file) : nullptr;
    if (!document)
        return InfoFile::Unreadable;
    for (const DOMNode* group : ChildElements(*document->getDocumentElement(), kGroupName)) {
        FindChildElementText(group, kUuidName, uuid);
        FindChildElementText(group, kParentUuidName, parentUuid);
    }
    return InfoFile::Read;
}

/// The folder itself, or the folder of a file; empty, logged, when `path` cannot be looked at: the folder above it may
/// be another project's, which must not be given an identity for this one.
std::wstring ProjectFolderOf(const std::wstring& path) {
    if (path.empty())
        return path;
    const platform::LookUp look = LookAtInfoFile(path);
    if (look.Unknown())
        return {};
    if (look.There() && look.info.kind == platform::FileKind::Folder)
        return path;
    const platform::SystemPath folder = platform::SystemPath(path).Folder();
    return folder.empty() ? L"." : folder.wstring();
}

/// How long a change of the file waits for that of another process, which holds it for one read and one write.
constexpr auto kChangePatience = std::chrono::seconds(10);

/// Takes the turn at changing the info file that every process takes; false, logged, when it cannot.
bool TakeTurn(platform::FileLock& turn, const std::wstring& file) {
    if (platform::TakeTurnAt(turn, file, kChangePatience))
        return true;
    LogError("cannot change " + platform::ToUtf8(file) + ": cannot lock " + platform::TurnLockOf(file).string() + ": " +
             platform::ErrorText(errno));
    return false;
}

/// Sets one value and keeps the rest of the file; for the one who has the turn at it.
bool RewriteInTurn(const std::wstring& file, const std::wstring& group, const std::wstring& key,
                   const std::wstring& value) {
    const OvxXMLPlatformUtils::UseXML useXml;
    if (file.empty() || !useXml.IsInitialized())
        return false;
    // A file that cannot be looked at may well hold the project's identity, so it is never begun afresh.
    const platform::LookUp look = LookAtInfoFile(file);
    if (look.Unknown())
        return false;
    const xml::Document document =
        look.There() ? ParseInfoFile(file) : xml::CreateDocument(platform::ToUtf16(kRootName).c_str());
    if (!document)
        return false;

    const auto setValue = [&] {
        DOMNode& groupElement = FindOrAppendElement(*document->getDocumentElement(), group);
        FindOrAppendElement(groupElement, key).setTextContent(platform::ToUtf16(value).c_str());
        return true;
    };
    // A file begun afresh is written only where there still is none: another process may make one meanwhile.
    platform::ReplaceOptions options;
    options.keepExisting = look.Absent();
    std::string error;
    return (xml::Attempt(setValue) && xml::WriteFile(*document, file, &error, options)) ||
           Fail("cannot write " + platform::ToUtf8(file) + ": " + error);
}

} // namespace

bool FindChildElementText(const DOMNode* parent, std::wstring_view name, std::wstring& text) {
    if (!parent)
        return false;
    for (const DOMNode* element : ChildElements(*parent, name)) {
        for (const DOMNode* child = element->getFirstChild(); child; child = child->getNextSibling()) {
            if (child->getNodeType() == DOMNode::TEXT_NODE) {
                text = xml::ToWide(child->getNodeValue());
                return true;
            }
        }
    }
    return false;
}

OvuProjectInfoInternal::OvuProjectInfoInternal(const std::wstring& path) {
    const std::wstring location = GetProjectInfoFileLocationFolder(ProjectFolderOf(path));
    // Only a folder that the system says is not there holds no identity; the file's own look decides the rest, and
    // an identity is made only where that file is known to be missing.
    const platform::LookUp look = LookAtInfoFile(location);
    if (look.Absent() || (look.There() && look.info.kind != platform::FileKind::Folder))
        return;
    m_infoFilePath = datafolder::JoinPath(location, L"ProjectInfo.xml");
    ReadProjectInfo();
}

OvuProjectInfoInternal::~OvuProjectInfoInternal() = default;

std::wstring OvuProjectInfoInternal::GetProjectInfoFileLocationFolder(const std::wstring& projectFolder) {
    return datafolder::JoinPath(projectFolder,
                                OvuDataFolder::GetFolderNameW(OvuDataFolder::FolderClassifyType::Revision));
}

bool OvuProjectInfoInternal::ReadProjectInfo() {
    return ReadUuids(m_infoFilePath, m_projectUuid, m_parentProjectUuid) == InfoFile::Read;
}

const std::wstring& OvuProjectInfoInternal::GetProjectUUID() const {
    if (m_projectUuid.empty() && !m_infoFilePath.empty()) {
        // Somebody else may have given the project its identity since we looked, and that must never be replaced: a
        // new one is stored only in a file that was read and names none, or where the system says there is no file;
        // and no other process can give it one between the reading and the writing. The file is read once more in
        // turn, so that a project on a share that may not be written still answers the identity it has.
        std::wstring parentUuid;
        const auto named = [&] {
            return ReadUuids(m_infoFilePath, m_projectUuid, parentUuid) == InfoFile::Unreadable ||
                   !m_projectUuid.empty();
        };
        platform::FileLock turn;
        if (named() || !TakeTurn(turn, m_infoFilePath) || named())
            return m_projectUuid;
        const std::wstring uuid = OrvaneBaseEnv::CreateNewUUID();
        if (RewriteInTurn(m_infoFilePath, kGroupName, kUuidName, uuid))
            m_projectUuid = uuid;
        else // perhaps because another process has just begun the file with an identity, which is then ours too
            ReadUuids(m_infoFilePath, m_projectUuid, parentUuid);
    }
    return m_projectUuid;
}

bool OvuProjectInfoInternal::SetParentProjectUUID(const std::wstring& uuid) {
    if (!ReWriteProjectInfo(m_infoFilePath, kGroupName, kParentUuidName, uuid))
        return false;
    m_parentProjectUuid = uuid;
    return true;
}

bool OvuProjectInfoInternal::ReWriteProjectInfo(const std::wstring& file, const std::wstring& group,
                                                const std::wstring& key, const std::wstring& value) {
    // Two processes that each change a value of the file would otherwise each write back what the other replaced.
    platform::FileLock turn;
    return !file.empty() && TakeTurn(turn, file) && RewriteInTurn(file, group, key, value);
}

} // namespace ovbase
