#pragma once

#include "ovbase/primitives/OvmPrimitiveElementData.h"
#include "ovbase/primitives/OvmPrimitiveGroup.h"
#include "primitives/Boxes.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace ovbase {

/// False when `item` is not there.
template <class T>
bool EraseFirst(std::vector<T*>& list, const T* item) {
    const auto found = std::ranges::find(list, item);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}

/// Searches from the back, so that emptying a long list in reverse order takes linear time.
template <class T>
void EraseLast(std::vector<T*>& list, const T* item) {
    const auto found = std::find(list.rbegin(), list.rend(), item);
    if (found != list.rend())
        list.erase(std::prev(found.base()));
}

inline BoxUnion UniteGroupBoxes(const OvmPrimitiveGroup::GroupArray& groups, bool onlyVisible) {
    BoxUnion united;
    for (const OvmPrimitiveGroup* group : groups) {
        double box[2][3];
        if (group && (!onlyVisible || group->IsVisible()) && group->CalcMMBox(box, onlyVisible))
            united.Add(ToBox(box));
    }
    return united;
}

/// What stands in for the id map of an element that belongs to no model.
inline const OvmPrimitiveElementDataMap& NoElements() {
    static const OvmPrimitiveElementDataMap kEmpty;
    return kEmpty;
}

} // namespace ovbase
