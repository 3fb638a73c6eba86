/*
 * Tests the vector, box, plane, matrix and quaternion types against hand-worked numbers and
 * against each other. Rodrigues serves as the independent reference for rotations: matrices and
 * quaternions are both compared with it, and then converted into one another. Between vectors, *
 * is the cross product and % the dot product. Points and vectors stand to the left of a matrix, so
 * matrix operations apply from left to right, while a product of quaternions applies its rightmost
 * factor first.
 */
#include "ovbase/foundation/OvbBox.h"
#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/foundation/OvbPlane.h"
#include "ovbase/foundation/OvbQuaternion.h"

#include "support/LogCapture.h"
#include "wql/WquErrorLog.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <random>
#include <stdexcept>

namespace ovbase {
namespace {

using std::numbers::pi;

// Allows for a few rounding steps on values of about 1 to 10. Checks that lose more accuracy state
// a wider tolerance of their own.
constexpr double kRounding = 1e-12;
// Mixes unit axes with longer, reversed and slanted ones, so that code which forgets to normalise
// an axis fails.
constexpr OvbVector3 kAxes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -3}, {1, 2, 3}, {-5, 0.1, 0}, {1, -9, 2}};
// Near and at a half turn the scalar part of the quaternion, cos(angle / 2), approaches zero,
// which is the hard case for recovering a quaternion from a matrix.
constexpr double kAngles[] = {0, 0.5, -2, 170 * pi / 180, pi};

// The axis is taken by value because it is normalised here. A quarter turn about z takes (1, 0, 0)
// to (0, 1, 0), which fixes the sense of rotation for all the tests.
OvbVector3 Rodrigues(const OvbVector3& v, OvbVector3 axis, double angle) {
    axis.Normalize();
    return v * std::cos(angle) + axis * v * std::sin(angle) + axis * (axis % v) * (1 - std::cos(angle));
}

// Scaling the axis to sin(angle / 2) beside a scalar part of cos(angle / 2) makes a unit
// quaternion. An angle of 0 gives (0, 0, 0, 1).
OvbQuaternion Turn(OvbVector3 axis, double angle) {
    axis.Normalize(std::sin(angle / 2));
    return {axis.x(), axis.y(), axis.z(), std::cos(angle / 2)};
}

// The distance in four dimensions. A unit quaternion and its negative describe the same rotation
// and yet lie 2 apart, so a caller that compares rotations must try both signs.
double Gap(const OvbQuaternion& a, const OvbQuaternion& b) {
    return std::sqrt((a - b).DotProduct(a - b));
}

TEST(OvbVector3, MultipliesComparesAndNormalises) {
    EXPECT_EQ(OvbVector3(1, 2, 3) * OvbVector3(4, 5, 6), OvbVector3(-3, 6, -3));
    EXPECT_EQ(OvbVector3(1, 2, 3) % OvbVector3(4, 5, 6), 32);
    EXPECT_TRUE(OvbVector3(3, 0, 4).Normalize(2).IsEqualVector({1.2, 0, 1.6}, kRounding));
    // A zero vector has no direction and stays zero instead of turning into NaN.
    EXPECT_EQ(OvbVector3().Normalize(), OvbVector3());
    // Neighbouring doubles near 3 are about 4.4e-16 apart, so this is a different number, and the
    // default comparison tells them apart. A NaN matches nothing, however wide the tolerance.
    EXPECT_FALSE(OvbCoord3(1, 2, 3).IsEqualCoord({1, 2, 3 + 1e-15}));
    EXPECT_FALSE(OvbCoord3(1, 2, 3).IsEqualCoord({1, 2, std::nan("")}, 1));
}

