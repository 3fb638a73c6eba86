#include "datafolder/XmlProjectEnv.h"

#include "ovbase/projectfile/OvuProjectFile.h"

namespace ovbase::datafolder {

XmlProjectEnv ReadXmlProjectEnv(const std::wstring& xmlFile) {
    const OvuProjectFile::QvprojxEnvInfo info = OvuProjectFile::ReadEnvInfoFromQvprojx(xmlFile);
    XmlProjectEnv env;
    env.aboutBoxVersion = info.aboutBoxVersion;
    env.ptSchemaVersion = info.pointCloudSchemaVersion;
    env.drSchemaVersion = info.drawingSchemaVersion;
    env.projectRevision = info.projectRevision;
    env.viewerModel = info.viewerModel;
    return env;
}

bool WriteXmlProjectRevision(const std::wstring& xmlFile, int revision) {
    return OvuProjectFile::OverwriteFilesWithChangingRevisionNumber(xmlFile, revision);
}

} // namespace ovbase::datafolder
