#pragma once

#include "platform/File.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Looks that take any failure for absence: false or empty means "not there OR could not look" (EIO, EACCES, a stale
// share, a full descriptor table). Use them only where the answer picks a message, a default, a cache hit or an
// optimisation. Where "not found" leads to removing, making afresh, overwriting, copying over, reporting something
// absent or leaving it out of a list, use Look, ListWholeFolder or ReadWholeFile from File.h, which tell the two apart.
namespace platform {

/// There, or not found: failures included.
bool FoundThere(const SystemPath& path);
bool FoundFile(const SystemPath& path, Links links = Links::Follow);
bool FoundFolder(const SystemPath& path, Links links = Links::Follow);
std::optional<FileInfo> FoundInfo(const SystemPath& path, Links links = Links::Follow);
/// True when both name one file; false also when either cannot be looked at.
bool FoundSameFile(const SystemPath& a, const SystemPath& b);

/// Sorted by name; empty for a folder that cannot be read, and without the entries that cannot be looked at.
std::vector<FolderEntry> ListWhatCanBeSeen(const SystemPath& folder, Links links = Links::Follow);

/// Empty when the file cannot be read, is not a regular file, or is larger than `maxBytes`.
std::optional<std::string> ReadIfReadable(const SystemPath& path, std::uint64_t maxBytes = std::uint64_t{1} << 31,
                                          Links links = Links::Follow);

} // namespace platform
