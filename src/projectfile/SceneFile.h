#pragma once

#include <string>

namespace ovbase {
class OvvViewCondition;
}

namespace ovbase::projectfile {

/// Appends the scenes "Scene/0.dat", "Scene/1.dat", ... beside the project file, up to the first number without a
/// file. False when a scene's camera cannot be read.
bool ReadSceneFiles(const std::wstring& projectPath, OvvViewCondition& condition);

} // namespace ovbase::projectfile
