#include "ovbase/datafolder/OvuDataFolder.h"

#include "datafolder/DataFolderText.h"
#include "ovbase/datafolder/OvuProjectInfoInternal.h"
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/FileHints.h"
#include "platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>

namespace ovbase {
namespace {

using datafolder::JoinPath;
using Folder = OvuDataFolder::FolderClassifyType;

enum class Resolved { WithSession, IfHostNeedsLanes, OnRequest };

struct SubFolderRule {
    Folder kind;
    std::wstring name;
    Resolved resolved;
};

const std::vector<SubFolderRule>& SubFolderRules() {
    static const std::vector<SubFolderRule> rules{
        {Folder::CadModel, L"CadModel", Resolved::WithSession},
        {Folder::LibModel, L"LibModel", Resolved::WithSession},
        {Folder::PointCloud, L"PointCloud", Resolved::WithSession},
        {Folder::PointCloudImage, L"PointCloudImage", Resolved::WithSession},
        {Folder::BackgroundPointCloud, L"BackgroundPointCloud", Resolved::WithSession},
        {Folder::LayoutImage, L"LayoutImage", Resolved::WithSession},
        {Folder::CadValidation, L"CadValidation", Resolved::WithSession},
        {Folder::Drawing, L"Drawing", Resolved::WithSession},
        {Folder::Log, L"Log", Resolved::OnRequest},
        {Folder::Scene, L"Scene", Resolved::WithSession},
        {Folder::Motion, L"Motion", Resolved::WithSession},
        {Folder::Attachment, L"Attachment", Resolved::OnRequest},
        {Folder::Lane, L"Lane", Resolved::IfHostNeedsLanes},
        {Folder::Symbol, L"Symbol", Resolved::WithSession},
        {Folder::MMS, L"MMS", Resolved::OnRequest},
        {Folder::Revision, L"Revision", Resolved::WithSession},
        {Folder::DynamicSensor, L"DynamicSensor", Resolved::OnRequest},
        {Folder::LocalTemp, L".temp", Resolved::OnRequest},
        {Folder::TextureImage, L"TextureImage", Resolved::WithSession},
        {Folder::PVX, L"PVX", Resolved::WithSession},
        {Folder::Database, L"Database", Resolved::WithSession},
        {Folder::Image, L"Image", Resolved::WithSession},
    };
    return rules;
}

/// `path` becomes `folder`, or empty when there is no such folder. False only when it was to be made and was not. A
/// folder that cannot be looked at is taken up as it is, with a WARNING: an empty path would tell the session's users
/// that it is not there.
bool ResolveFolder(const std::wstring& folder, bool create, std::wstring& path) {
    const platform::LookUp look = platform::Look(folder);
    if (look.Unknown()) {
        LogWarning("cannot look at the folder " + platform::ToUtf8(folder) +
                   ", and takes it up as it is: " + platform::ErrorText(look.error));
        path = folder;
        return true;
    }
    errno = 0;
    const bool exists =
        (look.There() && look.info.kind == platform::FileKind::Folder) || (create && platform::MakeFolders(folder));
    if (!exists && create) {
        const int error = errno;
        LogError("cannot create the folder " + platform::ToUtf8(folder) +
                 (error != 0 ? ": " + std::error_code(error, std::generic_category()).message() : std::string()));
    }
    path = exists ? folder : std::wstring();
    return exists || !create;
}

} // namespace

OvuDataFolder::OvuDataFolder() = default;

OvuDataFolder::OvuDataFolder(const OvuDataFolder& other) {
    *this = other;
}

OvuDataFolder& OvuDataFolder::operator=(const OvuDataFolder& other) {
    if (this != &other) {
        m_locker.ReleaseLock();
        m_locker.SetShowErrorMessage(other.m_locker.IsShowErrorMessage());
        m_session = other.m_session;
        m_session.lockTaken = false;
        m_symbols = other.m_symbols;
        m_attachments = other.m_attachments;
    }
    return *this;
}

OvuDataFolder::~OvuDataFolder() = default;

bool OvuDataFolder::ChangeSession(const std::wstring& folder) {
    return OnChangeSession(folder, true, true);
}

bool OvuDataFolder::ChangeSession(const std::string& folder) {
    return ChangeSession(platform::ToWide(folder));
}

bool OvuDataFolder::ChangeSessionWithoutCreateDirectories(const std::wstring& folder, bool lockProject) {
    return OnChangeSession(folder, false, lockProject);
}

bool OvuDataFolder::ClearSession() {
    return OnClearSession();
}

bool OvuDataFolder::NewSession() {
    return OnNewSession();
}

bool OvuDataFolder::IsSessionFolder(const std::wstring& folder) const {
    // The session's own path needs no look. Another spelling whose look fails answers "another folder": the session
    // is then taken afresh, which empties only its local temporary folder, as every change of session does; a delete
    // then holds the project through a lock of its own.
    return !m_session.folder.empty() &&
           (m_session.folder == folder || platform::FoundSameFile(m_session.folder, folder));
}

bool OvuDataFolder::IsSessionFolder(const std::string& folder) const {
    return IsSessionFolder(platform::ToWide(folder));
}

bool OvuDataFolder::OnChangeSession(const std::wstring& folder, bool createDirectories, bool lockProject) {
    // A session that was begun without the lock or without its folders gets them as soon as somebody asks.
    const bool continues = IsSessionFolder(folder);
    if (!continues)
        m_session.lockTaken = m_session.foldersCreated = false;
    const bool takeLock = lockProject && !m_session.lockTaken && IsUseProjectLock();
    const bool createFolders = createDirectories && !m_session.foldersCreated;
    if (continues && !takeLock && !createFolders)
        return true;

    if (!OpenSession(continues ? GetSessionFolderW() : folder, createDirectories, takeLock)) {
        // Also when the folder itself could not be made: no session is left to need the lock of the one before.
        if (takeLock)
            m_locker.ReleaseLock();
        m_session.folder.clear();
        return false;
    }
    m_session.lockTaken |= takeLock;
    m_session.foldersCreated |= createDirectories;
    if (!continues || takeLock)
        EraseLocalTempFiles();
    return true;
}

bool OvuDataFolder::OpenSession(const std::wstring& folder, bool createDirectories, bool takeLock) {
    if (!ResolveFolder(folder, createDirectories, m_session.folder) || (takeLock && !DoLockProject(folder, m_locker)))
        return false;
    m_symbols.stale = m_attachments.stale = true;
    if (!ResolveSubFolders(folder, createDirectories) || m_session.folder.empty()) {
        m_locker.ReleaseLock();
        return false;
    }
    const OvuProjectInfoInternal info(folder);
    m_session.projectUuid = info.GetProjectUUID();
    m_session.parentProjectUuid = info.GetParentProjectUUID();
    return true;
}

bool OvuDataFolder::ResolveSubFolders(const std::wstring& folder, bool create) {
    m_session.attachmentManageFolder.clear();
    for (const SubFolderRule& rule : SubFolderRules()) {
        std::wstring& path = SubFolder(rule.kind);
        if (rule.resolved == Resolved::OnRequest ||
            (rule.resolved == Resolved::IfHostNeedsLanes && !IsNeedLaneFolder()))
            path.clear();
        else if (!ResolveFolder(JoinPath(folder, rule.name), create, path))
            return false;
    }
    const std::wstring& layoutImages = SubFolder(Folder::LayoutImage);
    return ResolveFolder(JoinPath(layoutImages.empty() ? folder : layoutImages, L"Registration"), create,
                         m_session.registrationFolder);
}

bool OvuDataFolder::OnClearSession() {
    EraseLocalTempFiles();
    m_session = {};
    m_symbols.stale = m_attachments.stale = true;
    m_locker.ReleaseLock();
    return true;
}

bool OvuDataFolder::OnNewSession() {
    return false;
}

bool OvuDataFolder::IsUseProjectLock() const {
    return true;
}

bool OvuDataFolder::IsNeedLibModelFolder() const {
    return false;
}

bool OvuDataFolder::IsNeedLaneFolder() const {
    return false;
}

void OvuDataFolder::ShowMessage(const wchar_t* text, const wchar_t* caption) {
    OrvaneBaseEnv::ShowMessage(text, caption);
}

std::wstring OvuDataFolder::RequestSubFolder(FolderClassifyType kind) const {
    std::wstring& path = SubFolder(kind);
    if (m_session.folder.empty())
        return {};
    if (path.empty())
        ResolveFolder(JoinPath(m_session.folder, GetFolderNameW(kind)), true, path);
    return path;
}

std::wstring OvuDataFolder::GetLocalTempFolderW() const {
    return IsSessionLockedForWriting() ? RequestSubFolder(Folder::LocalTemp) : std::wstring();
}

bool OvuDataFolder::EraseLocalTempFiles() {
    if (!IsSessionLockedForWriting())
        return false;
    EraseDirectoryRecur(JoinPath(m_session.folder, GetFolderNameW(Folder::LocalTemp)), false, nullptr, true);
    SubFolder(Folder::LocalTemp).clear();
    return true;
}

std::wstring OvuDataFolder::CalcUUIDBasedOnProjectUUIDW(const std::wstring& name) const {
    auto digest = platform::Sha1(platform::ToUtf16LeBytes(m_session.projectUuid + L'_' + name));
    const std::span bytes = std::span(digest).first<16>();
    // The first three groups are little-endian numbers.
    std::ranges::reverse(bytes.subspan(0, 4));
    std::ranges::reverse(bytes.subspan(4, 2));
    std::ranges::reverse(bytes.subspan(6, 2));
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x50); // version 5
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80); // variant 1
    return platform::ToWide(platform::FormatUuid(bytes));
}

