#pragma once

#include "wql/WqmGpPointArrayIt.h"

#include <cstdint>

namespace ovbase {

/// One node that the program path has chosen to draw.
struct PointCloudDrawNodeInfo {
    float eyeDepth = 0;  ///< In front of the eye; 0 when behind it and for gathered records.
    float pointSize = 0; ///< Model size of one drawn point, sent as "radius".
    std::int32_t totalPoints = 0;
    std::int32_t drawPoints = 0; ///< The leading points to draw.
    bool mospt = false;
    bool extra = false; ///< The count covers a whole leaf (aligned selection only).
    bool skip = false;
    bool aligned = false;
    std::uint8_t eyeMask = 0; ///< Bit 0: the first eye sees it; bit 1: the second.
    std::int32_t roughLevel = 0;
    wql::WqmGpPointArrayIt node;
};

} // namespace ovbase
