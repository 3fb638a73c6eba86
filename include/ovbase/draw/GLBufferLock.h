#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

/// The read-back lock, which guards every view's point-cloud images. It is re-entrant, and the last in the lock order.
OVBASE_API void EnterCriticalSectionForGLBuffer();
OVBASE_API void LeaveCriticalSectionForGLBuffer();

/// Holds the read-back lock.
class GLBufferLock {
public:
    GLBufferLock() { EnterCriticalSectionForGLBuffer(); }
    GLBufferLock(const GLBufferLock&) = delete;
    GLBufferLock& operator=(const GLBufferLock&) = delete;
    ~GLBufferLock() { LeaveCriticalSectionForGLBuffer(); }
};

} // namespace ovbase
