#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// The bytes of a zip archive of (name, contents) entries, names as given.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace testing_support