TEST(OvbVector3, AComponentBeyondTheThirdIsNotANumberAndLogged) {
    const OvbCoord3 point(1, 2, 3);
    EXPECT_EQ(point.GetComponent(2), 3);
    for (const unsigned long axis : {3ul, 4ul, 2'000'000ul, ~0ul}) {
        const testing_support::LogCapture log;
        EXPECT_TRUE(std::isnan(point.GetComponent(axis))) << axis;
        EXPECT_TRUE(std::isnan(OvbVector3(point - OvbCoord3()).GetComponent(axis))) << axis;
        // One message from the point and one from the vector.
        EXPECT_EQ(log.Messages().size(), 2u) << axis;
    }
}

TEST(OvbBox, IsClosedAndNeverEmpty) {
    const OvbBox unit({0, 0, 0}, {1, 1, 1});
    const OvbBox beside({1, 0, 0}, {2, 1, 1});
    const OvbBox apart({0.5, 0.5, 2}, {3, 3, 3});
    // A default box is the single point at the origin, not an empty set, so a union with it always
    // takes in the origin. An intersection of boxes that do not meet falls back to that same box.
    EXPECT_TRUE((OvbBox() += apart).IsEqualBox({{0, 0, 0}, {3, 3, 3}}));
    EXPECT_TRUE((OvbBox(unit) *= beside).IsEqualBox({{1, 0, 0}, {1, 1, 1}}));
    EXPECT_TRUE((OvbBox(unit) *= apart).IsEqualBox({}));
    EXPECT_TRUE(unit.IsInterference(beside) && unit.IsInterference(OvbCoord3(1, 0.5, 0)));
    EXPECT_FALSE(unit.IsInterference(apart) || apart.IsInterference(unit));

    OvbBox box({1, 0, 3}, {0, 2, 0});
    box.Normalize();
    box.Expand(1);
    // Normalize sorts the corners to (0, 0, 0) and (1, 2, 3), and Expand moves them to (-1, -1,
    // -1) and (2, 3, 4). In a corner's number, 4 selects the upper x and 1 the upper z.
    EXPECT_EQ(box.GetCorner(4), OvbCoord3(2, -1, -1));
    EXPECT_EQ(box.GetCorner(1), OvbCoord3(-1, -1, 4));
}

TEST(OvbPlane, NormalisesAndTellsTheSides) {
    const OvbPlane plane(0, 0, 2, 4);
    // The coefficients are scaled to a unit normal, giving z + 2, hence -5 + 2 = -3. Unscaled they
    // would give -6.
    EXPECT_EQ(plane.CalcDistanceSigned({7, 7, -5}), -3);
    // A point is on the plane only when its distance is strictly less than the tolerance. With a
    // tolerance of 0 even an exact hit is not, and counts as lower.
    EXPECT_EQ(plane.CheckPointStatus({0, 0, -2}, 1e-9), OvbPlane::kOnPlane);
    EXPECT_EQ(plane.CheckPointStatus({0, 0, -2}, 0), OvbPlane::kLower);
    EXPECT_EQ(plane.CheckPointStatus({0, 0, -1}, 1), OvbPlane::kUpper);
}

TEST(OvbMatrix4, AppendsEachOperationAndDividesByTheWeight) {
    OvbMatrix4 matrix = OvbMatrix4().Translate({10, 20, 30}).Scale(1, 2, 3).RotateZ(0, 1);
    // Step by step: (11, 22, 33) after the translation, (11, 44, 99) after the scaling, then the
    // quarter turn given by cosine 0 and sine 1. A vector skips the translation.
    EXPECT_EQ(OvbCoord3(1, 2, 3) * matrix, OvbCoord3(-44, 11, 99));
    EXPECT_EQ(OvbVector3(1, 2, 3) * matrix, OvbVector3(-4, 1, 9));
    // Dividing by zero leaves the matrix as it was, so a factor of 2 remains. It shows in the
    // result because the weight is not scaled along with the rest.
    EXPECT_EQ(OvbCoord3(1, 2, 3) * (matrix * 4 / 2 / 0.0), OvbCoord3(-88, 22, 198));
    EXPECT_EQ(OvbCoord3(1, 2, 3) * (OvbMatrix4(matrix) *= matrix), OvbCoord3(1, 2, 3) * matrix * matrix);

    matrix.Initialize();
    matrix.Value(3, 3) = 2;
    matrix.Translate({1, 1, 1});
    // With weight 2 the translation is stored as 2, so x becomes (2 + 2) / 2 = 2. A vector is
    // divided by the weight too, but not moved.
    EXPECT_EQ(OvbCoord3(2, 4, 6) * matrix, OvbCoord3(2, 3, 4));
    EXPECT_EQ(OvbVector3(2, 4, 6) * matrix, OvbVector3(1, 2, 3));

    matrix.Value(3, 3) = 0;
    // Takes away an earlier message, so that the one checked below comes from the multiplication
    // by a matrix of weight 0.
    wql::WquErrorLog::TakeLast();
    EXPECT_EQ(OvbCoord3(2, 4, 6) * matrix, OvbCoord3(4, 6, 8));
    EXPECT_EQ(wql::WquErrorLog::TakeLast().value().message, "Ignore weight in order not to divide by Zero.");
}

