#pragma once

namespace platform {

/// Names the calling thread for debuggers (15 characters at most), and hints that its work should not delay the user
/// interface. It still gets its share of the processor, so waiting for it is safe on a busy machine.
void MarkAsBackgroundThread(const char* name);

/// Names the calling thread as above and lets it run only on what the processor has to spare: for work that fills in
/// what is shown bit by bit (grid tiles, streamed elements) and must never hold up drawing. On a fully loaded machine
/// such a thread gets a small fraction of a processor, so nothing should wait for it with a short limit.
void MarkAsIdleThread(const char* name);

} // namespace platform
