/*
 * Does the matrix, point and box arithmetic behind placing, culling and splitting models. Points
 * are row vectors, so `a * b` applies `a` first and a translation sits in row 3. Eigen does the
 * matrix work on row-major copies.
 */
#include "hbx/HbxGeometry.h"

#include <Eigen/LU>

#include <algorithm>

namespace hbx {
namespace {

using RowMajorMatrix = Eigen::Matrix<double, 4, 4, Eigen::RowMajor>;

} // namespace

GMatrix4::GMatrix4(const double elements[16]) {
    std::copy_n(elements, m_elements.size(), m_elements.begin());
}

bool GMatrix4::Inverse() {
    // A threshold on the determinant would refuse the small scales that draw huge coordinates.
    const RowMajorMatrix inverse = RowMajorMatrix(Data()).inverse();
    // A singular matrix gives infinities or NaN here and is left unchanged.
    if (!inverse.allFinite())
        return false;
    *this = GMatrix4(inverse.data());
    return true;
}

bool GMatrix4::IsMirroring() const {
    // Scaling by (-1, 1, 1) gives -1, a mirror; (-1, -1, 1) gives 1, a half turn.
    return RowMajorMatrix(Data()).topLeftCorner<3, 3>().determinant() < 0;
}

GMatrix4 operator*(const GMatrix4& a, const GMatrix4& b) {
    const RowMajorMatrix product = RowMajorMatrix(a.Data()) * RowMajorMatrix(b.Data());
    return GMatrix4(product.data());
}

GCoord3& GCoord3::operator*=(const GMatrix4& matrix) {
    // Column 3 is ignored, so there is no perspective division.
    const auto column = [&](int j) { return x * matrix(0, j) + y * matrix(1, j) + z * matrix(2, j) + matrix(3, j); };
    return *this = {column(0), column(1), column(2)};
}

void GBox::Add(const GCoord3& point) {
    Add(GBox{point, point});
}

void GBox::Add(const GBox& box) {
    min = {std::min(min.x, box.min.x), std::min(min.y, box.min.y), std::min(min.z, box.min.z)};
    max = {std::max(max.x, box.max.x), std::max(max.y, box.max.y), std::max(max.z, box.max.z)};
}

int GBox::LongestAxis() const {
    // Of equal extents the first wins: 2, 5, 5 gives 1.
    return std::ranges::max({0, 1, 2}, {}, [this](int axis) { return Extent(axis); });
}

void GBox::CopyTo(double rows[2][3]) const {
    for (int axis = 0; axis < 3; ++axis) {
        rows[0][axis] = min[axis];
        rows[1][axis] = max[axis];
    }
}

} // namespace hbx