TEST(OvbMatrix4, RotatesAsRodriguesFormulaSays) {
    const OvbVector3 v(3, -4, 5);
    for (const double angle : kAngles) {
        for (const OvbVector3& axis : kAxes)
            EXPECT_TRUE((v * OvbMatrix4().Rotate(angle, axis)).IsEqualVector(Rodrigues(v, axis, angle), kRounding));
        const OvbVector3 expected = Rodrigues(Rodrigues(Rodrigues(v, kAxes[0], angle), kAxes[1], 1), kAxes[2], 2);
        EXPECT_TRUE((v * OvbMatrix4().RotateX(angle).RotateY(1).RotateZ(2)).IsEqualVector(expected, kRounding));
    }
    for (const OvbVector3& to : kAxes)
        EXPECT_TRUE((v * OvbMatrix4().Rotate(v, to)).IsEqualVector(OvbVector3(to).Normalize(v.Length()), kRounding));
    // Opposite directions leave the axis of the turn undefined, and the matrix stays the identity.
    // RotationArc, tested further down, does turn a vector to its opposite.
    EXPECT_TRUE(OvbMatrix4().Rotate(v, -2 * v).IsEqualMatrix(OvbMatrix4()));
    EXPECT_THROW(OvbMatrix4().Rotate(1, OvbVector3()), std::runtime_error);
}

TEST(OvbMatrix4, TimesItsInverseIsTheIdentity) {
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        OvbMatrix4 matrix;
        for (int i = 0; i < 16; ++i)
            matrix.Value(i / 4, i % 4) = std::uniform_real_distribution(-10.0, 10.0)(random);
        // A zero in the first place defeats an elimination that does not exchange rows or columns.
        // The fixed seed gives the same matrices in each run.
        matrix.Value(0, 0) = 0;
        EXPECT_TRUE((matrix / matrix).IsEqualMatrix(OvbMatrix4(), 1e-9));
        // 2 / matrix is the inverse of matrix * 2, so no factor of 4 is left over.
        EXPECT_TRUE((2 / matrix * (matrix * 2)).IsEqualMatrix(OvbMatrix4(), 1e-9));
    }
}

TEST(OvbMatrix4, InvertsAPlacementAtSurveyCoordinatesToAMicrometre) {
    const OvbMatrix4 placement = OvbMatrix4().Rotate(0.7, {1, 2, 3}).Translate({5e8, 4e9, 3e5});
    const OvbMatrix4 inverse = 1 / placement;
    // Doubles near 4e9 are about 5e-7 apart, so the tolerance cannot be as tight as elsewhere.
    EXPECT_TRUE((OvbCoord3(1, 2, 3) * placement * inverse).IsEqualCoord({1, 2, 3}, 1e-3));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(inverse.Value(row, 3), row == 3 ? 1 : 0);
}

