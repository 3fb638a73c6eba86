#pragma once

#include "ovbase/foundation/Export.h"
#include "ovbase/foundation/ListenerSet.h"
#include "ovbase/shared/OvuSharedDataEventListener.h"

namespace ovbase {

class OvmSharedElement;

/// The process-wide front end for sharing notes and box shapes between users. It takes no lock.
class OVBASE_API OvuSharedDataManager {
public:
    static OvuSharedDataManager& GetInstance();

    OvuSharedDataManager(const OvuSharedDataManager&) = delete;
    OvuSharedDataManager& operator=(const OvuSharedDataManager&) = delete;

    void AddListener(OvuSharedDataEventListener* listener);
    /// False when it was not registered. A listener may remove itself or another while it is being called.
    bool RemoveListener(OvuSharedDataEventListener* listener);
    void NotifyChangedShareStatus(OvmSharedElement* element);

private:
    OvuSharedDataManager() = default;
    virtual ~OvuSharedDataManager() = default;

    ListenerSet<OvuSharedDataEventListener> m_listeners;
};

} // namespace ovbase
