/*
 * Finds the user's settings and temporary folders from environment variables and creates folders
 * that only the user can enter. MakeUserTemporaryFolder joins the two parts: it tries names below
 * SystemTemporaryFolder until MakePrivateFolder accepts one.
 */
#include "platform/UserFolders.h"

#include "platform/Process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace platform {
namespace {

SystemPath FolderFromEnvironment(const char* variable) {
    return EnvironmentVariable(variable).value_or("");
}

} // namespace

SystemPath UserSettingsFolder() {
    constexpr std::pair<const char*, const char*> kCandidates[] = {{"APPDATA", nullptr},
                                                                   {"USERPROFILE", "Application Data"},
                                                                   {"WINDIR", "Application Data"},
                                                                   {"XDG_CONFIG_HOME", nullptr},
                                                                   {"HOME", ".config"}};
    // The first variable that is set and not empty wins, whether or not its folder exists. With
    // only HOME=/home/u the result is /home/u/.config.
    for (const auto& [variable, below] : kCandidates) {
        if (const SystemPath folder = FolderFromEnvironment(variable); !folder.empty())
            return below ? folder / below : folder;
    }
    return {};
}

SystemPath SystemTemporaryFolder() {
    const SystemPath folder = FolderFromEnvironment("TMPDIR");
    return folder.empty() ? SystemPath("/tmp") : AbsolutePath(folder);
}

std::optional<SystemPath> MakeUserTemporaryFolder(const std::string& name) {
    // The second name, such as "app-1000", serves when the plain one already belongs to another
    // user.
    for (const std::string& candidate : {name, name + "-" + std::to_string(geteuid())}) {
        if (SystemPath folder = SystemTemporaryFolder() / candidate; MakePrivateFolder(folder))
            return folder;
    }
    return std::nullopt;
}

bool MakePrivateFolder(const SystemPath& folder) {
    // The result is ignored because the folder may exist already; the checks below decide.
    mkdir(folder.c_str(), 0700);
    // A symbolic link as the last component is refused. The owner check and the mode change then
    // use the descriptor, so both concern the same folder even if the name is changed meanwhile.
    const int descriptor = open(AbsolutePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat status {};
    // The order matters: the mode is changed only once the path is known not to be empty and the
    // owner is this user.
    const bool isPrivate = !folder.empty() && fstat(descriptor, &status) == 0 && status.st_uid == geteuid() &&
                           fchmod(descriptor, 0700) == 0;
    close(descriptor);
    return isPrivate;
}

std::optional<SystemPath> MakeUniqueFolder(const SystemPath& parent, const std::string& prefix) {
    std::string name = (parent / (prefix + "XXXXXX")).string();
    // mkdtemp replaces the six X in place, hence the writable string. The parent must exist.
    if (!mkdtemp(name.data()))
        return std::nullopt;
    return SystemPath(name);
}

} // namespace platform
