#pragma once

#include "jtns/JtVector.h"

/// The infinite line point + t * direction. The direction may have any length.
struct UvLine {
    jtns::JtRealDef<double> point{};
    jtns::JtRealDef<double> direction{};
};

/// Finds the point of each line that is nearest to the other line, and gives 0. Gives 1 and leaves the outputs alone
/// when the lines are parallel, a direction is zero or a value is not finite.
int uvLLCros(const UvLine& line1, const UvLine& line2, jtns::JtRealDef<double>& nearestOn1,
             jtns::JtRealDef<double>& nearestOn2);
