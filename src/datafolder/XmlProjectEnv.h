#pragma once

#include <cstdint>
#include <string>

namespace ovbase::datafolder {

/// What the revisions need of the env block of an XML project file.
struct XmlProjectEnv {
    std::wstring aboutBoxVersion;
    std::uint32_t ptSchemaVersion = 0;
    std::uint32_t drSchemaVersion = 0;
    int projectRevision = -1; ///< -1 when the file records none.
    bool viewerModel = false;
};

/// The defaults when the file is missing or cannot be read.
XmlProjectEnv ReadXmlProjectEnv(const std::wstring& xmlFile);

/// Stamps the revision number into the file, replacing it whole. True also for a viewer project, which stays as it is.
bool WriteXmlProjectRevision(const std::wstring& xmlFile, int revision);

} // namespace ovbase::datafolder
