#include "ModelFolder.h"

#include "PlyCheck.h"
#include "platform/File.h"
#include "platform/FileHints.h"

#include <assimp/MemoryIOWrapper.h>

#include <utility>

namespace hbx {
namespace {

std::filesystem::path RealPath(const platform::SystemPath& path) {
    std::error_code error;
    return std::filesystem::canonical(path.string(), error);
}

/// A base class, so that the bytes exist before the stream over them is made.
struct FileBytes {
    std::string bytes;
};

class FileStream final : private FileBytes, public Assimp::MemoryIOStream {
public:
    explicit FileStream(std::string content)
        : FileBytes{std::move(content)},
          MemoryIOStream(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()) {}
};

} // namespace

ModelFolder::ModelFolder(platform::SystemPath modelFile)
    : m_modelFile(std::move(modelFile)), m_realFolder(RealPath(m_modelFile.Folder())) {}

platform::SystemPath ModelFolder::Resolve(const char* path) const {
    platform::SystemPath file = platform::AbsolutePath(path, m_modelFile.Folder());
    if (file == m_modelFile)
        return file;
    const std::filesystem::path real = RealPath(file);
    const std::filesystem::path relative = real.lexically_relative(m_realFolder);
    return !relative.empty() && platform::StaysInsideFolder(relative) ? real : platform::SystemPath();
}

bool ModelFolder::Exists(const char* path) const {
    // The importer's question, which only picks the files it tries to read.
    return platform::FoundFile(Resolve(path));
}

Assimp::IOStream* ModelFolder::Open(const char* path, const char* /*mode*/) {
    // A file that cannot be read fails the import.
    std::optional<std::string> content = platform::ReadIfReadable(Resolve(path));
    if (!content || !PreparePly(*content))
        return nullptr;
    return new FileStream(std::move(*content));
}

void ModelFolder::Close(Assimp::IOStream* stream) {
    delete stream;
}

} // namespace hbx
