#pragma once

#include "ovbase/foundation/Export.h"

#include <string>

namespace ovbase {

class OvmFiles;

/// Small services that drawing code and hosts share.
class OVBASE_API OvuFunc {
public:
    /// Pushes both matrices and draws in pixels of the viewport, from its top left corner with y downwards.
    static bool BeginScreenMode();
    /// Pops them again, and leaves the projection matrix selected.
    static bool EndScreenMode();

    // TODO(draw): CreateSymbolIcon, CreateVariableSizeSymbolIcon

    /// Makes `path` relative to `base`. False, with nothing changed, unless it is that folder or lies below it.
    static bool DeleteBasePath(std::wstring& path, const std::wstring& base);

    static bool ShowOpenProjectRevisionDialog(std::wstring& path, int& revision, OvmFiles* project, unsigned options);
};

} // namespace ovbase
