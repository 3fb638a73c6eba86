/*
 * Exercises the area that restricts drawing, from storing its polygons through the point and cell
 * tests to the mask image made from them, and the listeners for grid point cloud requests. The
 * static tests take an area as an argument, while the member forms use the manager's own state.
 * The mask is compared with the static point test, so the two must agree away from the edges. Each
 * test builds its own manager, and the order of calls within a test matters because later checks
 * build on the stored area or listeners.
 */
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <random>

namespace ovbase {
namespace {

using Manager = OvvDrawMethodManager;
using Polygon = Manager::ValidAreaPolygon;

const Polygon kSquare{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};

TEST(RestrictedArea, PolygonsAreStoredClosedOrNotAtAll) {
    Manager manager;
    // The second polygon has only two corners and the last has none. Both keep their slot as empty
    // polygons, so an index into the stored area still matches the index passed in.
    manager.SetValidAreaForRestrictDraw({{{0, 0}, {10, 0}, {0, 10}}, {{0, 0}, {10, 0}}, kSquare, {}});
    const std::vector<Polygon>& area = manager.GetValidAreaForRestrictDraw();
    ASSERT_EQ(area.size(), 4u);
    EXPECT_EQ(area[0], (Polygon{{0, 0}, {10, 0}, {0, 10}, {0, 0}}));
    EXPECT_TRUE(area[1].empty());
    EXPECT_EQ(area[2], kSquare);
    EXPECT_TRUE(area[3].empty());
}

TEST(RestrictedArea, CellsTouchOrLieInTheArea) {
    const Polygon left{{0, 0}, {105, 0}, {105, 200}, {0, 200}, {0, 0}};
    const Polygon right{{105, 0}, {300, 0}, {300, 200}, {105, 200}, {105, 0}};
    const Polygon triangle{{102, 102}, {105, 102}, {102, 105}, {102, 102}};
    const Polygon sliver{{95, 104}, {120, 104}, {120, 106}, {95, 106}, {95, 104}};
    struct Case {
        std::vector<Polygon> area;
        // The cell runs from x to x + w and from y to y + w: with x = 995 and w = 10 it spans 995
        // to 1005, so it crosses the square's edge at 1000 and touches the area without being
        // included.
        double x, y, w;
        bool touches, included;
    } cases[] = {
        {{kSquare}, 100, 100, 10, true, true},
        {{kSquare}, 995, 100, 10, true, false},
        {{kSquare}, 5000, 5000, 10, false, false},
        {{triangle}, 100, 100, 10, true, false},   // Only a corner of the triangle lies in the cell.
        {{sliver}, 100, 100, 10, true, false},     // Only the diagonals meet it.
        {{left, right}, 100, 100, 10, true, true}, // Half in each.
        {{}, 100, 100, 10, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Manager::IsGridDataInValidAreaForRestrictDraw(c.x, c.y, c.w, c.area), c.touches) << c.x;
        EXPECT_EQ(Manager::IsGridDataCompletelyIncludedInValidArea(c.x, c.y, c.w, c.area), c.included) << c.x;
    }
    const std::vector<Polygon> ten{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}};
    EXPECT_TRUE(Manager::IsPointInsideValidArea(5, 5, ten));
    EXPECT_FALSE(Manager::IsPointInsideValidArea(15, 5, ten));
    EXPECT_FALSE(Manager::IsPointInsideValidArea(5, 0.5, ten)); // Within 1 of the bottom corners.

