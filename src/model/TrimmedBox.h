#pragma once

namespace wql {
class WqmPointCloud;
}

namespace ovbase {

/// The box of the cloud's tree leaves, less those that hold at most 2.5 % of the points at either end of each axis,
/// widened by a tenth on every side. No point is read. False, with `box` untouched, for a cloud without points.
bool CalcTrimmedBox(const wql::WqmPointCloud& cloud, double box[2][3]);

} // namespace ovbase
