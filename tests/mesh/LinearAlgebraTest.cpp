/*
 * Checks float vector helpers, the crossing of two lines and a 3 by 3 eigen solver against results
 * known beforehand. The vector and eigen functions answer true for success, while uvLLCros answers
 * 0.
 */
#include "jtns/JtEigen.h"
#include "jtns/JtVector.h"
#include "jtns/uvLLCros.h"

#include <gmock/gmock.h>

#include <cmath>

namespace jtns {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pointwise;

TEST(JtVector, NormalisesDownToTheToleranceAndWorksInPlace) {
    float tiny[3] = {3e-25f, 0, 4e-25f};
    // The length is 5e-25. Squares near 1e-49 vanish in float, so the second call can give 0.8
    // only if the length is found in a wider type or after scaling.
    EXPECT_FALSE(g_JtVecUnt(tiny, 1e-12));
    EXPECT_EQ(tiny[0], 3e-25f);
    ASSERT_TRUE(g_JtVecUnt(tiny, 0));
    EXPECT_FLOAT_EQ(tiny[2], 0.8f);

    float a[3] = {1, 2, 3};
    const float b[3] = {4, 5, 6};
    // The output is also an input: storing -3 in a[0] too early would spoil the other two
    // components.
    g_JtVecPrd(a, b, a);
    EXPECT_THAT(a, ElementsAre(-3, 6, -3));
    g_JtVecSub(a, a, a);
    EXPECT_FALSE(g_JtVecUnt(a, 0));
}

TEST(LineCrossing, FindsTheNearestPointsOfSkewLinesAndRefusesParallelOnes) {
    const UvLine line{{-90, 2, 0}, {0.5, 0, 0}};
    JtRealDef<double> on1{}, on2{};
    ASSERT_EQ(uvLLCros(line, {{17, 12, 5}, {3, 3, 0}}, on1, on2), 0);
    EXPECT_THAT(on1, Pointwise(DoubleNear(1e-12), {7.0, 2.0, 0.0}));
    EXPECT_THAT(on2, Pointwise(DoubleNear(1e-12), {7.0, 2.0, 5.0}));

    EXPECT_NE(uvLLCros(line, {{0, 0, 5}, {-2, 0, 0}}, on1, on2), 0);
    EXPECT_NE(uvLLCros(line, {{0, 0, 5}, {0, 0, 0}}, on1, on2), 0);
}

TEST(JtEigen, DecomposesMatricesOfEveryRank) {
    constexpr double kAxes[3][3] = {{2, 1, -2}, {1, 2, 2}, {2, -2, 1}}; // Orthogonal, of length 3.
    constexpr double kSpectra[][3] = {{9, 4, -1}, {1e6, 1e6, 0}, {5, 0, 0}, {0, 0, 0}};
    for (const auto& spectrum : kSpectra) {
        double matrix[3][3] = {}, vectors[3][3], values[3];
        // Row i / 9, column i / 3 % 3 and axis i % 3 come from one counter. Dividing by 9 makes up
        // for two factors of length 3.
        for (int i = 0; i < 27; ++i)
            matrix[i / 9][i / 3 % 3] += spectrum[i % 3] * kAxes[i % 3][i / 9] * kAxes[i % 3][i / 3 % 3] / 9;
        ASSERT_TRUE(g_JtGetEigenvectorAndEigenvalue(matrix, vectors, values));
        EXPECT_THAT(values, Pointwise(DoubleNear(1e-8), spectrum));

        const auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < 3; ++i) {
                // The vectors are the rows. Repeated values leave their directions open, so only
                // their properties are checked.
                EXPECT_NEAR(dot(matrix[i], vectors[k]), values[k] * vectors[k][i], 1e-8);
                EXPECT_NEAR(dot(vectors[i], vectors[k]), i == k ? 1 : 0, 1e-12);
            }
        }
        matrix[1][1] = std::nan("");
        EXPECT_FALSE(g_JtGetEigenvectorAndEigenvalue(matrix, vectors, values));
    }
}

} // namespace
} // namespace jtns
