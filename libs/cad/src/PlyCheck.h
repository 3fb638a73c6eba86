#pragma once

#include <string_view>

namespace hbx {

/// Whether the bytes begin as a PLY file but lack something that its header announces, or have a face that names a
/// missing vertex. Assimp believes the header: it would allocate, loop or read by its counts.
bool IsDamagedPly(std::string_view bytes);

} // namespace hbx
