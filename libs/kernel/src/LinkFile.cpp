/*
 * Writes and reads link files, a fixed first line followed by a UUID line, and turns the UUID into
 * a path in the vault. Writing and resolving both pass through GetFileNameInVault, so a UUID that
 * does not give a plain file name is neither stored nor followed.
 */
#include "LinkFile.h"

#include "platform/File.h"
#include "platform/FileHints.h"
#include "wql/WqmGpOutOfCoreManager.h"
#include "wql/WqmPointCloud.h"

namespace wql {
namespace {

constexpr std::string_view kFirstLine = "ORVNLNK\n";
constexpr std::uint64_t kMaxLinkBytes = 512;

} // namespace

std::optional<std::string> detail::ReadLinkUuid(const std::string& path) {
    // Not a readable link: the path is opened as a cloud, which fails for an unreadable file too.
    const auto text = platform::ReadIfReadable(path, kMaxLinkBytes);
    if (!text || !text->starts_with(kFirstLine))
        return std::nullopt;
    const std::string rest = text->substr(kFirstLine.size());
    // Without a newline `find` gives npos, and the whole rest is taken.
    return rest.substr(0, rest.find('\n'));
}

std::string detail::PathInVault(const std::string& uuid) {
    const platform::SystemPath vault = WqmGpOutOfCoreManager::GetOutOfCoreFileVaultBase();
    const std::string name = WqmPointCloud::GetFileNameInVault(uuid);
    return vault.empty() || name.empty() ? std::string() : (vault / name).string();
}

// True even for a link whose UUID PathInVault cannot resolve, as only the first line is tested.
bool WqmPointCloud::IsLinkPoc(const std::string& path) {
    return detail::ReadLinkUuid(path).has_value();
}

std::string WqmPointCloud::GetFileNameInVault(const std::string& uuid) {
    const std::string name = uuid + ".poc";
    return !uuid.empty() && platform::IsPlainName(name) ? name : std::string();
}

bool WqmPointCloud::WriteUuidToLinkPoc(const std::string& path, const std::string& uuid) {
    return !GetFileNameInVault(uuid).empty() && platform::ReplaceFile(path, std::string(kFirstLine) + uuid + '\n');
}

} // namespace wql
