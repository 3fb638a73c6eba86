/*
 * Carries the facts about one saved revision or backup between the code that lists revisions and
 * the code that shows, sorts or opens them. It is a plain value: the inline setters store what
 * they are given, unchecked, and the inline getters hand it back. The fields are independent, so
 * whoever fills an object must keep its numbers and paths in agreement.
 */
#pragma once

#include "ovbase/foundation/Export.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace ovbase {

/// One saved revision of a project, or one backup of a revision, as a listing found it.
/// The narrow (A) forms are UTF-8.
class OVBASE_API OvuProjectRevision {
public:
    OvuProjectRevision() = default;
    // Declaring the copy operations suppresses the implicit moves, so sorting or growing a vector
    // of revisions copies the five strings of each element it shifts.
    OvuProjectRevision(const OvuProjectRevision&) = default;
    OvuProjectRevision& operator=(const OvuProjectRevision&) = default;
    virtual ~OvuProjectRevision();

    int GetRevisionNumber() const { return m_revision; }
    // Leaves the folder and file paths alone; they go on naming the old revision until they are
    // set too.
    void SetRevisionNumber(int revision) { m_revision = revision; }
    /// -1 for a revision itself.
    int GetBackupRevisionNumber() const { return m_backup; }
    void SetBackupRevisionNumber(int backup) { m_backup = backup; }
    /// The revision that was open when this one was saved; 0 for none.
    int GetParentRevisionNumber() const { return m_parent; }
    void SetParentRevisionNumber(int parent) { m_parent = parent; }

    // The reference is to the member itself: copy the text if it must outlive this object or the
    // next change to it.
    const std::wstring& GetRevisionCommentW() const { return m_comment; }
    std::string GetRevisionCommentA() const;
    // Changes this object only; OvuProjectRevisionManagerBase::ChangeProjectRevisionComment is the
    // call for a stored revision.
    void SetRevisionComment(const std::wstring& comment) { m_comment = comment; }
    void SetRevisionComment(const std::string& comment);

    /// Seconds since 1970 (UTC); 0 when unknown.
    std::time_t GetRevisionSaveDate() const { return m_saveDate; }
    void SetRevisionSaveData(std::time_t date) { m_saveDate = date; }

    const std::wstring& GetRevisionFolderPathW() const { return m_folder; }
    std::string GetRevisionFolderPathA() const;
    void SetRevisionFolderPath(const std::wstring& path) { m_folder = path; }
    void SetRevisionFolderPath(const std::string& path);

    const std::wstring& GetRevisionProjectFilePathW() const { return m_projectFile; }
    std::string GetRevisionProjectFilePathA() const;
    void SetRevisionProjectFilePath(const std::wstring& path) { m_projectFile = path; }
    void SetRevisionProjectFilePath(const std::string& path);

    const std::wstring& GetRevisionProjectXmlFilePathW() const { return m_xmlFile; }
    std::string GetRevisionProjectXmlFilePathA() const;
    void SetRevisionProjectXmlFilePath(const std::wstring& path) { m_xmlFile = path; }
    void SetRevisionProjectXmlFilePath(const std::string& path);

    std::uint32_t GetPtSchemaVersion() const { return m_ptSchemaVersion; }
    void SetPtSchemaVersion(std::uint32_t version) { m_ptSchemaVersion = version; }
    std::uint32_t GetDrSchemaVersion() const { return m_drSchemaVersion; }
    void SetDrSchemaVersion(std::uint32_t version) { m_drSchemaVersion = version; }

    const std::wstring& GetAboutBoxVersionW() const { return m_aboutBoxVersion; }
    std::string GetAboutBoxVersionA() const;
    void SetAboutBoxVersion(const std::wstring& version) { m_aboutBoxVersion = version; }
    void SetAboutBoxVersion(const std::string& version);

    /// By revision, then by backup, so that a revision goes before its backups.
    bool operator<(const OvuProjectRevision& other) const;

private:
    int m_revision = 0;
    // Backup numbers start above 0, so -1 sorts a revision ahead of its backups: (3, -1), (3, 1),
    // (3, 2), then (4, -1).
    int m_backup = -1;
    int m_parent = 0;
    std::wstring m_comment;
    std::time_t m_saveDate = 0;
    std::wstring m_folder;
    std::wstring m_projectFile;
    std::wstring m_xmlFile;
    std::uint32_t m_ptSchemaVersion = 0;
    std::uint32_t m_drSchemaVersion = 0;
    std::wstring m_aboutBoxVersion;
};

} // namespace ovbase
