#include "ovbase/datafolder/OvuProjectInfoInternal.h"

#include "datafolder/DataFolderText.h"
#include "datafolder/FindChildElementText.h"
#include "foundation/Xml.h"
#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <vector>

namespace ovbase {
namespace {

using xercesc::DOMNode;

constexpr const wchar_t* kRootName = L"orvane_project_info";
constexpr const wchar_t* kGroupName = L"env";
constexpr const wchar_t* kUuidName = L"project_uuid";
constexpr const wchar_t* kParentUuidName = L"parent_project_uuid";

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
    xml::Document document = xml::ParseFile(file, &error);
    if (!document)
        LogError("cannot read " + platform::ToUtf8(file) + ": " + error);
    else if (ChildElements(*document, kRootName).empty())
        document.reset();
    return document;
}

std::wstring ProjectFolderOf(const std::wstring& path) {
    if (path.empty() || platform::IsFolder(path))
        return path;
    const platform::SystemPath folder = platform::SystemPath(path).Folder();
    return folder.empty() ? L"." : folder.wstring();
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
    if (!platform::IsFolder(location))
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
    m_projectUuid.clear();
    m_parentProjectUuid.clear();
    if (!platform::Exists(m_infoFilePath))
        return false;
    const OvxXMLPlatformUtils::UseXML useXml;
    const xml::Document document = useXml.IsInitialized() ? ParseInfoFile(m_infoFilePath) : nullptr;
    if (!document)
        return false;
    for (const DOMNode* group : ChildElements(*document->getDocumentElement(), kGroupName)) {
        FindChildElementText(group, kUuidName, m_projectUuid);
        FindChildElementText(group, kParentUuidName, m_parentProjectUuid);
    }
    return true;
}

const std::wstring& OvuProjectInfoInternal::GetProjectUUID() const {
    if (m_projectUuid.empty() && !m_infoFilePath.empty()) {
        // Somebody else may have given the project its identity since we looked, and that must never be replaced.
        OvuProjectInfoInternal current(*this);
        current.ReadProjectInfo();
        m_projectUuid = current.m_projectUuid;
        const std::wstring uuid = OrvaneBaseEnv::CreateNewUUID();
        if (m_projectUuid.empty() && ReWriteProjectInfo(m_infoFilePath, kGroupName, kUuidName, uuid))
            m_projectUuid = uuid;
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
    const OvxXMLPlatformUtils::UseXML useXml;
    if (file.empty() || !useXml.IsInitialized())
        return false;
    const xml::Document document =
        platform::Exists(file) ? ParseInfoFile(file) : xml::CreateDocument(platform::ToUtf16(kRootName).c_str());
    if (!document)
        return false;

    const auto setValue = [&] {
        DOMNode& groupElement = FindOrAppendElement(*document->getDocumentElement(), group);
        FindOrAppendElement(groupElement, key).setTextContent(platform::ToUtf16(value).c_str());
        return true;
    };
    std::string error;
    return (xml::Attempt(setValue) && xml::WriteFile(*document, file, &error)) ||
           Fail("cannot write " + platform::ToUtf8(file) + ": " + error);
}

} // namespace ovbase
