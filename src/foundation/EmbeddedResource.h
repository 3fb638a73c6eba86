#pragma once

#include <string_view>

namespace ovbase {

/// The bytes of a file that the build took from resources/shaders/ or resources/icons/, named as in
/// "shaders/points/point.vert". They last as long as the library and are followed by a NUL. Empty for an unknown name.
std::string_view EmbeddedResource(std::string_view name);

} // namespace ovbase
