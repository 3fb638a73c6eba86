/*
 * Checks the vector operators against results worked out by hand.
 */
#include "wql/GVector3.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wql {
namespace {

TEST(GVector3, NormIsTheSquaredLengthAndPercentTheDotProduct) {
    const GVector3 from{1, -2, 5}, to{4, 2, 17};
    // The difference is {3, 4, 12}, and 9 + 16 + 144 = 169.
    EXPECT_EQ((to - from).Norm(), 169);
    EXPECT_EQ(std::sqrt((to - from).Norm()), 13);
    EXPECT_EQ(from % to, 4 - 4 + 85);
    EXPECT_EQ(GVector3(3, 0, 0) % GVector3(0, 7, 0), 0);
    EXPECT_EQ(from + 2 * (to - from), GVector3(7, 6, 29));
}

} // namespace
} // namespace wql
