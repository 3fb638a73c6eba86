#pragma once

#include "model/BoxUnion.h"
#include "ovbase/model/OvmBoxShape.h"
#include "ovbase/model/OvmDwgModel.h"
#include "ovbase/model/OvmDynamicSensor.h"
#include "ovbase/model/OvmPointCloud.h"
#include "ovbase/model/OvmRefModel.h"
#include "ovbase/model/OvmRefPoint.h"
#include "ovbase/primitives/OvmPrimitiveModel.h"

#include <type_traits>

namespace ovbase {

struct BoxQuery {
    bool visibleOnly;
    bool trimmed;
};

/// Adds the object's box under its total matrix. Tiles add nothing: the rough box of their grid stands for them.
template <class T>
void AddObjectBox(BoxUnion& all, const T& object, BoxQuery query) {
    if (query.visibleOnly && !object.IsShow())
        return;
    all.AddFrom([&](double box[2][3]) {
        if constexpr (std::is_same_v<T, OvmPointCloud>)
            return object.IsLoadTypeNormal() && object.CalcMMBoxTransformedWithMatrix(box, query.trimmed);
        else if constexpr (std::is_same_v<T, OvmPrimitiveModel>)
            return object.CalcMMBoxTransformedWithMatrix(box, query.visibleOnly);
        else
            return object.CalcMMBoxTransformedWithMatrix(box);
    });
}

} // namespace ovbase
