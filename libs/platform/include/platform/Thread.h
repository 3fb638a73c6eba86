#pragma once

namespace platform {

/// Names the calling thread for debuggers (15 characters at most), and hints that its work should not delay the user
/// interface. It still gets its share of the processor, so waiting for it is safe on a busy machine.
void MarkAsBackgroundThread(const char* name);

} // namespace platform
