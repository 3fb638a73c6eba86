/*
 * Holds a freely given section outline and derives its width, height, area and end cap fans from
 * it when they are first asked for. The results are cached in the const getters, so every change
 * of the outline has to reset them. Setting a width or height replaces the outline by a rectangle.
 */
#include "ovbase/primitives/OvmPrimitiveElementSteelCustom.h"

#include "jtns/JtPolygon.h"
#include "ovbase/foundation/OvuLog.h"
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace ovbase {
namespace {

using UVPoint = OvmPrimitiveElementSteelData::UVPoint;
using UVLoop = OvmPrimitiveElementSteelData::UVLoop;
using UVLoops = OvmPrimitiveElementSteelData::UVLoops;

constexpr float kDefaultWidth = 200;
constexpr float kDefaultHeight = 150;

float CalcExtent(const UVLoops& loops, float UVPoint::*coordinate, float fallback) {
    float low = std::numeric_limits<float>::infinity();
    float high = -low;
    for (const UVLoop& loop : loops) {
        for (const UVPoint& point : loop) {
            low = std::min(low, point.*coordinate);
            high = std::max(high, point.*coordinate);
        }
    }
    // Without points high stays below low, and with a single coordinate value they are equal; both
    // give the fallback.
    return high > low ? high - low : fallback;
}

// Sums the triangles that fan out from the first point; the result is positive for a
// counter-clockwise loop and negative for a clockwise one.
double CalcSignedArea(const UVLoop& loop) {
    double area = 0;
    for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
        const auto [u0, v0] = loop[0];
        const auto [u1, v1] = loop[i];
        const auto [u2, v2] = loop[i + 1];
        area += 0.5F * ((u1 - u0) * (v2 - v1) - (v1 - v0) * (u2 - u1));
    }
    return area;
}

std::size_t CountPoints(const UVLoops& loops) {
    std::size_t count = 0;
    for (const UVLoop& loop : loops)
        count += loop.size();
    return count;
}

UVLoops DivideIntoFans(const UVLoops& loops) {
    std::vector<jtns::JtLoop> face;
    for (const UVLoop& loop : loops) {
        jtns::JtLoop& points = face.emplace_back();
        for (const auto& [u, v] : loop)
            points.push_back({u, v, 0});
    }
    constexpr float kNormal[3] = {0, 0, 1};
    UVLoops fans;
    for (const jtns::JtFan& polygon : jtns::g_DivideToSemiConvexPolygon(kNormal, face)) {
        UVLoop& fan = fans.emplace_back();
        // The division answers with loop and point numbers, so the fans get the exact coordinates
        // of the outline.
        for (const jtns::JtLoopVertex& vertex : polygon)
            fan.push_back(loops[vertex.loop][vertex.point]);
    }
    return fans;
}

} // namespace

void OvmPrimitiveElementSteelCustomData::SetUVLoop(const UVLoops& loops) {
    m_undividable = false;
    // Zero marks a value as unknown, so the getters measure the new outline.
    m_height = 0;
    m_width = 0;
    m_area = 0;
    ChangeShape(m_loops, loops);
}

void OvmPrimitiveElementSteelCustomData::SetSectionWidth(float width) {
    m_width = width;
    SetDefaultUVLoop();
}

void OvmPrimitiveElementSteelCustomData::SetSectionHeight(float height) {
    m_height = height;
    SetDefaultUVLoop();
}

void OvmPrimitiveElementSteelCustomData::SetDefaultUVLoop() {
    InvalidateUVTriangleFan();
    m_area = 0;
    // The rectangle is made before m_loops is replaced, so a dimension that is not yet known is
    // still measured on the old outline.
    ChangeShape(m_loops, MakeRectangle());
}

UVLoops OvmPrimitiveElementSteelCustomData::MakeRectangle() const {
    UVLoops loops;
    OvmPrimitiveElementSteelFlatData::GetStaticUVLoop(GetH(), GetB(), loops);
    return loops;
}

float OvmPrimitiveElementSteelCustomData::GetH() const {
    if (!(m_height > 0))
        m_height = CalcExtent(m_loops, &UVPoint::second, kDefaultHeight);
    return m_height;
}

float OvmPrimitiveElementSteelCustomData::GetB() const {
    if (!(m_width > 0))
        m_width = CalcExtent(m_loops, &UVPoint::first, kDefaultWidth);
    return m_width;
}

void OvmPrimitiveElementSteelCustomData::GetUVLoop(UVLoops& loops) const {
    loops = m_loops.empty() ? MakeRectangle() : m_loops;
}

double OvmPrimitiveElementSteelCustomData::GetSectionArea() const {
    if (m_area > 0)
        return m_area;
    UVLoops loops;
    GetUVLoop(loops);
    double area = 0;
    for (const UVLoop& loop : loops)
        area += CalcSignedArea(loop);
    // Holes that run against the outer loop subtract themselves: 30000 and -5000 give 25000. The
    // absolute value allows for an outer loop that runs clockwise.
    return m_area = std::abs(area);
}

// Divides the outline once and keeps the fans.
void OvmPrimitiveElementSteelCustomData::GetUVTriangleFan(UVLoops& fans) const {
    if (m_fans.empty() && !m_undividable && !m_loops.empty()) {
        const std::size_t pointNum = CountPoints(m_loops);
        if (pointNum <= kMaxPointNum)
            m_fans = DivideIntoFans(m_loops);
        // Remembers the failure, so that later calls neither repeat the division nor log again.
        // Too many points end here as well, since m_fans is then still empty.
        m_undividable = m_fans.empty();
        if (pointNum > kMaxPointNum)
            LogWarning(fmt::format("a custom section of {} points, more than {}, is drawn without end caps", pointNum,
                                   kMaxPointNum));
        else if (m_undividable)
            LogWarning(fmt::format("the outline of a custom section, {} points in {} loops, crosses or touches itself "
                                   "or has no area, so it is drawn without end caps",
                                   pointNum, m_loops.size()));
    }
    fans = m_fans;
}

} // namespace ovbase
