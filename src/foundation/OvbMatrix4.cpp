#include "ovbase/foundation/OvbMatrix4.h"

#include "wql/GMatrix4.h"
#include "wql/GTolerance.h"
#include "wql/WquErrorLog.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace ovbase {
namespace {

enum Axis { kX, kY, kZ, kW };

/// True for NaN as well.
bool IsNegligible(double value) {
    return !(std::abs(value) >= wql::GTolerance::GetInstance()->GetMatrixEpsf());
}

OvbMatrix4 InverseOrThrow(OvbMatrix4 matrix) {
    if (!matrix.Inverse())
        throw std::runtime_error("cannot inverse matrix");
    return matrix;
}

/// Appends the rotation that turns the axis `from` towards the axis `to`.
OvbMatrix4& RotateInPlane(OvbMatrix4& matrix, Axis from, Axis to, double cosine, double sine) {
    for (int row = 0; row < 4; ++row) {
        const double a = matrix.Value(row, from);
        const double b = matrix.Value(row, to);
        matrix.Value(row, from) = a * cosine - b * sine;
        matrix.Value(row, to) = a * sine + b * cosine;
    }
    return matrix;
}

double TimesColumn(const double xyz[3], const double* elements, Axis column) {
    return xyz[0] * elements[column] + xyz[1] * elements[4 + column] + xyz[2] * elements[8 + column];
}

OvbVector3 TimesLinearPart(const double xyz[3], const OvbMatrix4& matrix) {
    const double* elements = matrix.Data();
    return {TimesColumn(xyz, elements, kX), TimesColumn(xyz, elements, kY), TimesColumn(xyz, elements, kZ)};
}

double Weight(const double xyz[3], const OvbMatrix4& matrix, const char* function) {
    const double weight = TimesColumn(xyz, matrix.Data(), kW) + matrix.Value(kW, kW);
    if (weight == 1 || !IsNegligible(weight))
        return weight;
    wql::WquErrorLog::ErrorClear(function, 0, "Ignore weight in order not to divide by Zero.", __FILE__, __LINE__);
    return 1;
}

} // namespace

OvbCoord3& OvbCoord3::operator*=(const OvbMatrix4& matrix) {
    const OvbCoord3 translation(&matrix.Value(kW, kX));
    return *this = (translation + TimesLinearPart(Data(), matrix)) / Weight(Data(), matrix, "OvbCoord3::operator*=");
}

OvbVector3& OvbVector3::operator*=(const OvbMatrix4& matrix) {
    return *this = TimesLinearPart(Data(), matrix) / Weight(Data(), matrix, "OvbVector3::operator*=");
}

bool OvbMatrix4::SetElementsIfDiff(const double elements[4][4]) {
    if (IsEqualMatrix(elements))
        return false;
    SetElements(elements);
    return true;
}

OvbMatrix4& OvbMatrix4::Scale(double sx, double sy, double sz) {
    for (int row = 0; row < 4; ++row) {
        Value(row, kX) *= sx;
        Value(row, kY) *= sy;
        Value(row, kZ) *= sz;
    }
    return *this;
}

OvbMatrix4& OvbMatrix4::Translate(const OvbVector3& offset) {
    for (const Axis axis : {kX, kY, kZ})
        Value(kW, axis) += Value(kW, kW) * offset[axis];
    return *this;
}

OvbMatrix4& OvbMatrix4::RotateX(double angle) {
    return RotateX(std::cos(angle), std::sin(angle));
}

OvbMatrix4& OvbMatrix4::RotateY(double angle) {
    return RotateY(std::cos(angle), std::sin(angle));
}

OvbMatrix4& OvbMatrix4::RotateZ(double angle) {
    return RotateZ(std::cos(angle), std::sin(angle));
}

OvbMatrix4& OvbMatrix4::RotateX(double cosine, double sine) {
    return RotateInPlane(*this, kY, kZ, cosine, sine);
}

OvbMatrix4& OvbMatrix4::RotateY(double cosine, double sine) {
    return RotateInPlane(*this, kZ, kX, cosine, sine);
}

OvbMatrix4& OvbMatrix4::RotateZ(double cosine, double sine) {
    return RotateInPlane(*this, kX, kY, cosine, sine);
}

OvbMatrix4& OvbMatrix4::Rotate(double angle, const OvbVector3& axis) {
    return Rotate(std::cos(angle), std::sin(angle), axis);
}

OvbMatrix4& OvbMatrix4::Rotate(double cosine, double sine, const OvbVector3& axis) {
    const double radius = std::hypot(axis.x(), axis.y());
    const double length = std::hypot(radius, axis.z());

    OvbMatrix4 axisOntoZ;
    if (radius != 0)
        axisOntoZ.RotateZ(axis.x() / radius, -axis.y() / radius);
    axisOntoZ.RotateY(axis.z() / length, -radius / length);

    return *this *= axisOntoZ * OvbMatrix4().RotateZ(cosine, sine) / axisOntoZ;
}

OvbMatrix4& OvbMatrix4::Rotate(const OvbVector3& from, const OvbVector3& to) {
    const OvbVector3 start = OvbVector3(from).Normalize();
    const OvbVector3 end = OvbVector3(to).Normalize();
    const OvbVector3 axis = start * end;
    const double sine = axis.Length();
    return IsNegligible(sine) ? *this : Rotate(start % end, sine, axis);
}

OvbMatrix4& OvbMatrix4::Transpose() {
    for (int row = 1; row < 4; ++row) {
        for (int column = 0; column < row; ++column)
            std::swap(Value(row, column), Value(column, row));
    }
    return *this;
}

bool OvbMatrix4::Inverse() {
    wql::GMatrix4 matrix(m_elements);
    const bool inverted = matrix.Inverse();
    matrix.GetElements(m_elements);
    return inverted;
}

OvbMatrix4& OvbMatrix4::operator*=(const OvbMatrix4& other) {
    double product[16];
    for (int row = 0; row < 4; ++row) {
        const double* left = &Value(row, kX);
        for (const Axis column : {kX, kY, kZ, kW})
            product[4 * row + column] =
                TimesColumn(left, other.m_elements, column) + left[kW] * other.Value(kW, column);
    }
    SetElements(product);
    return *this;
}

OvbMatrix4& OvbMatrix4::operator/=(const OvbMatrix4& other) {
    return *this *= InverseOrThrow(other);
}

OvbMatrix4& OvbMatrix4::operator/=(double s) {
    return IsNegligible(s) ? *this : Scale(1 / s);
}

bool OvbMatrix4::IsEqualMatrix(const OvbMatrix4& other, double tolerance) const {
    return std::ranges::equal(m_elements, other.m_elements,
                              [tolerance](double a, double b) { return std::abs(a - b) <= tolerance; });
}

OvbMatrix4 operator/(double s, const OvbMatrix4& matrix) {
    return InverseOrThrow(matrix * s);
}

} // namespace ovbase
