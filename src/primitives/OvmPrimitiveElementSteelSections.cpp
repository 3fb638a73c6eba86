/*
 * Derives the outline, area and triangle fans of a rolled steel section from its width, height,
 * web and flange, centred on the UV origin. One table row per section type holds the default size,
 * the outline and area functions and the fan indices, and the class's methods look up their row by
 * type. Those indices are positions in the outline, so an outline's point order and its row's fans
 * must change together.
 */
#include "ovbase/primitives/OvmPrimitiveElementSteelSections.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace ovbase {
namespace {

using Size = OvmSteelDimensions;
using UVLoop = OvmPrimitiveElementSteelData::UVLoop;
using UVLoops = OvmPrimitiveElementSteelData::UVLoops;
using ElementType = OvmPrimitiveElementData::ElementType;
using enum OvmPrimitiveElementData::ElementType;

constexpr double kTan5Degrees = 0.08748866352592401;
constexpr double kTan8Degrees = 0.14054083470239145;

/// Half the outer dimensions.
struct Half {
    float u;
    float v;

    explicit Half(const Size& size) : u(size.width / 2), v(size.height / 2) {}
};

UVLoops FlatOutline(const Size& size) {
    const auto [u, v] = Half(size);
    return {{{-u, -v}, {u, -v}, {u, v}, {-u, v}}};
}

// The outer loop runs counter-clockwise in UV and the inner one clockwise. The web serves as the
// wall thickness on all four sides.
UVLoops SquarePipeOutline(const Size& size) {
    const float u = size.width / 2 - size.web;
    const float v = size.height / 2 - size.web;
    return {FlatOutline(size).front(), {{-u, -v}, {-u, v}, {u, v}, {u, -v}}};
}

UVLoops AngleOutline(const Size& size) {
    const auto [u, v] = Half(size);
    // Thicknesses count from the -u and -v edges: a width of 150 and a web of 12 give u = 75 and
    // an inner web face at -63.
    const float web = size.web - u;
    const float flange = size.flange - v;
    return {{{-u, -v}, {u, -v}, {u, flange}, {web, flange}, {web, v}, {-u, v}}};
}

UVLoops TeeOutline(const Size& size) {
    const auto [u, v] = Half(size);
    const float web = size.web / 2;
    const float flange = size.flange - v;
    return {{{-u, -v}, {u, -v}, {u, flange}, {web, flange}, {web, v}, {-web, v}, {-web, flange}, {-u, flange}}};
}

UVLoops ChannelOutline(const Size& size) {
    const auto [u, v] = Half(size);
    // The nominal flange thickness holds halfway along the overhang, so the taper is the rise over
    // half of it. A width of 150 and a web of 12 give 138 * 0.5 * 0.0875, about 6.04, so a flange
    // of 12 is about 5.96 thick at the tip and 18.04 at the root.
    const auto taper = static_cast<float>((size.width - size.web) * 0.5F * kTan5Degrees);
    const float web = size.web - u;
    const float tip = v - size.flange + taper;
    const float root = v - size.flange - taper;
    return {{{-u, -v}, {u, -v}, {u, -tip}, {web, -root}, {web, root}, {u, tip}, {u, v}, {-u, v}}};
}

UVLoops BeamOutline(const Size& size, double slope) {
    const auto [u, v] = Half(size);
    // The web is central, so each side overhangs by half the remaining width, and half of that
    // again gives 0.25. A slope of 0 makes tip and root equal.
    const auto taper = static_cast<float>((size.width - size.web) * 0.25F * slope);
    const float web = size.web / 2;
    const float tip = v - size.flange + taper;
    const float root = v - size.flange - taper;
    return {{{-u, -v},
             {u, -v},
             {u, -tip},
             {web, -root},
             {web, root},
             {u, tip},
             {u, v},
             {-u, v},
             {-u, tip},
             {-web, root},
             {-web, -root},
             {-u, -tip}}};
}

UVLoops HOutline(const Size& size) {
    return BeamOutline(size, 0);
}

UVLoops IOutline(const Size& size) {
    return BeamOutline(size, kTan8Degrees);
}

float FlatArea(const Size& size) {
    return size.height * size.width;
}

float SquarePipeArea(const Size& size) {
    // This is w * h - (w - 2t) * (h - 2t) reduced to one product: 125 by 75 with a wall of 4.5
    // gives 191 * 2 * 4.5 = 1719.
    return (size.width + size.height - 2 * size.web) * 2 * size.web;
}

float OneFlangeArea(const Size& size) {
    return (size.height - size.flange) * size.web + size.flange * size.width;
}

/// A taper takes as much from a flange's tip as it adds at the root.
float TwoFlangeArea(const Size& size) {
    return (size.height - 2 * size.flange) * size.web + 2 * size.width * size.flange;
}

struct Profile {
    ElementType type;
    Size defaultSize;
    UVLoops (*outline)(const Size&);
    float (*area)(const Size&);
    std::vector<std::vector<int>> fans; ///< Indices of outline points, counted on through all loops.
};

const Profile& ProfileOf(ElementType type) {
    // Each fan covers one flange and half the web; the halves meet on the diagonal between points
    // 4 and 10.
    static const std::vector<std::vector<int>> kBeamFans = {{10, 11, 0, 1, 2, 3, 4}, {4, 5, 6, 7, 8, 9, 10}};
    static const Profile kProfiles[] = {
        {PRIMITIVE_STEEL_H, {194, 150, 6, 9}, HOutline, TwoFlangeArea, kBeamFans},
        {PRIMITIVE_STEEL_I, {200, 150, 9, 16}, IOutline, TwoFlangeArea, kBeamFans},
        {PRIMITIVE_STEEL_T, {147, 200, 8, 12}, TeeOutline, OneFlangeArea, {{0, 1, 2, 7}, {6, 3, 4, 5}}},
        {PRIMITIVE_STEEL_ANGLE, {150, 150, 12, 12}, AngleOutline, OneFlangeArea, {{3, 4, 5, 0, 1, 2}}},
        {PRIMITIVE_STEEL_CHANNEL,
         {150, 150, 12, 12},
         ChannelOutline,
         TwoFlangeArea,
         {{3, 7, 0, 1, 2}, {4, 5, 6, 7, 3}}},
        {PRIMITIVE_STEEL_FLAT, {25, 200}, FlatOutline, FlatArea, {{0, 1, 2, 3}}},
        {PRIMITIVE_STEEL_SQUARE_PIPE,
         {125, 75, 4.5F, 4.5F},
         SquarePipeOutline,
         SquarePipeArea,
         {{4, 5, 3, 0, 1, 7}, {6, 7, 1, 2, 3, 5}}},
    };
    const auto* found = std::ranges::find(kProfiles, type, &Profile::type);
    // Types without a row, such as PRIMITIVE_STEEL_CUSTOM, end here, so constructing rolled data
    // with one throws as well.
    if (found == std::end(kProfiles))
        throw std::invalid_argument("not a rolled steel section");
    return *found;
}

} // namespace

