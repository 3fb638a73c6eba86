#pragma once

#include "platform/Path.h"

#include <optional>
#include <string>

// Records of a store lie in folders that peers write to: names from there are checked, links are never followed, and
// a record is replaced all at once, so that a reader sees the old text or the new one and never an empty file.
namespace ovbase::store {

/// Whether a UUID from a record, a project or a peer may name a file and stand in a URL or a command: one plain path
/// component with no "\", ":", "@" or "%", and no leading "-". The 36-character form is not required.
bool IsElementName(const std::wstring& name);

/// A regular file, read whole; nothing when it cannot be read or is a link.
std::optional<std::string> ReadRecord(const platform::SystemPath& path);

/// Replaces the file through a temporary one in `temporaryFolder`, which must be on its file system and outside any
/// folder that readers list. Synced: a record that a commit reported as stored survives a crash of this machine.
bool WriteRecord(const platform::SystemPath& path, const std::string& text,
                 const platform::SystemPath& temporaryFolder);

} // namespace ovbase::store
