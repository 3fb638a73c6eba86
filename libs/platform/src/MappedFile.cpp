/*
 * Maps a whole file read-only into memory and keeps the view in `m_bytes`, whose emptiness means
 * that nothing is mapped.
 */
#include "platform/MappedFile.h"

#include <sys/mman.h>

#include <utility>

namespace platform {

MappedFile::MappedFile(const SystemPath& path) : MappedFile(File(path, File::Mode::Read)) {}

MappedFile::MappedFile(const File& file) {
    const std::optional<std::uint64_t> size = file.Size();
    // mmap refuses a length of zero, so an empty file ends like a failed mapping: with no bytes.
    if (!size || *size == 0)
        return;
    const void* start = mmap(nullptr, *size, PROT_READ, MAP_SHARED, file.Descriptor(), 0);
    if (start != MAP_FAILED)
        m_bytes = {static_cast<const std::byte*>(start), static_cast<std::size_t>(*size)};
}

MappedFile::MappedFile(MappedFile&& other) noexcept : m_bytes(std::exchange(other.m_bytes, {})) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    // Through the temporary, self-assignment keeps its mapping, and the one held before is
    // unmapped as `taken` ends.
    MappedFile taken(std::move(other));
    std::swap(m_bytes, taken.m_bytes);
    return *this;
}

MappedFile::~MappedFile() {
    if (!m_bytes.empty())
        munmap(const_cast<std::byte*>(m_bytes.data()), m_bytes.size());
}

void MappedFile::SetReadAhead(bool readAhead) const {
    madvise(const_cast<std::byte*>(m_bytes.data()), m_bytes.size(), readAhead ? MADV_NORMAL : MADV_RANDOM);
}

// The mapping stays valid: a later access reads the pages from the file again.
void MappedFile::ReleasePages() const {
    madvise(const_cast<std::byte*>(m_bytes.data()), m_bytes.size(), MADV_DONTNEED);
}

} // namespace platform
