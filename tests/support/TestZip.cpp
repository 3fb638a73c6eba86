/*
 * Writes the entries with minizip to a file in the test's scratch folder, then returns that file's
 * bytes and deletes it.
 */
#include "support/TestZip.h"

#include "platform/File.h"
#include "support/basic/Sandbox.h"

#include <zip.h>

namespace testing_support {

std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    const platform::SystemPath path = Scratch(L"made.zip");
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, contents] : entries) {
        zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, contents.data(), static_cast<unsigned>(contents.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    // zipClose writes the archive's central directory, so the bytes are complete only from here
    // on.
    std::string bytes = Contents(path);
    platform::RemoveFile(path);
    return bytes;
}

} // namespace testing_support
