/*
 * Creates a cloud in a project and loads a file into it; the project keeps the cloud, and callers
 * get a reference.
 */
#include "support/TestCloud.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmPointCloudInternal.h"

#include <stdexcept>

namespace testing_support {

ovbase::OvmPointCloudInternal& AddCloud(ovbase::OvmFiles& project, const platform::SystemPath& path) {
    // A negative index would become huge here, so at() throws.
    const auto index = static_cast<std::size_t>(project.CreatePointCloud(nullptr));
    auto& cloud = dynamic_cast<ovbase::OvmPointCloudInternal&>(*project.GetPointCloudArray().at(index));
    if (!cloud.ReOpenPocFile(path.wstring()))
        throw std::runtime_error("cannot open " + path.string());
    return cloud;
}

} // namespace testing_support
