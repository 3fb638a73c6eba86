#pragma once

#include "ovbase/foundation/OrvaneBaseEnv.h"

#include <string>

namespace ovbase {

/// The name part of a path, or an empty text for an empty or unusable one.
inline std::wstring FileNameOf(const std::wstring& path) {
    std::wstring folder;
    std::wstring name;
    if (path.empty() || OrvaneBaseEnv::SplitFileName(path.c_str(), folder, name) != 0)
        return {};
    return name;
}

} // namespace ovbase
