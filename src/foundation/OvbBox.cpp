#include "ovbase/foundation/OvbBox.h"

#include <algorithm>

namespace ovbase {
namespace {

OvbCoord3 Lower(const OvbCoord3& a, const OvbCoord3& b) {
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z())};
}

OvbCoord3 Upper(const OvbCoord3& a, const OvbCoord3& b) {
    return {std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z())};
}

} // namespace

OvbBox& OvbBox::operator+=(const OvbBox& other) {
    return *this = {Lower(m_min, other.m_min), Upper(m_max, other.m_max)};
}

OvbBox& OvbBox::operator*=(const OvbBox& other) {
    const OvbBox common(Upper(m_min, other.m_min), Lower(m_max, other.m_max));
    return *this = IsOrdered(common.m_min, common.m_max) ? common : OvbBox();
}

void OvbBox::Expand(double distance) {
    const OvbVector3 margin(distance, distance, distance);
    m_min -= margin;
    m_max += margin;
}

void OvbBox::Normalize() {
    SetBox(Lower(m_min, m_max), Upper(m_min, m_max));
}

} // namespace ovbase
