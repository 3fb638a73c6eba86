/*
 * Decodes texture images on a background thread and hands the pixels to the drawing code. A
 * request puts an entry into one of two ring queues, simple or detail, and raises the counter on
 * which the loader sleeps. The loader takes one entry at a time, and OpenImageFile reads the PNG,
 * resizes it where needed, samples the edge colours of a simple image and publishes the result
 * with its state. Each queue relies on one requesting thread, which moves the write index, and on
 * the loader alone moving the read index. The queues hold plain pointers, so an entry must outlive
 * its requests.
 */
#include "ovbase/draw/elements/OvvTextureList.h"

#include "ovbase/draw/elements/OvvTextureListRequestQueue.h"
#include "ovbase/draw/elements/OvvTextureListTextureInfo.h"
#include "ovbase/foundation/OvuLog.h"
#include "platform/Image.h"
#include "platform/Thread.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <limits>
#include <system_error>

namespace ovbase {
namespace {

using enum OvvTextureList::TextureQuality;
using enum OvvTextureList::TextureInfo::ImageBufferState;

// Also replaces a requested size below 3. One slot of a ring stays empty, so 1000 slots hold 999
// requests.
constexpr std::uint64_t kDefaultQueueSlots = 1000;
constexpr auto kFullQueuePause = std::chrono::milliseconds(10);
/// How many rows or columns from an edge inwards are searched for an opaque one.
constexpr int kSampleLines = 5;
constexpr int kOpaqueAlpha = 128;

/// The size an image must take: a power of two where the implementation needs one, and at most `maxSize`.
int FitTextureSide(int side, bool powerOfTwo, int maxSize) {
    // With powers of two, 300 becomes 512, and a maxSize of 256 then brings it down to 256. A side
    // below 1 becomes 0 before the cast to unsigned could turn a negative one into a huge number;
    // OpenImageFile then fails the image.
    int fitted = side;
    if (powerOfTwo)
        fitted = side < 1 ? 0 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(side)));
    return std::min(fitted, maxSize);
}

// Spares fitting images the resize. If only one side needs it, the other passes through
// FitTextureSide unchanged: with powers of two, 300 x 512 becomes 512 x 512.
bool NeedsResizing(int side, bool powerOfTwo, int maxSize) {
    return side > maxSize || (powerOfTwo && (side < 1 || !std::has_single_bit(static_cast<unsigned>(side))));
}

/// The colour along one edge of the image: of the first of the outer lines that holds opaque pixels, the pixel nearest
/// to the mean of those pixels.
bool CalcEdgeColor(const platform::RgbaImage& image, int sample, std::array<float, 3>& rgb) {
    if (!image.IsValid())
        return false;
    const bool rows = sample == OvvTextureList::SAMPLE_TOP || sample == OvvTextureList::SAMPLE_BOTTOM;
    const bool fromEnd = sample == OvvTextureList::SAMPLE_BOTTOM || sample == OvvTextureList::SAMPLE_RIGHT;
    const int lineCount = rows ? image.height : image.width;
    const int lineLength = rows ? image.width : image.height;
    const auto pixelAt = [&](int line, int along) {
        const int across = fromEnd ? lineCount - 1 - line : line;
        return rows ? image.Pixel(along, across) : image.Pixel(across, along);
    };
    // The smaller bound keeps an image narrower than the sample depth from being read past its far
    // side.
    for (int line = 0; line < std::min(kSampleLines, lineCount); ++line) {
        std::int64_t sum[3] = {};
        std::int64_t opaque = 0;
        for (int along = 0; along < lineLength; ++along) {
            const std::uint8_t* pixel = pixelAt(line, along);
            if (pixel[3] < kOpaqueAlpha)
                continue;
            ++opaque;
            for (int channel = 0; channel < 3; ++channel)
                sum[channel] += pixel[channel];
        }
        // A wholly transparent line has no mean and would divide by zero, so the search moves one
        // line inwards.
        if (opaque == 0)
            continue;
        const std::int64_t mean[3] = {sum[0] / opaque, sum[1] / opaque, sum[2] / opaque};
        // The result is a colour that occurs in the line, not the mean itself. Two red and two
        // blue pixels average to (127, 0, 127), which is in neither; both colours are 255 away
        // from it, and the strict comparison keeps the one that comes first.
        const std::uint8_t* best = nullptr;
        std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
        for (int along = 0; along < lineLength; ++along) {
            const std::uint8_t* pixel = pixelAt(line, along);
            const std::int64_t distance =
                std::llabs(pixel[0] - mean[0]) + std::llabs(pixel[1] - mean[1]) + std::llabs(pixel[2] - mean[2]);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = pixel;
            }
        }
        // A line that gets here has at least one pixel, so best is set.
        for (int channel = 0; channel < 3; ++channel)
            rgb[channel] = static_cast<float>(best[channel]) / 255.0F;
        return true;
    }
    return false;
}

} // namespace

// The request queue.

