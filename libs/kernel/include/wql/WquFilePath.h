#pragma once

#include "wql/WquString.h"

#include <utility>

namespace wql {

/// A path as text, split at its last `\` or `/`. The file system is not asked.
class WquFilePath {
public:
    explicit WquFilePath(WquString path) : m_path(std::move(path)) {}

    /// Without a trailing separator; empty for a bare name.
    WquString GetFolder() const;
    WquString GetFileName() const;

private:
    WquString m_path;
};

} // namespace wql
