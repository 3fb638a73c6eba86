#include "jtns/JtEigen.h"

#include <Eigen/Eigenvalues>

namespace jtns {

bool g_JtGetEigenvectorAndEigenvalue(const double matrix[3][3], double eigenvectors[3][3], double eigenvalues[3]) {
    const Eigen::Matrix3d input = Eigen::Map<const Eigen::Matrix3d>(matrix[0]);
    if (!input.allFinite())
        return false;

    // The iterative solver, since the closed form loses half the digits where eigenvalues coincide.
    const Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(input);
    if (solver.info() != Eigen::Success)
        return false;

    for (int k = 0; k < 3; ++k) {
        const int ascending = 2 - k;
        eigenvalues[k] = solver.eigenvalues()[ascending];
        for (int axis = 0; axis < 3; ++axis)
            eigenvectors[k][axis] = solver.eigenvectors()(axis, ascending);
    }
    return true;
}

} // namespace jtns