OvvTextureList::OpenImageRequestRingQueue::OpenImageRequestRingQueue(std::int64_t keepCount, std::uint64_t size)
    : m_slots(size < 3 ? kDefaultQueueSlots : size),
      m_keepCount(keepCount >= 0 && static_cast<std::uint64_t>(keepCount) < m_slots.size() ? keepCount : 1) {}

// Returns false when the ring is full. One slot is always left free, because equal indices mean an
// empty queue. The slot is written before the release store of the write index, so a reader that
// sees the new index also sees the entry.
bool OvvTextureList::OpenImageRequestRingQueue::Enqueue(TextureInfo* entry) {
    const std::uint64_t write = m_write.load(std::memory_order_relaxed);
    const std::uint64_t next = (write + 1) % m_slots.size();
    if (next == m_read.load(std::memory_order_acquire))
        return false;
    m_slots[write].store(entry, std::memory_order_relaxed);
    m_write.store(next, std::memory_order_release);
    return true;
}

// The counterpart of Enqueue: the acquire load of the write index makes the slot's content
// visible, and the slot is given back only after it was read.
OvvTextureList::TextureInfo* OvvTextureList::OpenImageRequestRingQueue::Dequeue() {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    if (read == m_write.load(std::memory_order_acquire))
        return nullptr;
    TextureInfo* entry = m_slots[read].load(std::memory_order_relaxed);
    m_read.store((read + 1) % m_slots.size(), std::memory_order_release);
    return entry;
}

// Only marks the current write position; the loader drops the requests later in Refresh, since the
// read index is its own. The mark is stored before the flag, so whoever sees the flag sees its
// mark. While a request is still pending, a further one leaves the mark where it is.
void OvvTextureList::OpenImageRequestRingQueue::RequestAbandonBuffer() {
    if (m_abandonRequested.load(std::memory_order_acquire))
        return;
    m_abandonMark.store(m_write.load(std::memory_order_relaxed), std::memory_order_relaxed);
    m_abandonRequested.store(true, std::memory_order_release);
}

// Runs on the loader thread. It skips the requests before the mark except the last m_keepCount of
// them; those queued after the mark stay.
void OvvTextureList::OpenImageRequestRingQueue::Refresh() {
    if (!m_abandonRequested.load(std::memory_order_acquire))
        return;
    const std::uint64_t size = m_slots.size();
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    std::uint64_t mark = m_abandonMark.load(std::memory_order_relaxed);
    std::uint64_t write = m_write.load(std::memory_order_acquire);
    // Unwraps both positions so that they can be compared with read. With 1000 slots, read 990,
    // mark 5, write 8 and one to keep, they become 1005 and 1008, and read moves to 1004 % 1000 =
    // 4. If the loader has already passed the mark, the unwrapped mark lies beyond write and
    // nothing is skipped.
    mark += mark < read ? size : 0;
    write += write < read ? size : 0;
    const auto keep = static_cast<std::uint64_t>(m_keepCount);
    if (write >= mark && keep < mark - read)
        m_read.store((mark - keep) % size, std::memory_order_release);
    m_abandonRequested.store(false, std::memory_order_release);
}

// Both threads must be out of the queue: the fields are reset one by one. QuitOpenImageThread
// therefore joins the loader first.
void OvvTextureList::OpenImageRequestRingQueue::ResetQueue() {
    for (auto& slot : m_slots)
        slot.store(nullptr, std::memory_order_relaxed);
    m_read = 0;
    m_write = 0;
    m_abandonRequested = false;
    m_abandonMark = 0;
}

std::uint64_t OvvTextureList::OpenImageRequestRingQueue::GetCount() const {
    const std::uint64_t read = m_read.load(std::memory_order_acquire);
    const std::uint64_t write = m_write.load(std::memory_order_acquire);
    // Adding the size first keeps the unsigned difference from wrapping: with 1000 slots, read 990
    // and write 5 give 15.
    return (write + m_slots.size() - read) % m_slots.size();
}

// The list's side of loading.

void OvvTextureList::RequestOpenImage(TextureInfo& entry, TextureQuality quality, bool wait) {
    OpenImageRequestRingQueue& queue = quality == TEXTURE_QUALITY_DETAIL ? *m_detailRequests : *m_simpleRequests;
    while (!queue.Enqueue(&entry)) {
        // Without wait, a full queue drops the request. With it, waiting makes sense only while
        // the loader runs, as nothing else empties the queue.
        if (!wait || !IsRunningOpenImageThread())
            return;
        std::this_thread::sleep_for(kFullQueuePause);
    }
    WakeLoader();
}

// Falls back to the simple image when the wanted one does not exist. For a detail texture that is
// already made, GetTextureName also records a use.
void OvvTextureList::RequestPreLoadImage(std::uint64_t index, TextureQuality quality) {
    TextureInfo* entry = FindEntry(index);
    if (!entry)
        return;
    if (!entry->IsExistImage(quality)) {
        if (!entry->IsExistImage(TEXTURE_QUALITY_SIMPLE))
            return;
        quality = TEXTURE_QUALITY_SIMPLE;
    }
    if (entry->GetTextureName(quality) == 0)
        RequestOpenImage(*entry, quality, false);
}

