// The smallest host: it starts the library, makes a project of a small scan, opens it and ends the library.
//
//   minimal-host FOLDER    FOLDER must not exist yet; the project is left there.
#include "ovbase/foundation/OrvaneBaseEnv.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmPointCloud.h"
#include "wql/WqmPointCloudWriter.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using namespace ovbase;

namespace {

/// A scan of a 1 m cube's corners and edges: 11 points along each of its 12 edges, in mm.
bool WriteScan(const fs::path& file) {
    std::vector<wql::Float3> points;
    for (int axis = 0; axis < 3; ++axis)
        for (int corner = 0; corner < 4; ++corner)
            for (int step = 0; step <= 10; ++step) {
                wql::Float3 p{};
                p[axis] = 100.0f * static_cast<float>(step);
                p[(axis + 1) % 3] = corner & 1 ? 1000.0f : 0.0f;
                p[(axis + 2) % 3] = corner & 2 ? 1000.0f : 0.0f;
                points.push_back(p);
            }
    wql::WqmPointCloudWriter writer(file.string(), {});
    if (writer.Add({.positions = points}) && writer.Finish())
        return true;
    std::cerr << "cannot write the scan: " << writer.GetError() << "\n";
    return false;
}

/// The project file: it lists the scan, found in the folder PointCloud beside it.
bool WriteProjectFile(const fs::path& file) {
    std::ofstream xml(file);
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<orvane_project><pocfiles><pocfile id=\"0\"><name>Cube</name><filename>cube.poc</filename>"
           "</pocfile></pocfiles></orvane_project>\n";
    return static_cast<bool>(xml);
}

int Run(const fs::path& folder) {
    std::error_code error;
    if (!fs::create_directories(folder / "PointCloud", error)) {
        std::cerr << folder << " is there already or cannot be made\n";
        return 1;
    }
    if (!WriteScan(folder / "PointCloud" / "cube.poc") || !WriteProjectFile(folder / "Top.qvprojx"))
        return 1;

    // The registry owns the projects it makes, and removes them when the library ends.
    OvmFilesManager& registry = OvmFilesManager::GetInstance();
    OvmFiles* project = registry.GetFiles(registry.CreateFiles());
    if (!project || !project->ReadProject((folder / "Top.qvprojx").wstring())) {
        std::cerr << "the project cannot be read\n";
        return 1;
    }
    double box[2][3];
    if (project->GetPointCloudArray().size() != 1 || !registry.CalcVisibleMMBox(box, false))
        return 1;
    const OvmPointCloud& scan = *project->GetPointCloudArray().front();
    // Wide texts are UTF-8 on the way out. The layer names come from the library's string pool.
    const auto utf8 = [](const std::wstring& text) { return OrvaneBaseEnv::ConvertStringUCS2IntoUTF8(text); };
    std::cout << "opened " << utf8(scan.GetName()) << ": " << scan.GetPointNum() << " points on \""
              << utf8(project->GetPointCloudLayerName(0)) << "\" from (" << box[0][0] << ", " << box[0][1] << ", "
              << box[0][2] << ") to (" << box[1][0] << ", " << box[1][1] << ", " << box[1][2] << ") mm\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: minimal-host FOLDER\n";
        return 2;
    }
    // Once, on the main thread, before anything else of the library: a work folder under the system's temporary
    // folder, and no out-of-core files.
    OrvaneBaseEnv::GetInstance().Initialize(L"", false);
    const int result = Run(argv[1]);
    // Removes the projects and the work folder.
    OrvaneBaseEnv::GetInstance().Finalize();
    return result;
}
