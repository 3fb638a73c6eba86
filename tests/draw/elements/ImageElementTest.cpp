#include "ovbase/draw/elements/OvvImageElementDrawMethod.h"

#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "ovbase/model/OvmImageElement.h"
#include "support/TestView.h"

#include <gtest/gtest.h>

namespace ovbase {
namespace {

using namespace testing_support;

/// A view from above, whose camera the manager has taken over, with the host's state for a frame.
class ImageElementTest : public testing::Test {
protected:
    ImageElementTest() {
        OvmFilesManager& registry = OvmFilesManager::GetInstance();
        m_id = registry.CreateFiles();
        m_view->SetEnabledAsyncDraw(false);
        m_view.Paint(); // The manager reads the camera in a frame.
        m_view.BeginFrame();
        glDisable(GL_LIGHTING);
    }
    ~ImageElementTest() override { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    Frame Draw(const OvmImageElement& element, bool highlight = false) {
        m_view.BeginFrame();
        EXPECT_TRUE(m_view->GetImageElementDrawMethod()->Draw(&element, 0, highlight));
        return m_view.Gl().Read();
    }

    static OvmImageElement Element(const OvbCoord3& position, OvmImageElement::ImageType type) {
        OvmImageElement element;
        element.SetValidPosition(true);
        element.SetPosition(position);
        element.SetImageType(type);
        element.SetImageWidth(4000);
        element.SetImageHeight(3000);
        return element;
    }

    TestView m_view{128, 128};
    int m_id = -1;
};

TEST_F(ImageElementTest, IconSitsOnThePositionAndLightensWhenHighlighted) {
    OvvImageElementDrawMethod& method = *m_view->GetImageElementDrawMethod();
    ASSERT_EQ(method.GetIconWidth(), 32);
    EXPECT_FALSE(method.Draw(nullptr, 0, false));

    const OvmImageElement element = Element({0, 0, 0}, OvmImageElement::kPlanarImage); // No angle: icon only.
    const Frame icon = Draw(element);
    int minX = 999, maxX = -1, minY = 999, maxY = -1, drawn = 0;
    for (int y = 0; y < icon.height; ++y) {
        for (int x = 0; x < icon.width; ++x) {
            if (icon.Color(x, y) == Rgba{})
                continue;
            ++drawn, minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                     maxY = std::max(maxY, y);
        }
    }
    EXPECT_GT(drawn, 300);
    EXPECT_NEAR((minX + maxX) / 2.0, 64, 3);
    EXPECT_NEAR((minY + maxY) / 2.0, 64, 4);
    EXPECT_LE(maxX - minX, 32);

    // The lens is its lightest part; lightened, every colour byte has its top bit set.
    const Rgba lens = icon.Color(64, 63);
    const Rgba lit = Draw(element, true).Color(64, 63);
    EXPECT_EQ(lit.r, (lens.r / 2) | 128);
    EXPECT_EQ(lit.g, (lens.g / 2) | 128);
}

TEST_F(ImageElementTest, CulledOutsideTheViewAndDrawnWithItsFrame) {
    EXPECT_EQ(Draw(Element({5000, 0, 0}, OvmImageElement::kPlanarImage)).CountOtherThan(Rgba{}, 0), 0);
    OvmImageElement hidden = Element({0, 0, 0}, OvmImageElement::kPlanarImage);
    hidden.SetShow(false);
    EXPECT_EQ(Draw(hidden).CountOtherThan(Rgba{}, 0), 0);

    const int iconOnly = Draw(Element({0, 0, 0}, OvmImageElement::kPlanarImage)).CountOtherThan(Rgba{}, 0);
    const int withSphere = Draw(Element({0, 0, 0}, OvmImageElement::kSphericalImage)).CountOtherThan(Rgba{}, 0);
    // A sphere of 300 mm seen 1000 mm to the half height: radius 19 pixels, larger than the icon.
    EXPECT_GT(withSphere, iconOnly);

    OvmImageElement pyramid = Element({-500, 0, 0}, OvmImageElement::kPlanarImage);
    pyramid.SetValidAngle(true);
    pyramid.SetImageWidth(0); // No aspect ratio: no pyramid, and no division by zero.
    const int noPyramid = Draw(pyramid).CountOtherThan(Rgba{}, 0);
    pyramid.SetImageWidth(4000);
    EXPECT_GT(Draw(pyramid).CountOtherThan(Rgba{}, 0), noPyramid);
}

} // namespace
} // namespace ovbase
