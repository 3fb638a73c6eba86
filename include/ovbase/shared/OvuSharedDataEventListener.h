#pragma once

#include "ovbase/foundation/Export.h"

namespace ovbase {

class OvmSharedElement;

/// Implemented by the host and registered with OvuSharedDataManager, which does not own it.
class OVBASE_API OvuSharedDataEventListener {
public:
    virtual ~OvuSharedDataEventListener() = default;

protected:
    friend class OvuSharedDataManager;

    /// Called once for each change of the status word, on the thread that made it. The element may be a temporary one
    /// that belongs to no project, so do not keep the pointer.
    virtual void OnChangedShareStatus(const OvmSharedElement* /*element*/) {}
};

} // namespace ovbase
