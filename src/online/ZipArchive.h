#pragma once

#include "ovbase/foundation/Export.h"
#include "platform/Path.h"

#include <cstdint>

namespace ovbase::zip {

/// What one archive may unpack to, so that a small download cannot fill the disk.
struct Limits {
    /// File data, in bytes.
    std::uint64_t maxTotalBytes = 256u << 20;
    int maxEntries = 10000;
    /// Folders that the entries name, each counted once. A folder takes a block of the disk (4 KiB on common file
    /// systems) and an inode however empty it is, so entries that hold no data are bounded too: at most 16 MiB here.
    /// Release pages need a folder or two per language.
    int maxFolders = 4096;
    /// Folders in one entry's path. Pages lie a few levels deep; a deep chain only multiplies the folders made.
    int maxDepth = 32;
};

/// Whether a name from an archive stays inside the folder it is unpacked into: relative, and without any ".."
/// component, whichever separator it uses.
OVBASE_API bool IsSafeEntryName(const std::string& name);

/// Unpacks every entry with a safe name below `folder`, making folders as needed. An entry that cannot be opened or
/// written is skipped with an error entry; a file whose data cannot be read completely is removed. False only when
/// the archive cannot be opened, its directory is damaged (so that entries would be left out) or the limits are passed,
/// with an error entry (what was written so far stays). The
/// folder limits are checked before the entry's folders are made.
OVBASE_API bool ExtractAll(const platform::SystemPath& archive, const platform::SystemPath& folder,
                           const Limits& limits = {});

} // namespace ovbase::zip
