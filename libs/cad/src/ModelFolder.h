#pragma once

#include "platform/Path.h"

#include <assimp/IOSystem.hpp>

#include <filesystem>

namespace hbx {

/// Assimp's view of the file system: read-only, and nothing but the model file and what lies in or below its folder.
/// Links are resolved before that is judged.
class ModelFolder final : public Assimp::IOSystem {
public:
    /// `modelFile` is absolute.
    explicit ModelFolder(platform::SystemPath modelFile);

    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode) override;
    void Close(Assimp::IOStream* stream) override;

private:
    /// Empty for a file that is out of bounds.
    platform::SystemPath Resolve(const char* path) const;

    platform::SystemPath m_modelFile;
    std::filesystem::path m_realFolder;
};

} // namespace hbx
