#pragma once

#include <cstring>

namespace wql {

/// A 4 x 4 matrix stored row by row, with the translation in the last row. The identity by default.
class GMatrix4 {
public:
    GMatrix4() = default;
    explicit GMatrix4(const double elements[4][4]) { std::memcpy(m_elements, elements, sizeof m_elements); }
    explicit GMatrix4(const double elements[16]) { std::memcpy(m_elements, elements, sizeof m_elements); }

    void GetElements(double elements[4][4]) const { std::memcpy(elements, m_elements, sizeof m_elements); }
    void GetElements(double elements[16]) const { std::memcpy(elements, m_elements, sizeof m_elements); }

    /// Inverts in place. False, with the matrix unchanged, when it is singular to working precision, has a pivot below
    /// the matrix tolerance or is not finite. The inverse of an affine matrix is exactly affine.
    bool Inverse();

private:
    double m_elements[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

} // namespace wql
