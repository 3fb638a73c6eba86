#pragma once

#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"

namespace ovbase {

class OvmFiles;

/// The revisions of one loaded project, read into that project. It owns neither the project nor its data folder.
class OVBASE_API OvuProjectRevisionManager : public OvuProjectRevisionManagerBase {
public:
    explicit OvuProjectRevisionManager(OvmFiles* project);
    OvuProjectRevisionManager(const OvuProjectRevisionManager&) = default;
    OvuProjectRevisionManager& operator=(const OvuProjectRevisionManager&) = default;
    ~OvuProjectRevisionManager() override;

    OvuDataFolder* GetDataFolder() override { return m_dataFolder; }
    bool IsOpenableProjectRevision(const OvuProjectRevision& revision) override;

protected:
    void ShowMessage(const wchar_t* text, const wchar_t* caption) override;
    void OnCloseProjectRevision() override;
    bool ActualOpenProject(const std::wstring& nativeFile, const std::wstring& xmlFile) override;

private:
    OvuDataFolder* m_dataFolder;
    OvmFiles* m_project;
};

} // namespace ovbase
