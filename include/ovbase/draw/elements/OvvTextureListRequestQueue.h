#pragma once

#include "ovbase/draw/elements/OvvTextureList.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace ovbase {

/// Requests to open images, from the drawing thread (the only producer) to the loader (the only consumer). One slot
/// stays empty, so a queue of n slots holds n - 1 requests. Entries may be queued more than once.
class OVBASE_API OvvTextureList::OpenImageRequestRingQueue {
public:
    /// A size below 3 becomes 1000; a keep count that is not below the size becomes 1.
    OpenImageRequestRingQueue(std::int64_t keepCount, std::uint64_t size);

    /// False when full.
    bool Enqueue(TextureInfo* entry);
    /// Null when empty.
    TextureInfo* Dequeue();
    /// Marks what is queued now as abandoned: the consumer's next Refresh keeps only the newest `keepCount` of it.
    void RequestAbandonBuffer();
    void Refresh();
    /// Only while no loader runs.
    void ResetQueue();

    std::uint64_t GetSize() const { return m_slots.size(); }
    std::uint64_t GetCount() const;

private:
    std::vector<std::atomic<TextureInfo*>> m_slots;
    std::atomic<std::uint64_t> m_read = 0;
    std::atomic<std::uint64_t> m_write = 0;
    std::atomic<bool> m_abandonRequested = false;
    std::atomic<std::uint64_t> m_abandonMark = 0;
    std::int64_t m_keepCount;
};

} // namespace ovbase