OvuDataFolder::FolderClassifyType OvuDataFolder::ConvertFolderNameToFolderClassifyType(const std::wstring& name) {
    const auto rule = std::ranges::find(SubFolderRules(), name, &SubFolderRule::name);
    return rule == SubFolderRules().end() ? Folder::Unknown : rule->kind;
}

OvuDataFolder::FolderClassifyType OvuDataFolder::ConvertFolderNameToFolderClassifyType(const std::string& name) {
    return ConvertFolderNameToFolderClassifyType(platform::ToWide(name));
}

const std::wstring& OvuDataFolder::GetFolderNameW(FolderClassifyType kind) {
    static const std::wstring none;
    const auto rule = std::ranges::find(SubFolderRules(), kind, &SubFolderRule::kind);
    return rule == SubFolderRules().end() ? none : rule->name;
}

bool OvuDataFolder::ExistReferenceFile(FolderClassifyType kind, const std::wstring& uuid) const {
    std::wstring path;
    std::wstring info;
    return GetReferenceFileInfo(kind, uuid, path, info);
}

bool OvuDataFolder::GetReferenceFileInfo(FolderClassifyType kind, const std::wstring& uuid, std::wstring& path,
                                         std::wstring& info) const {
    if (kind == Folder::Attachment)
        return GetAttachmentReferenceFileInfo(uuid, path, info);
    return kind == Folder::Symbol && GetSymbolReferenceFileInfo(uuid, path, info);
}

bool OvuDataFolder::AddReferenceFile(FolderClassifyType kind, const std::wstring& uuid, const std::wstring& sourcePath,
                                     const std::wstring& fileName, const std::wstring& info) {
    if (kind == Folder::Attachment)
        return AddAttachmentReferenceFile(uuid, sourcePath, fileName, info);
    return kind == Folder::Symbol && AddSymbolReferenceFile(uuid, sourcePath, fileName, info);
}

} // namespace ovbase
