#pragma once

#include <cstddef>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;

/// The entries of the projects' point-cloud arrays; grid tiles are not among them.
std::size_t CountClouds(const std::vector<OvmFiles*>& projects);

/// Makes a view's list of drawn clouds anew: the highlighted ones first, then from near to far, then the larger first.
void ListDrawnClouds(OvvDrawMethodManager& manager, const std::vector<OvmFiles*>& projects, int threadId, int viewId);

} // namespace ovbase
