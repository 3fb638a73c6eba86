/*
 * Fills a triangle mesh through its creator and reads it back with the iterator. Points and
 * triangles may be set in a free order after SetSize, but Create succeeds only once each of them
 * has a value.
 */
#include "wql/WqmTriangleSet.h"

#include <gmock/gmock.h>

#include <cmath>

namespace wql {
namespace {

TEST(TriangleSet, IsCreatedOnlyFromACompleteMeshWithIndicesInRange) {
    WqmGpMultiTriangleCreator creator;
    WqmTriangleSet mesh;
    EXPECT_FALSE(creator.SetSize(std::uint64_t{1} << 60, 1));
    ASSERT_TRUE(creator.SetSize(3, 1));
    EXPECT_TRUE(creator.SetPoint(2, 7, 8, 9) && creator.SetPoint(0, 1, 2, 3) && creator.SetPoint(1, 4, 5, 6));
    EXPECT_FALSE(creator.SetPoint(3, 0, 0, 0) || creator.SetPoint(0, 0, NAN, 0));
    EXPECT_FALSE(creator.SetTriangle(1, 0, 1, 2) || creator.SetTriangle(0, 0, 1, 3));
    // The refused calls leave no trace: triangle 0 is still unset, and point 0 keeps 1, 2, 3.
    EXPECT_FALSE(creator.Create(mesh));

    ASSERT_TRUE(creator.SetTriangle(0, 2, 0, 1) && creator.Create(mesh));
    WqmGpTriangleIt triangle = mesh.GetBeginTriangle();
    float corners[9];
    ASSERT_TRUE(mesh.GetTrianglePoint(triangle.GetIndex(), corners));
    EXPECT_THAT(corners, testing::ElementsAre(7, 8, 9, 1, 2, 3, 4, 5, 6));
    EXPECT_EQ(++triangle, mesh.GetEndTriangle());
    EXPECT_FALSE(mesh.GetTrianglePoint(triangle.GetIndex(), corners));

    // SetSize starts over, so the points set earlier no longer count.
    ASSERT_TRUE(creator.SetSize(3, 1) && creator.SetTriangle(0, 0, 1, 2));
    EXPECT_FALSE(creator.Create(mesh)) << "no vertex is set";
}

} // namespace
} // namespace wql
