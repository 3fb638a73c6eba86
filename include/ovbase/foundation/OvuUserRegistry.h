#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/OvuIniFile.h"

#include <functional>
#include <string>

namespace ovbase {

/// Per-user values that all applications built on this library share. They live in one INI file whose sections are
/// key paths such as kUpdateNoticeKey.
class OVBASE_API OvuUserRegistry {
public:
    static constexpr const char* kUpdateNoticeKey = "Software\\STELLMARK\\Orvane\\UpdateNoticeSetting";

    /// "STELLMARK/Registry.ini" in the user's settings folder; empty when the user has no such folder.
    static std::wstring GetFilePath();

    /// Holds no values when there is no file yet.
    static OvuIniFile Read();

    /// As OvuIniFile::Update.
    static bool Update(const std::function<bool(OvuIniFile&)>& edit);
};

} // namespace ovbase
