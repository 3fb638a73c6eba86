#include "ovbase/draw/OvvAsyncDrawPointCloud.h"
#include "ovbase/draw/OvvDrawMethodManager.h"
#include "ovbase/model/OvmFiles.h"
#include "ovbase/model/OvmFilesManager.h"
#include "platform/Timer.h"
#include "support/TestCloud.h"
#include "support/TestView.h"
#include "support/basic/Sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ovbase {
namespace {

using namespace testing_support;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSlowdown = 4; ///< The sanitizers' builds run several times slower.
#else
constexpr int kSlowdown = 1;
#endif

/// Far more than a view takes to settle alone, about 10 periods.
constexpr int kRounds = 300 * kSlowdown;

/// Wide points make each drawing long on a software renderer.
constexpr float kPointSize = 3;

/// How often the host repaints a live or animated view.
constexpr auto kRepaintPeriod = std::chrono::milliseconds(100);

/// A picture that takes a worker far longer than a repaint period: 8 clouds of 125,000 points, side by side, in a
/// colour of the project's own, each point 3 pixels wide.
class OwnProject {
public:
    explicit OwnProject(int number) : m_id(OvmFilesManager::GetInstance().CreateFiles()) {
        OvmFiles& project = *OvmFilesManager::GetInstance().GetFiles(m_id);
        const wql::Rgba colour{static_cast<std::uint8_t>(number == 0 ? 230 : 40), 90,
                               static_cast<std::uint8_t>(number == 0 ? 40 : 230), 255};
        for (int c = 0; c < 8; ++c) {
            TestCloud cloud{.positions = Lattice(50, 8)};
            for (wql::Float3& p : cloud.positions) {
                p[0] += static_cast<float>(c % 4) * 400 - 800;
                p[1] += static_cast<float>(c / 4) * 400 - 400;
            }
            cloud.colors.assign(cloud.positions.size(), colour);
            const std::string name = "own-" + std::to_string(number) + "-" + std::to_string(c) + ".wqm";
            AddCloud(project, cloud.Write(Scratch(name)));
        }
    }
    OwnProject(const OwnProject&) = delete;
    OwnProject& operator=(const OwnProject&) = delete;
    ~OwnProject() { OvmFilesManager::GetInstance().RemoveFiles(m_id); }

    OvmFiles* Get() const { return OvmFilesManager::GetInstance().GetFiles(m_id); }

private:
    int m_id;
};

/// A host window whose library asks it to repaint a view by its id.
class Window : public TestView {
public:
    Window() : TestView(96, 96) {}
    void InvalidateView(int viewId) override { asked.insert(viewId); }
    std::set<int> asked;
};

/// One view of a window, which draws a project of its own with `Draw(view, project)`.
struct Pane {
    Window* window = nullptr;
    int viewId = 0;
    OvmFiles* project = nullptr;
    /// Repainted every period, as a view of a live sensor or an animation is; the others only when asked.
    bool animated = false;
    Frame shown{};
    bool finished = false;
    /// Since the host began, when the pane last came to show its finished picture.
    std::chrono::steady_clock::duration settledAfter{};

