#pragma once

#include "platform/File.h"
#include "platform/FolderHandle.h"
#include "platform/Path.h"

#include <cstddef>
#include <optional>
#include <string>

// Records of a store lie in folders that peers write to: names from there are checked, links are never followed, and
// a record is replaced all at once, so that a reader sees the old text or the new one and never an empty file.
namespace ovbase::store {

/// The largest record that is read from a store or written to it, in bytes, on every path a record travels. A note or
/// a box shape takes a few KiB; a reference file travels in its record as Base64, so the file must be a little under
/// 48 MiB. A larger record from a peer is refused rather than read whole into memory.
inline constexpr std::size_t kMaxRecordBytes = std::size_t{64} << 20;

/// Whether a UUID from a record, a project or a peer may name a file and stand in a URL or a command: one plain path
/// component with no "\", ":", "@" or "%", and no leading "-". The 36-character form is not required.
bool IsElementName(const std::wstring& name);

/// A regular file of at most kMaxRecordBytes, read whole, or why not (EFBIG: larger, and logged; ELOOP: a link).
platform::Reading ReadRecordFile(const platform::SystemPath& path);
/// The same, without the reason.
std::optional<std::string> ReadRecord(const platform::SystemPath& path);
/// The record `name` of an opened folder, in the same way.
platform::Reading ReadRecordIn(const platform::FolderHandle& folder, const std::wstring& name);

/// Replaces the file through a temporary one in `temporaryFolder`, which must be on its file system and outside any
/// folder that readers list. Synced: a record that a commit reported as stored survives a crash of this machine.
/// A text longer than kMaxRecordBytes is refused and logged, since no reader would take it.
bool WriteRecord(const platform::SystemPath& path, const std::string& text,
                 const platform::SystemPath& temporaryFolder);
/// The same for the record `name` of an opened folder, through a temporary file in another opened folder.
bool WriteRecordIn(const platform::FolderHandle& folder, const std::wstring& name, const std::string& text,
                   const platform::FolderHandle& temporaryFolder);

} // namespace ovbase::store
