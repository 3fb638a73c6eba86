#pragma once

#include "ovbase/foundation/Export.h"
#include "platform/Path.h"

#include <cstdint>

namespace ovbase::zip {

/// What one archive may unpack to, so that a small download cannot fill the disk.
struct Limits {
    std::uint64_t maxTotalBytes = 256u << 20;
    int maxEntries = 10000;
};

/// Whether a name from an archive stays inside the folder it is unpacked into: relative, and without any ".."
/// component, whichever separator it uses.
OVBASE_API bool IsSafeEntryName(const std::string& name);

/// Unpacks every entry with a safe name below `folder`, making folders as needed. An entry that cannot be opened or
/// written is skipped with an error entry; a file whose data cannot be read completely is removed. False only when
/// the archive cannot be opened or the limits are passed (what was written so far stays).
OVBASE_API bool ExtractAll(const platform::SystemPath& archive, const platform::SystemPath& folder,
                           const Limits& limits = {});

} // namespace ovbase::zip