    void Paint() {
        window->BeginFrame(viewId);
        EXPECT_TRUE(window->GetManager().Draw(viewId, project));
        shown = window->Gl().Read();
        finished = window->IsSettled(viewId);
    }
};

/// The picture that a fresh manager draws of the project on the calling thread.
Frame FreshPicture(OvmFiles* project, bool completeDraw) {
    TestView fresh(96, 96);
    fresh->SetEnabledAsyncDraw(false);
    fresh->SetCompleteDrawMode(completeDraw);
    fresh->SetPointSize(0, kPointSize);
    fresh.drawOnly = project;
    return fresh.DrawSettled();
}

/// Plays the host until every pane that is not animated has shown its finished picture, or `rounds` periods have
/// passed: each period it repaints the animated panes, pumps the timers, and repaints the views that the library asked
/// for. A host with several managers also repaints a view after each frame that did not show the finished picture, as
/// only the first manager's views are asked for. Gives the periods taken, or nothing.
std::optional<int> PlayHost(std::vector<Pane>& panes, bool severalManagers, int rounds) {
    const auto begin = std::chrono::steady_clock::now();
    const auto paint = [&](Pane& pane) {
        const bool was = pane.finished;
        pane.Paint();
        if (pane.finished && !was)
            pane.settledAfter = std::chrono::steady_clock::now() - begin;
    };
    for (Pane& pane : panes) {
        pane.finished = false;
        if (!pane.animated)
            paint(pane);
    }
    for (int round = 1; round <= rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (Pane& pane : panes) {
            if (pane.animated)
                pane.Paint();
        }
        platform::PumpTimers();
        bool allFinished = true;
        for (Pane& pane : panes) {
            if (pane.animated)
                continue;
            const bool asked = pane.window->asked.erase(pane.viewId) > 0;
            if (asked || (severalManagers && !pane.finished))
                paint(pane);
            allFinished = allFinished && pane.finished;
        }
        if (allFinished)
            return round;
        std::this_thread::sleep_until(start + kRepaintPeriod);
    }
    return std::nullopt;
}

struct Case {
    const char* name;
    bool twoManagers;
    bool completeDraw;
};

// Two views each draw a project of their own, and the host repaints the second one every 100 ms while it repaints the
// first only when asked (with two managers, also after each of its frames that did not show the finished picture).
// Choosing what a view draws stops no worker and hands no worker another view's projects, so the first view settles,
// as the library reports it, on the picture that the calling thread draws of its project; and so does the second once
// the host repaints it only when asked.
TEST(OwnProjectViews, AViewSettlesWhileAViewOfAnotherProjectIsRepainted) {
    const Case cases[] = {
        {"one manager, progressive", false, false},
        {"one manager, complete drawing", false, true},
        {"two managers, progressive", true, false},
        {"two managers, complete drawing", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window first;
        std::unique_ptr<Window> second;
        if (c.twoManagers)
            second = std::make_unique<Window>();
        else
            ASSERT_EQ(first.AddView(), 1);
        for (Window* window : {&first, second.get()}) {
            if (!window)
                continue;
            (*window)->SetEnabledAsyncDraw(true);
            (*window)->SetCompleteDrawMode(c.completeDraw);
            for (int viewId = 0; viewId < (*window)->GetViewNum(); ++viewId)
                (*window)->SetPointSize(viewId, kPointSize);
        }
        {
            const OwnProject projects[] = {OwnProject(0), OwnProject(1)};
            const Frame expected[] = {FreshPicture(projects[0].Get(), c.completeDraw),
                                      FreshPicture(projects[1].Get(), c.completeDraw)};
            ASSERT_GT(expected[0].CountOtherThan({}), 1000);
            std::vector<Pane> panes = {
                {.window = &first, .viewId = 0, .project = projects[0].Get()},
                {.window = c.twoManagers ? second.get() : &first,
                 .viewId = c.twoManagers ? 0 : 1,
                 .project = projects[1].Get(),
                 .animated = true},
            };
            const bool settled = PlayHost(panes, c.twoManagers, kRounds).has_value();
            EXPECT_TRUE(settled) << "the view never settled while the other was repainted";
            if (settled) {
                EXPECT_EQ(panes[0].shown.colors, expected[0].colors);
                EXPECT_EQ(panes[0].shown.depths, expected[0].depths);
                panes[1].animated = false;
                panes[1].window->asked.insert(panes[1].viewId);
                EXPECT_TRUE(PlayHost(panes, c.twoManagers, kRounds)) << "the views never settled together";
                for (int p = 0; p < 2; ++p) {
                    EXPECT_EQ(panes[p].shown.colors, expected[p].colors) << "view " << p;
                    EXPECT_EQ(panes[p].shown.depths, expected[p].depths) << "view " << p;
                }
            }
        }
        // Each manager ends with its own context current (reading the pixels makes it current).
        if (second) {
            second->Gl().Read();
            second.reset();
        }
        first.Gl().Read();
    }
}

// A project that only one view draws is removed while that view's worker draws it, and the other view's worker draws
// a project of its own. Neither worker touches the removed project again (the address sanitizer's build tells), and
// both views settle on the picture of the project left, once the host draws that in both.
TEST(OwnProjectViews, AProjectRemovedWhileAViewOfItAloneIsDrawnIsLeftAlone) {
    for (const bool completeDraw : {false, true}) {
        SCOPED_TRACE(completeDraw ? "complete drawing" : "progressive");
        Window window;
        ASSERT_EQ(window.AddView(), 1);
        window->SetEnabledAsyncDraw(true);
        window->SetCompleteDrawMode(completeDraw);
        for (int viewId = 0; viewId < 2; ++viewId)
            window->SetPointSize(viewId, kPointSize);
        const OwnProject kept(1);
        auto removed = std::make_unique<OwnProject>(0);
        const Frame expected = FreshPicture(kept.Get(), completeDraw);
        std::vector<Pane> panes = {{.window = &window, .viewId = 0, .project = removed->Get()},
                                   {.window = &window, .viewId = 1, .project = kept.Get()}};
        // Twice each, so that both workers have a context and draw.
        for (int round = 0; round < 2; ++round) {
            for (Pane& pane : panes)
                pane.Paint();
        }
        EXPECT_FALSE(panes[0].finished) << "the removed project's picture was finished before it went";
        removed.reset();
        panes[0].project = kept.Get();
        window.asked.insert(0);
        ASSERT_TRUE(PlayHost(panes, false, kRounds)) << "the views never settled";
        for (const Pane& pane : panes) {
            EXPECT_EQ(pane.shown.colors, expected.colors) << "view " << pane.viewId;
            EXPECT_EQ(pane.shown.depths, expected.depths) << "view " << pane.viewId;
        }
        window.Gl().Read();
    }
}

// By hand (--gtest_also_run_disabled_tests), with one manager: how long views of their own projects that the host
// repaints only when asked take to settle: one alone, one beside one or two views repainted every period, and three
// side by side.
TEST(OwnProjectViews, DISABLED_SettleTimes) {
    const auto seconds = [](std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); };
    for (const bool othersAnimated : {true, false}) {
        for (int views = othersAnimated ? 1 : 3; views <= 3; ++views) {
            Window window;
            for (int viewId = 1; viewId < views; ++viewId)
                ASSERT_EQ(window.AddView(), viewId);
            window->SetEnabledAsyncDraw(true);
            for (int viewId = 0; viewId < views; ++viewId)
                window->SetPointSize(viewId, kPointSize);
            std::vector<std::unique_ptr<OwnProject>> projects;
            std::vector<Pane> panes;
            for (int viewId = 0; viewId < views; ++viewId) {
                projects.push_back(std::make_unique<OwnProject>(viewId));
                panes.push_back({.window = &window,
                                 .viewId = viewId,
                                 .project = projects.back()->Get(),
                                 .animated = othersAnimated && viewId > 0});
            }
            EXPECT_TRUE(PlayHost(panes, false, kRounds));
            std::printf("%d views, %s:", views,
                        othersAnimated ? "the others repainted every period" : "all when asked");
            for (const Pane& pane : panes) {
                if (pane.animated)
                    continue;
                if (pane.finished)
                    std::printf(" view %d settled after %.2f s;", pane.viewId, seconds(pane.settledAfter));
                else
                    std::printf(" view %d did not settle in %d periods;", pane.viewId, kRounds);
            }
            std::printf("\n");
        }
    }
}

} // namespace
} // namespace ovbase