    Manager manager; // Everything counts while the mode is off.
    EXPECT_TRUE(manager.IsPointInsideValidArea(5000, 5000));
    EXPECT_TRUE(manager.IsGridDataCompletelyIncludedInValidArea(5000, 5000, 1));
}

TEST(RestrictedArea, TheMaskIsWhiteWhereThePointsAreInside) {
    Manager manager;
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    double scale = 0;
    std::pair<double, double> origin{7, 7};
    // With no area set, the result is a single transparent pixel, and the origin passed in as 7, 7
    // is overwritten too.
    manager.CreateValidAreaImageForRestrictDraw(width, height, pixels, scale, origin);
    EXPECT_EQ(width * height, 1);
    EXPECT_THAT(pixels, testing::ElementsAre(0, 0, 0, 0));
    EXPECT_EQ(origin, (std::pair<double, double>{0, 0}));

    const Polygon triangle{{0, 0}, {100, 0}, {30, 80}, {0, 0}};
    manager.SetValidAreaForRestrictDraw({triangle});
    manager.CreateValidAreaImageForRestrictDraw(width, height, pixels, scale, origin);
    ASSERT_EQ(width, 4096);
    ASSERT_EQ(pixels.size(), 4u * 4096 * 4096);
    // The triangle is 100 wide and 80 high. The longer side plus a margin of 0.1 at both ends
    // gives 100.2, and the scale maps that length to 1.
    EXPECT_DOUBLE_EQ(scale, 1 / 100.2);
    EXPECT_EQ(origin, (std::pair<double, double>{-0.1, -0.1}));
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coordinate(0, 100);
    int compared = 0;
    for (int n = 0; n < 2000; ++n) {
        const double x = coordinate(random), y = coordinate(random);
        const bool inside = Manager::IsPointInsideValidArea(x, y, {triangle});
        // Away from the edges, where the pixels and the exact test may differ.
        if (inside != Manager::IsPointInsideValidArea(x + 0.5, y + 0.5, {triangle}) ||
            inside != Manager::IsPointInsideValidArea(x - 0.5, y - 0.5, {triangle}) || y < 1.5)
            continue;
        // Subtracting the origin and scaling gives a fraction of the image side: x = 30 becomes
        // 30.1 / 100.2 * 4096, about 1230.4, hence column 1230. Row 0 holds the lowest y.
        const auto column = static_cast<std::size_t>((x - origin.first) * scale * 4096);
        const auto row = static_cast<std::size_t>((y - origin.second) * scale * 4096);
        const unsigned char* pixel = &pixels[4 * (row * 4096 + column)];
        ASSERT_EQ(pixel[0] == 0xFF, inside) << x << ", " << y;
        // Pixels outside the triangle are opaque as well, so only the colour tells inside from
        // outside.
        EXPECT_EQ(pixel[3], 0xFF);
        ++compared;
    }
    // Guards against a loop that skips nearly every sample and so proves nothing.
    EXPECT_GT(compared, 1500);
}

TEST(RestrictedArea, CornersThatAreNoFiniteNumbersLeaveTheirPolygonOutOfTheAreaAndItsMask) {
    Manager manager;
    const double infinity = std::numeric_limits<double>::infinity();
    const Polygon triangle{{0, 0}, {100, 0}, {30, 80}, {0, 0}};
    const testing_support::LogCapture log;
    manager.SetValidAreaForRestrictDraw(
        {triangle, {{0, 0}, {infinity, 0}, {0, 10}}, {{0, 0}, {10, std::nan("")}, {0, 10}}});
    const std::vector<Polygon>& area = manager.GetValidAreaForRestrictDraw();
    ASSERT_EQ(area.size(), 3u);
    EXPECT_EQ(area[0], triangle);
    EXPECT_TRUE(area[1].empty());
    EXPECT_TRUE(area[2].empty());
    EXPECT_EQ(log.Messages().size(), 2u);
    // The cell starts at y = 200, above the triangle's top at 80, so a touch could come only from
    // the two emptied polygons.
    EXPECT_FALSE(manager.IsGridDataInValidAreaForRestrictDraw(-5, 200, 1e6, area));

    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    double scale = 0;
    std::pair<double, double> origin;
    manager.CreateValidAreaImageForRestrictDraw(width, height, pixels, scale, origin);
    EXPECT_EQ(width, 4096);
    EXPECT_DOUBLE_EQ(scale, 1 / 100.2);

    // Finite corners whose distance overflows a double: the image keeps its defaults, and says why.
    const double far = std::numeric_limits<double>::max();
    // Each corner is finite, so the polygon is stored, but its width of far - (-far) is infinite.
    manager.SetValidAreaForRestrictDraw({{{-far, 0}, {far, 0}, {0, far}}});
    ASSERT_FALSE(manager.GetValidAreaForRestrictDraw().front().empty());
    // The variables still hold the 4096-pixel result of the previous call, so the checks below
    // also show that they are reset.
    manager.CreateValidAreaImageForRestrictDraw(width, height, pixels, scale, origin);
    EXPECT_EQ(width * height, 1);
    EXPECT_THAT(pixels, testing::ElementsAre(0, 0, 0, 0));
    EXPECT_EQ(scale, 1.0);
    // The log has been captured since before the first area was set: two messages for the rejected
    // polygons and one more since.
    EXPECT_EQ(log.Messages().size(), 3u);
}

// Keeps the requested names in order and reports only "b" as downloading.
struct RecordingListener : Manager::GridPocRequestListener {
    void NotifyGridPointCloudRequest(const std::wstring& name) override { requests.push_back(name); }
    bool IsNowDownloadingGridPointCloud(const std::wstring& name) override { return name == downloading; }
    std::vector<std::wstring> requests;
    std::wstring downloading = L"b";
};

TEST(RestrictedArea, GridRequestListenersHearOncePerEntry) {
    Manager manager;
    RecordingListener listener;
    EXPECT_FALSE(manager.IsNowDownloadingGridPointCloud(L"b"));
    manager.AddGridPocRequestListener(&listener);
    manager.AddGridPocRequestListener(nullptr);
    // The same listener is added twice, so one notification reaches it twice; the null entry
    // between them adds no request.
    manager.AddGridPocRequestListener(&listener);
    manager.NotifyGridPointCloudRequest(L"a");
    EXPECT_EQ(listener.requests.size(), 2u);
    EXPECT_TRUE(manager.IsNowDownloadingGridPointCloud(L"b"));
    EXPECT_FALSE(manager.IsNowDownloadingGridPointCloud(L"a"));
    // A single removal drops both entries: the next notification leaves the count at 2.
    manager.RemoveGridPocRequestListener(&listener);
    manager.NotifyGridPointCloudRequest(L"a");
    EXPECT_EQ(listener.requests.size(), 2u);
}

} // namespace
} // namespace ovbase
