#pragma once

#include "ovbase/draw/OvvClipPlanes.h"
#include "ovbase/draw/OvvDrawMethodManagerViewInfo.h"

#include <cstdint>
#include <vector>

namespace ovbase {

class OvmFiles;
class OvvDrawMethodManager;

/// What a frame hands to a worker: a copy of everything that the next frame may change under it.
struct DrawRequest {
    /// The request that the calling thread is drawing; null on any thread but a worker's.
    static DrawRequest* OfThisThread();

    OvvDrawMethodManager* manager = nullptr;
    int viewId = 0;
    bool restart = true;
    std::vector<OvmFiles*> projects;
    /// The view draws every project of the registry, whichever come or go, rather than the one it named.
    bool allProjects = true;

    std::vector<OvvDrawMethodManagerViewInfo> cameras; ///< Of all views.
    OvvClipPlanes clipPlanes;
    ScreenSize size;
    OvbMatrix4 projection;
    OvbMatrix4 modelview;

    /// The view's count when the request was made.
    std::uint32_t invalidationCount = 0;

    /// Made while a stop guard lived, and handed to the worker only when the last guard ended: what the guard changed
    /// was not there when it was made. It stays set for as long as the request is the worker's, since a later guard
    /// may hold the request back again.
    bool heldBack = false;
};

} // namespace ovbase
