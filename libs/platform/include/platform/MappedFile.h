#pragma once

#include "platform/File.h"

#include <cstddef>
#include <span>

namespace platform {

/// A file mapped for reading. It stays valid when the file is renamed, replaced or removed, but not when it is cut.
class MappedFile {
public:
    MappedFile() = default;
    explicit MappedFile(const SystemPath& path);
    explicit MappedFile(const File& file);
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    /// False when the file could not be mapped or is empty.
    explicit operator bool() const { return !m_bytes.empty(); }
    std::span<const std::byte> Bytes() const { return m_bytes; }

    /// Whether touching a page also reads its neighbours, as it does at first. A hint.
    void SetReadAhead(bool readAhead) const;
    /// Gives the pages back to the system. The bytes stay readable, also meanwhile: they are fetched again.
    void ReleasePages() const;

private:
    std::span<const std::byte> m_bytes;
};

} // namespace platform
