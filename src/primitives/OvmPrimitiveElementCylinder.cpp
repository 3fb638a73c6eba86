/*
 * Builds the drawn mantle of a cylinder and maps an image around it. RecalcDrawPointArray must
 * make the strip before its texture coordinates, which are read off the finished normals. Texture
 * positions pass through a base system with its origin at the reference point, angles counted from
 * the seam and z along the axis; one method gives the matrix into it, and two convert between it
 * and u, v and depth.
 */
#include "ovbase/primitives/OvmPrimitiveElementCylinder.h"

#include "ovbase/foundation/OvbMatrix4.h"
#include "primitives/Boxes.h"
#include "primitives/Patches.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ovbase {
namespace {

constexpr double kTurn = 2 * std::numbers::pi;
/// A shorter texture U vector counts as not set.
constexpr double kMinTextureULengthSQ = 1e-6;
constexpr double kMinTextureLength = 1e-10;

} // namespace

bool OvmPrimitiveElementCylinderData::UpdateRoughMMBox() const {
    // The larger of the two radii bounds the box. If both are negative the update fails and
    // nothing is stored.
    const float radius = std::max(m_radius, m_radiusRef);
    return radius >= 0 && StoreRoughMMBox(BoxAround({GetRefPoint(), GetRefPoint() + m_axis}, radius));
}

void OvmPrimitiveElementCylinderData::RecalcDrawPointArray(bool force, int segments, const OvbVector3&,
                                                           bool relative) const {
    if (IsTessellationCurrent(force, relative))
        return;
    const std::optional<Ring> ring = MakeRing(m_axis, segments, 1);
    if (!ring)
        return;
    const Float3 start(GetDrawBase(relative));
    m_mantle = MakeCylinderStrip(*ring, start, start + m_axis, m_radius);
    m_textureCoords = CalcTextureCoords(segments);
    OnTessellated(relative);
}

// Follows the mantle's normals. s only ever falls, running below 0 where the seam of the image crosses the strip.
OvmDrawArray OvmPrimitiveElementCylinderData::CalcTextureCoords(int segments) const {
    OvbMatrix4 toBase;
    double circumference = 0;
    double length = 0;
    const bool mapped = CalcTextureBaseCoordTransformationInfo(toBase, circumference, length);

    OvmDrawArray coords;
    double previous = 1;
    // Runs to `segments` inclusive, since the last edge needs its own s: without a mapping, 4
    // segments give 1, 0.75, 0.5, 0.25 and 0.
    for (int i = 0; i <= segments; ++i) {
        double s = 1 - static_cast<double>(i) / segments;
        if (mapped) {
            // Each step of the strip has two normals of three floats, hence the stride of 6; the
            // first of the two serves for both vertices.
            const OvbVector3 direction(&m_mantle.normals[6 * static_cast<std::size_t>(i)]);
            double t = 0;
            double depth = 0;
            ConvertTextureBaseCoordToUVCoord((GetRefPoint() + direction * m_radius) * toBase, s, t, depth);
            // Takes off as many whole turns as bring s down to `previous` or below: after 0.1, a
            // raw 0.9 becomes -0.1, so the image does not run backwards across that quad.
            if (s > previous)
                s -= std::ceil(s - previous);
            previous = s;
        }
        coords.insert(coords.end(), {static_cast<float>(s), 1, static_cast<float>(s), 0});
    }
    return coords;
}

void OvmPrimitiveElementCylinderData::SetTextureUVectorAtTextureOrigin(const OvbVector3& vector) {
    m_textureU = vector;
    SetValidVertexNormal(false);
}

void OvmPrimitiveElementCylinderData::UpdateTextureManageInfo() {
    const Float3 axis(GetAxisUnit());
    Float3 u;
    Float3 v;
    // A default is filled in only when no U is set, so a chosen one survives. The cross product
    // puts it at right angles to the axis.
    if (m_textureU.LengthSQ() <= kMinTextureULengthSQ && CalcPerpendicularUnitVectors(axis, u, v))
        SetTextureUVectorAtTextureOrigin(OvbVector3(Cross(u, axis).xyz).Normalize());
}

bool OvmPrimitiveElementCylinderData::CalcTextureBaseCoordTransformationInfo(OvbMatrix4& toBase, double& circumference,
                                                                             double& length) const {
    if (m_textureU.LengthSQ() < kMinTextureULengthSQ)
        return false;
    circumference = m_radius * kTurn;
    // The lower bound keeps axis / length defined for a cylinder without height.
    length = std::max<double>(GetHeight(), kMinTextureLength);

    const OvbVector3 axis = GetAxisUnit();
    const OvbVector3 seam = axis * OvbVector3(m_textureU).Normalize();
    // Points are multiplied from the left, so the columns are the base axes. Dividing by the
    // length scales z to the height: at height 4, a point 1 above the reference point gets 0.25.
    const OvbVector3 columns[] = {seam, axis * seam, axis / length};
    toBase.Initialize();
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row)
            toBase.Value(row, column) = columns[column][row];
        toBase.Value(3, column) = (OvbCoord3() - GetRefPoint()) % columns[column];
    }
    return true;
}

void OvmPrimitiveElementCylinderData::ConvertTextureBaseCoordToUVCoord(const OvbCoord3& point, double& u, double& v,
                                                                       double& depth) const {
    const double angle = std::atan2(point.y(), point.x());
    // atan2 gives negative angles for half of the turn, and these are moved up by a full one: -90
    // degrees becomes 270, which makes u 0.25.
    u = 1 - (angle < 0 ? angle + kTurn : angle) / kTurn;
    v = point.z();
    depth = std::hypot(point.x(), point.y()) - m_radius;
}

void OvmPrimitiveElementCylinderData::ConvertUVCoordToTextureBaseCoord(double u, double v, OvbCoord3& point,
                                                                       double depth) const {
    // Undoes the mapping above: a u of 0.25 gives three quarters of a turn. Values of u below 0 or
    // above 1 work too, as sine and cosine repeat.
    const double angle = kTurn - kTurn * u;
    const double distance = m_radius + depth;
    point = {distance * std::cos(angle), distance * std::sin(angle), v};
}

} // namespace ovbase
