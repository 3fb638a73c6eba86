/*
 * Holds one revision's texts as wide strings and converts them at the narrow interface: each
 * setter here widens UTF-8 input and each getter ending in A builds a new UTF-8 string on every
 * call. Records also get their sort order here, from their numbers alone.
 */
#include "ovbase/datafolder/OvuProjectRevision.h"

#include "platform/Text.h"

#include <tuple>

namespace ovbase {

OvuProjectRevision::~OvuProjectRevision() = default;

std::string OvuProjectRevision::GetRevisionCommentA() const {
    return platform::ToUtf8(m_comment);
}

void OvuProjectRevision::SetRevisionComment(const std::string& comment) {
    m_comment = platform::ToWide(comment);
}

std::string OvuProjectRevision::GetRevisionFolderPathA() const {
    return platform::ToUtf8(m_folder);
}

void OvuProjectRevision::SetRevisionFolderPath(const std::string& path) {
    m_folder = platform::ToWide(path);
}

std::string OvuProjectRevision::GetRevisionProjectFilePathA() const {
    return platform::ToUtf8(m_projectFile);
}

void OvuProjectRevision::SetRevisionProjectFilePath(const std::string& path) {
    m_projectFile = platform::ToWide(path);
}

std::string OvuProjectRevision::GetRevisionProjectXmlFilePathA() const {
    return platform::ToUtf8(m_xmlFile);
}

void OvuProjectRevision::SetRevisionProjectXmlFilePath(const std::string& path) {
    m_xmlFile = platform::ToWide(path);
}

std::string OvuProjectRevision::GetAboutBoxVersionA() const {
    return platform::ToUtf8(m_aboutBoxVersion);
}

void OvuProjectRevision::SetAboutBoxVersion(const std::string& version) {
    m_aboutBoxVersion = platform::ToWide(version);
}

// The revision number decides first and the backup number breaks ties. The listing gives a plain
// revision a backup number of -1, so 3 sorts before 3~1, and 3~1 before 4.
bool OvuProjectRevision::operator<(const OvuProjectRevision& other) const {
    return std::tie(m_revision, m_backup) < std::tie(other.m_revision, other.m_backup);
}

} // namespace ovbase