void OvvTextureList::ClearOpenRequest() {
    m_simpleRequests->RequestAbandonBuffer();
    m_detailRequests->RequestAbandonBuffer();
}

// The counter has to change, not just be notified: a loader that has read the old value but does
// not sleep yet then returns from its wait at once.
void OvvTextureList::WakeLoader() {
    m_loaderWork.fetch_add(1, std::memory_order_release);
    m_loaderWork.notify_one();
}

void OvvTextureList::BeginOpenImageThread() {
    if (m_loader.joinable())
        return;
    // An earlier quit leaves the flag set, and a new thread would end at once.
    m_quitLoader = false;
    try {
        m_loader = std::thread(OpenImageThreadFunc, this);
    } catch (const std::system_error&) {
        // The images then wait; the next frame that draws textures tries again.
        LogError("the texture image loader cannot start");
    }
}

void OvvTextureList::QuitOpenImageThread() {
    if (!m_loader.joinable())
        return;
    // Set before the wake-up. The other way round, the loader could wake, see no quit order and
    // sleep again, and the join would never return.
    m_quitLoader = true;
    WakeLoader();
    m_loader.join();
    m_simpleRequests->ResetQueue();
    m_detailRequests->ResetQueue();
}

// Serves the simple images first, so that every element shows its reduced texture before any detail arrives. When
// both queues are empty it sleeps until a request or the quit order comes.
unsigned OvvTextureList::OpenImageThreadFunc(OvvTextureList* list) {
    constexpr unsigned kNoList = 10;
    if (!list)
        return kNoList;
    platform::MarkAsBackgroundThread("ov-texture-load");
    while (!list->m_quitLoader.load(std::memory_order_acquire)) {
        // Read before the queues are looked at, so that a request arriving after they were found
        // empty ends the wait below instead of being slept through.
        const std::uint32_t work = list->m_loaderWork.load(std::memory_order_acquire);
        list->m_simpleRequests->Refresh();
        list->m_detailRequests->Refresh();
        try {
            if (TextureInfo* entry = list->m_simpleRequests->Dequeue())
                entry->OpenImageFile(TEXTURE_QUALITY_SIMPLE);
            else if (TextureInfo* detail = list->m_detailRequests->Dequeue())
                detail->OpenImageFile(TEXTURE_QUALITY_DETAIL);
            else
                list->m_loaderWork.wait(work, std::memory_order_acquire);
        } catch (const std::exception& error) {
            // Out of memory for one image: the next request may well fit.
            LogError(error.what());
        }
    }
    return 0;
}

// Decoding.

void OvvTextureList::TextureInfo::OpenImageFile(TextureQuality quality) {
    if (!m_list)
        return;
    Image& image = m_images[quality];
    if (!image.exists) {
        image.state.store(BUFFER_FAILED, std::memory_order_release);
        return;
    }
    // The state is read before the texture: the drawing thread makes the texture before it clears the buffer, so a
    // cleared buffer is always seen together with its texture and a queued duplicate is not decoded a second time.
    if (IsReadyImageBuffer(quality) || image.texture.load() != 0)
        return;

    // Reading and decoding run without m_handOver, so the drawing thread is not held up by the
    // file.
    std::optional<platform::RgbaImage> decoded = platform::ReadPng(ImagePath(quality));
    // Only 8-bit RGB and RGBA images are textures; palettes and grey images are refused.
    if (!decoded || (decoded->sourceBitsPerPixel != 24 && decoded->sourceBitsPerPixel != 32)) {
        Publish(quality, 0, 0, {}, BUFFER_FAILED);
        return;
    }
    const bool powerOfTwo = !m_list->IsSupportNonPow2Texture();
    const int maxSize = m_list->GetSupportMaxTextureSize();
    if (NeedsResizing(decoded->width, powerOfTwo, maxSize) || NeedsResizing(decoded->height, powerOfTwo, maxSize)) {
        const int width = FitTextureSide(decoded->width, powerOfTwo, maxSize);
        const int height = FitTextureSide(decoded->height, powerOfTwo, maxSize);
        if (width < 1 || height < 1) {
            Publish(quality, 0, 0, {}, BUFFER_FAILED);
            return;
        }
        decoded = platform::ResizeNearest(*decoded, width, height);
    }
    // Sampled after resizing, so the colours come from the pixels that become the texture. The
    // lock ends with this block, before Publish takes it again.
    if (quality == TEXTURE_QUALITY_SIMPLE) {
        const std::scoped_lock lock(m_handOver);
        for (int sample = SAMPLE_TOP; sample <= SAMPLE_RIGHT; ++sample)
            m_samples[sample].present = CalcEdgeColor(*decoded, sample, m_samples[sample].rgb);
    }
    Publish(quality, decoded->width, decoded->height, std::move(decoded->pixels), BUFFER_LOADED);
}

} // namespace ovbase
