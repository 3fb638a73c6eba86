#pragma once

namespace platform {

/// Names the calling thread for debuggers (15 characters at most), and hints that its work should not delay the user
/// interface. It still gets its share of the processor, so waiting for it is safe on a busy machine.
void MarkAsBackgroundThread(const char* name);

/// Names the calling thread as above and gives it the lowest priority of the normal policy (nice 19): for work that
/// fills in what is shown bit by bit (grid tiles, streamed elements) and must not hold up drawing. Threads of normal
/// priority come first, yet on a fully loaded machine it still gets a small share of a processor and is never
/// starved, so a stop that waits for it ends. It wakes from a pause later there, by up to a few tenths of a second.
void MarkAsLowPriorityThread(const char* name);

} // namespace platform
