#include "ovbase/shared/OvuSharedDataManager.h"

namespace ovbase {

// TODO(shared): the connector, commit, update, logs and differences.

OvuSharedDataManager& OvuSharedDataManager::GetInstance() {
    static OvuSharedDataManager instance;
    return instance;
}

void OvuSharedDataManager::AddListener(OvuSharedDataEventListener* listener) {
    m_listeners.Add(listener);
}

bool OvuSharedDataManager::RemoveListener(OvuSharedDataEventListener* listener) {
    return m_listeners.Remove(listener);
}

void OvuSharedDataManager::NotifyChangedShareStatus(OvmSharedElement* element) {
    m_listeners.ForEach([element](OvuSharedDataEventListener& listener) { listener.OnChangedShareStatus(element); });
}

} // namespace ovbase
