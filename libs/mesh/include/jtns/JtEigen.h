#pragma once

namespace jtns {

/// Decomposes a symmetric matrix of any rank. Row k of `eigenvectors` belongs to eigenvalue k, the largest first, and
/// the rows are orthonormal. False, with the outputs unchanged, when an element is not finite.
bool g_JtGetEigenvectorAndEigenvalue(const double matrix[3][3], double eigenvectors[3][3], double eigenvalues[3]);

} // namespace jtns
