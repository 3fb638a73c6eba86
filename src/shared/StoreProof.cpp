/*
 * Project and store are mapped to one file path by ProofFile, and whether a file stands there is
 * the whole answer; nothing is held in memory between calls. KeepProof looks through LookForProof
 * first and writes only when that finds nothing.
 */
#include "StoreProof.h"

#include "ovbase/datafolder/OvuDataFolder.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Crypto.h"
#include "platform/File.h"
#include "platform/Text.h"

#include <cerrno>
#include <optional>

namespace ovbase::store {
namespace {

constexpr const char* kProofFolderName = "SharedStores";

/// The proof's file, named after the project and the store, which may be any text; nothing without a session.
std::optional<platform::SystemPath> ProofFile(const OvuDataFolder& folder, const std::wstring& project,
                                              const std::wstring& store) {
    const std::wstring session = folder.GetSessionFolderW();
    if (session.empty() || project.empty() || store.empty())
        return std::nullopt;
    // The line end keeps the pair apart: "ab" with "c" and "a" with "bc" would otherwise give the
    // same key. Hashing it gives a name of fixed length without separators, even for a store such
    // as "/mnt/x".
    const std::string key = platform::ToUtf8(project) + '\n' + platform::ToUtf8(store);
    return platform::SystemPath(session) / kProofFolderName / platform::ToHex(platform::Sha256(key));
}

platform::ReplaceOptions KeepExisting() {
    platform::ReplaceOptions options;
    options.keepExisting = true;
    return options;
}

} // namespace

Proof LookForProof(const OvuDataFolder& folder, const std::wstring& project, const std::wstring& store) {
    const std::optional<platform::SystemPath> file = ProofFile(folder, project, store);
    if (!file)
        return Proof::None;
    const platform::LookUp look = platform::Look(*file, platform::Links::Refuse);
    if (look.There())
        return Proof::Kept;
    if (look.Absent())
        return Proof::None;
    LogWarning("cannot tell whether " + platform::ToUtf8(store) + " held this project before: cannot look at " +
               file->string() + ": " + platform::ErrorText(look.error));
    // Kept apart from None, so that a failed look is not taken for a store that never had the
    // project.
    return Proof::Unknown;
}

bool KeepProof(const OvuDataFolder& folder, const std::wstring& project, const std::wstring& store) {
    const std::optional<platform::SystemPath> file = ProofFile(folder, project, store);
    // True does not promise a proof: without a session, or after an Unknown that LookForProof has
    // logged, nothing is written.
    if (!file || LookForProof(folder, project, store) != Proof::None)
        return true;
    // The text is for whoever reads the folder; only the file's presence counts.
    const std::string text = platform::ToUtf8(project) + '\n' + platform::ToUtf8(store) + '\n';
    if (platform::MakeFolders(file->Folder()) && platform::ReplaceFile(*file, text, KeepExisting()))
        return true;
    // Saved at once, since the look that follows may change errno and the warning would then give
    // the wrong reason.
    const int error = errno;
    if (platform::Look(*file, platform::Links::Refuse).There()) // Kept by another host meanwhile.
        return true;
    LogWarning("cannot keep in the data folder that " + platform::ToUtf8(store) + " holds this project: cannot write " +
               file->string() + ": " + platform::ErrorText(error));
    return false;
}

} // namespace ovbase::store