OvmPrimitiveElementSteelRolledData::OvmPrimitiveElementSteelRolledData(Owner* owner, ElementType type)
    : OvmPrimitiveElementSteelData(owner), m_size(ProfileOf(type).defaultSize), m_type(type) {}

UVLoops OvmPrimitiveElementSteelRolledData::CalcOutline(ElementType type, const OvmSteelDimensions& size) {
    return ProfileOf(type).outline(size);
}

double OvmPrimitiveElementSteelRolledData::GetSectionArea() const {
    return ProfileOf(m_type).area(m_size);
}

void OvmPrimitiveElementSteelRolledData::GetUVTriangleFan(UVLoops& fans) const {
    UVLoop points;
    // Joining the loops lets an index reach the second one: for a square pipe, 0 to 3 are outer
    // corners and 4 to 7 inner ones.
    for (const UVLoop& loop : CalcOutline(m_type, m_size))
        points.insert(points.end(), loop.begin(), loop.end());
    fans.clear();
    for (const std::vector<int>& indices : ProfileOf(m_type).fans) {
        UVLoop& fan = fans.emplace_back();
        for (const int index : indices)
            fan.push_back(points[index]);
    }
}

float OvmPrimitiveElementSteelRolledData::CalcMinExtent(float thickness) const {
    return m_type == PRIMITIVE_STEEL_FLAT ? 1 : 3 * thickness;
}

} // namespace ovbase
