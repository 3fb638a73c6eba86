#pragma once

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/datafolder/OvuProjectRevisionManagerBase.h"
#include "platform/File.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

// Projects for the benchmarks: parts of project files, and a host that saves revisions.
namespace bench {

/// A "body" element of a project file, placed by one instance in the group of that key.
inline std::string BodyElement(int id, std::string_view groupKey) {
    return fmt::format(
        "<body id=\"{0}\" visible=\"true\" type=\"1\"><name>body {0}</name><uuid>{{body-{0}}}</uuid>"
        "<org_total_matrix>1 0 0 0 0 1 0 0 0 0 1 0 {0}.5 2.25 3 1</org_total_matrix>"
        "<parent_instances><instance visible=\"true\" top=\"false\"><group_uuid>{1}</group_uuid>"
        "<relative_transformation_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</relative_transformation_matrix>"
        "</instance></parent_instances></body>\n",
        id, groupKey);
}

/// Opens every revision it is asked to and shows nothing.
struct RevisionHost : ovbase::OvuProjectRevisionManagerBase {
    explicit RevisionHost(ovbase::OvuDataFolder* dataFolder) : folder(dataFolder) {}
    ovbase::OvuDataFolder* GetDataFolder() override { return folder; }
    bool IsOpenableProjectRevision(const ovbase::OvuProjectRevision&) override { return true; }
    void ShowMessage(const wchar_t*, const wchar_t*) override {}
    bool ActualOpenProject(const std::wstring&, const std::wstring&) override { return true; }
    ovbase::OvuDataFolder* folder;
};

/// Saves a small native file and the XML project file of that text.
struct RevisionController : ovbase::OvuSaveProjectControllerBase {
    explicit RevisionController(std::string xml = "<orvane_project><env/></orvane_project>")
        : xmlText(std::move(xml)) {}
    bool SaveProjectFiles(const std::wstring& nativeFile, const std::wstring& xmlFile) override {
        return platform::ReplaceFile(nativeFile, "native") && platform::ReplaceFile(xmlFile, xmlText);
    }
    std::string xmlText;
};

} // namespace bench
