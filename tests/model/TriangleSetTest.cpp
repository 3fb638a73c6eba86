/*
 * Tests random sampling on the surface of a triangle mesh: points must be spread by area, repeat
 * with the seed, and be refused when the mesh is not ready. The helper gives each triangle its own
 * plane, so the z of a sample tells which triangle it came from.
 */
#include "ovbase/model/OvmTriangleSet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace ovbase {
namespace {

/// One right triangle of height 2 for each width, the k-th in the plane z = k.
void Fill(OvmTriangleSet& mesh, const std::vector<float>& widths) {
    ASSERT_TRUE(mesh.SetSize(3 * widths.size(), widths.size()));
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const auto z = static_cast<float>(k);
        // Triangles share no points: the k-th uses points 3k to 3k + 2. With height 2 its area
        // equals its width.
        ASSERT_TRUE(mesh.SetPoint(3 * k, 0, 0, z) && mesh.SetPoint(3 * k + 1, widths[k], 0, z) &&
                    mesh.SetPoint(3 * k + 2, 0, 2, z) && mesh.SetTriangle(k, 3 * k, 3 * k + 1, 3 * k + 2));
    }
    ASSERT_TRUE(mesh.Create());
}

TEST(TriangleSet, SamplesSpreadEvenlyOverTheAreaAndRepeatWithTheSeed) {
    // The areas are 0, 1, 3 and 0. The empty triangles at both ends must never be picked, and the
    // second should get 1 / 4 of the samples.
    const std::vector<float> widths{0, 1, 3, 0};
    OvmTriangleSet mesh;
    Fill(mesh, widths);
    // The samples ignore this matrix: the checks below hold in the mesh's own coordinates.
    mesh.SetMatrix(OvbMatrix4() * 9);

    constexpr int kCount = 100'000;
    std::vector<float> points(3 * kCount);
    std::srand(1);
    ASSERT_TRUE(mesh.GenerateSamplePointsOnSurface(kCount, points.data()));
    int onSmall = 0;
    double sumY = 0;
    for (std::size_t i = 0; i < points.size(); i += 3) {
        const float x = points[i];
        const float y = points[i + 1];
        const float width = widths.at(static_cast<std::size_t>(points[i + 2]));
        ASSERT_TRUE(width > 0 && x >= 0 && y >= 0 && x / width + y / 2 <= 1 + 1e-6);
        onSmall += width == 1;
        sumY += y;
    }
    EXPECT_NEAR(onSmall, kCount * 0.25, kCount * 0.01);
    // The mean y of a triangle's area is a third of its height, 2 / 3 here for both widths.
    EXPECT_NEAR(sumY / kCount, 2.0 / 3, 0.01);

    std::vector<float> again(points.size());
    std::srand(1);
    mesh.GenerateSamplePointsOnSurface(kCount, again.data());
    EXPECT_EQ(again, points);
}

TEST(TriangleSet, NeedsACreatedMeshWithArea) {
    OvmTriangleSet mesh;
    float point[3];
    EXPECT_FALSE(mesh.GenerateSamplePointsOnSurface(1, point));
    EXPECT_EQ(mesh.ModifyRawData(), nullptr);

    Fill(mesh, {0, 0});
    // Created, but without any area to pick from.
    EXPECT_FALSE(mesh.GenerateSamplePointsOnSurface(1, point));

    Fill(mesh, {1});
    // Asking for no points succeeds; only a null target is refused.
    EXPECT_TRUE(mesh.GenerateSamplePointsOnSurface(0, point));
    EXPECT_FALSE(mesh.GenerateSamplePointsOnSurface(1, nullptr));
}

} // namespace
} // namespace ovbase
