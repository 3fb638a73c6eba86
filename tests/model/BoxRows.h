#pragma once

#include "ovbase/foundation/OvbMatrix4.h"

#include <gmock/gmock.h>

#include <array>
#include <vector>

namespace testing_support {

/// What `(object.*get)(box, arguments...)` writes, minimum first; empty when it answers false.
template <class Object, class Get, class... Arguments>
std::vector<double> BoxRows(const Object& object, Get get, Arguments... arguments) {
    double box[2][3];
    if (!(object.*get)(box, arguments...))
        return {};
    return {box[0][0], box[0][1], box[0][2], box[1][0], box[1][1], box[1][2]};
}

inline auto AreRows(const std::array<double, 6>& expected) {
    return testing::Pointwise(testing::DoubleNear(1e-6), expected);
}

inline ovbase::OvbMatrix4 Shift(double x, double y, double z) {
    return ovbase::OvbMatrix4().Translate({x, y, z});
}

/// A quarter turn from x to y.
inline ovbase::OvbMatrix4 QuarterTurn() {
    return ovbase::OvbMatrix4().RotateZ(0.0, 1.0);
}

} // namespace testing_support
