#pragma once

#include "ovbase/projectfile/OvuProjectFile.h"

#include <string>
#include <string_view>

namespace ovbase::projectfile {

/// What the "env" section of the bytes of the project file `path` says, read as OvuProjectFile::ReadEnvInfoFromQvprojx
/// reads the file. For a caller that must tell a file that could not be read from one that names nothing: it reads
/// the bytes itself.
OvuProjectFile::QvprojxEnvInfo ReadEnvInfoFromBytes(std::string_view bytes, const std::wstring& path);

} // namespace ovbase::projectfile
