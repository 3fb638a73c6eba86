#pragma once

#include "ovbase/shared/OvmSharedElement.h"
#include "ovbase/shared/OvuSharedDataManager.h"

#include <utility>
#include <vector>

namespace ovbase {

/// Notes the status word of one element at every notice about it.
class StatusRecorder : public OvuSharedDataEventListener {
public:
    explicit StatusRecorder(const OvmSharedElement& element) : m_element(element) {
        OvuSharedDataManager::GetInstance().AddListener(this);
    }
    ~StatusRecorder() override { OvuSharedDataManager::GetInstance().RemoveListener(this); }

    std::vector<int> Take() { return std::exchange(m_words, {}); }

private:
    void OnChangedShareStatus(const OvmSharedElement* element) override {
        if (element == &m_element)
            m_words.push_back(element->GetShareStatus());
    }

    const OvmSharedElement& m_element;
    std::vector<int> m_words;
};

} // namespace ovbase