TEST(OvbMatrix4, LeavesASingularMatrixUnchanged) {
    // The first and third rows add up to twice the second, but these decimals have no exact binary
    // form, so the determinant may come out tiny instead of zero. The factor 1e9 then enlarges it,
    // which a fixed threshold would take for an invertible matrix.
    const double dependentButForRounding[4][4] = {{.1, .2, .3, 0}, {.4, .5, .6, 0}, {.7, .8, .9, 0}, {0, 0, 0, 1}};
    for (const OvbMatrix4& singular : {OvbMatrix4().Scale(1, 0, 1), OvbMatrix4(dependentButForRounding) * 1e9}) {
        OvbMatrix4 matrix = singular;
        EXPECT_FALSE(matrix.Inverse());
        EXPECT_THAT([&] { matrix /= singular; }, testing::ThrowsMessage<std::runtime_error>("cannot inverse matrix"));
        EXPECT_TRUE(matrix.IsEqualMatrix(singular));
    }
    EXPECT_FALSE(OvbMatrix4().Translate({0, std::nan(""), 0}).Inverse());
}

TEST(OvbQuaternion, RotatesLikeItsMatrixAndSurvivesRoundTrips) {
    const OvbVector3 v(3, -4, 5);
    EXPECT_EQ(OvbQuaternion() * v, v);
    for (const OvbVector3& axis : kAxes) {
        for (const double angle : kAngles) {
            const OvbQuaternion q = Turn(axis, angle);
            EXPECT_TRUE((q * v).IsEqualVector(Rodrigues(v, axis, angle), kRounding));
            // The product is formed first, and q, on its right, acts before the turn about v.
            EXPECT_TRUE((Turn(v, 1) * q * v).IsEqualVector(Rodrigues(q * v, v, 1), kRounding));
            EXPECT_NEAR(q.AngleOfRotation(), std::abs(angle) * 180 / pi, 1e-9);
            // Three times a unit quaternion shows that Log and Exp keep the length, and below that
            // the conversion to a matrix ignores it.
            EXPECT_LT(Gap((3 * q).Log().Exp(), 3 * q), kRounding);

            OvbMatrix4 matrix;
            QuaternionToMatrix(3 * q, matrix);
            EXPECT_TRUE(matrix.IsEqualMatrix(OvbMatrix4().Rotate(angle, axis), kRounding));
            OvbQuaternion back;
            MatrixToQuaternion(matrix, back);
            EXPECT_LT(std::min(Gap(back, q), Gap(back, -q)), kRounding);
        }
        for (const OvbVector3& to : {v, -axis})
            EXPECT_TRUE((RotationArc(axis, to) * axis).IsEqualVector(OvbVector3(to).Normalize(axis.Length()), 1e-9));
    }
}

TEST(OvbQuaternion, InterpolatesEvenlyAndSmoothly) {
    const OvbVector3 axis(1, 2, 3);
    // Going from 0 to 5 radians passes more than half a turn. Slerp does not switch to the shorter
    // way round, so a fifth of the path is 1 radian.
    EXPECT_LT(Gap(Slerp(Turn(axis, 0), Turn(axis, 5), 0.2), Turn(axis, 1)), kRounding) << "the long arc";
    EXPECT_LT(Gap(Slerp(Turn(axis, 1), Turn(axis, 1), 0.3), Turn(axis, 1)), kRounding);

    const OvbQuaternion keys[] = {Turn(axis, 0), Turn({1, 0, 0}, 0.5), Turn(axis, 1), Turn({0, 1, 0}, 1),
                                  Turn(axis, 2)};
    const double dt = 1e-5;
    // Compares the slopes just before and just after keys[2], where two curve pieces meet. Squad
    // takes the two ends first, then the key before and the key after them. Dividing by dt also
    // magnifies any failure to pass through the key itself.
    const OvbQuaternion arriving = (keys[2] - Squad(keys[1], keys[2], keys[0], keys[3], 1 - dt)) / dt;
    const OvbQuaternion leaving = (Squad(keys[2], keys[3], keys[1], keys[4], dt) - keys[2]) / dt;
    EXPECT_LT(Gap(arriving, leaving), 1e-3);
}

} // namespace
} // namespace ovbase
