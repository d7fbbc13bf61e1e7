// The library's one scaling rule, under a desktop whose frame grows with the resolution (as a
// system that draws its own frames does) and one whose frame stays (a window manager's): the
// client area scales from the stored outer size less the frame at the stored resolution, and
// the frame at the monitor's goes back around it; the form keeps its place. A later move to a
// monitor of another resolution rescales the contents and the font, and leaves the bounds to
// the desktop. Its own binary: the desktop it registers would scale every other test's forms.
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

namespace {

struct Setting {
    int monitorDpi = 96;
    bool frameFollowsDpi = false;
    bool holdsSize = false;
} setting;

// A sizeable frame at 96 and at 144 dpi, as Wine draws it.
TFrameExtents FrameAt(int dpi) {
    return dpi == 96 ? TFrameExtents{4, 23, 4, 4} : TFrameExtents{5, 33, 5, 5};
}

class TestDesktop : public IDesktop {
public:
    std::unique_ptr<IControlPeer> CreatePeer(TControl&, TPeerKind) override { return nullptr; }
    void WaitAndDispatch() override {}
    void DispatchPending() override {}
    // The primary monitor's; the form is on another.
    int PixelsPerInch() const override { return 96; }
    int FormPixelsPerInch(const TForm&) const override { return setting.monitorDpi; }
    TFrameExtents FrameExtents(const TForm&) override {
        return FrameAt(setting.frameFollowsDpi ? setting.monitorDpi : 96);
    }
    TFrameExtents FrameExtentsAt(const TForm& form, int dpi) override {
        return setting.frameFollowsDpi ? FrameAt(dpi) : FrameExtents(form);
    }
    bool HoldsSize(const TForm&) const override { return setting.holdsSize; }
};

const bool registered = (RegisterDesktop({.create = []() -> std::unique_ptr<IDesktop> {
                             return std::make_unique<TestDesktop>();
                         }}),
                         true);

struct Bounds {
    int left, top, width, height;
    bool operator==(const Bounds&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
    return out << "{" << b.left << ", " << b.top << ", " << b.width << ", " << b.height << "}";
}
Bounds Of(const TControl& c) {
    return {c.Left(), c.Top(), c.Width(), c.Height()};
}

struct ScaleCase {
    const char* name;
    int monitorDpi;
    bool frameFollowsDpi;
    Bounds form;
    Bounds button;
    int fontHeight;
};

class ScalingRule : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScalingRule, ScalesTheClientAreaAndContentsAndKeepsThePlace) {
    const ScaleCase& c = GetParam();
    setting = {c.monitorDpi, c.frameFollowsDpi};
    ASSERT_TRUE(CurrentDesktop());
    TForm form(nullptr);
    form.SetBounds(236, 156, 696, 480);
    form.SetPixelsPerInch(96);
    form.Font().SetHeight(-11);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetBounds(81, 54, 75, 25);

    form.Loaded();
    EXPECT_EQ(Of(form), c.form);
    EXPECT_EQ(Of(*button), c.button);
    EXPECT_EQ(form.Font().Height(), c.fontHeight);
    EXPECT_EQ(form.PixelsPerInch(), c.monitorDpi);

    // Back on a 96 dpi monitor: the contents as designed; the bounds are not the form's to set.
    form.ScaleToPixelsPerInch(96);
    EXPECT_EQ(Of(form), c.form);
    EXPECT_EQ(Of(*button), (Bounds{81, 54, 75, 25}));
    EXPECT_EQ(form.Font().Height(), -11);
    EXPECT_EQ(form.PixelsPerInch(), 96);
}

// Client 688 x 453 at 96 dpi; at 144, 1032 x 680 (679.5 rounded away from zero).
const ScaleCase scaleCases[] = {
    {"FrameGrowsWithTheMonitor",
     144,
     true,
     {236, 156, 1032 + 10, 680 + 38},
     {122, 81, 113, 38},
     -17},
    {"WindowManagersFrame", 144, false, {236, 156, 1032 + 8, 680 + 27}, {122, 81, 113, 38}, -17},
    {"AtTheStoredResolution", 96, true, {236, 156, 696, 480}, {81, 54, 75, 25}, -11},
};
INSTANTIATE_TEST_SUITE_P(Desktops, ScalingRule, testing::ValuesIn(scaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A desktop whose resolution changes while the program runs (a window manager's frame, which
// stays). The form under test and a form read afresh at each resolution must agree exactly.
struct Designed {
    TForm form{nullptr};
    TButton* button = new TButton(&form);
    TToolBar* bar = new TToolBar(&form);

    Designed() {
        form.SetBounds(236, 156, 696, 480);
        form.SetPixelsPerInch(96);
        form.Font().SetHeight(-11);
        button->SetParent(&form);
        // 54 and 25 drift when scaled step by step through 120 and 192 (54 -> 68 -> 109 -> 55).
        button->SetBounds(81, 54, 75, 25);
        bar->SetParent(&form);
        bar->SetAlign(TAlign::alTop);
        bar->SetBounds(0, 0, 688, 29);
        bar->SetButtonWidth(23);
        form.Loaded();
    }
};

struct Look {
    Bounds form, button, bar;
    int buttonWidth, fontHeight, ppi;
    bool operator==(const Look&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << "form " << l.form << ", button " << l.button << ", bar " << l.bar
               << ", bar's buttons " << l.buttonWidth << " wide, font " << l.fontHeight << " at "
               << l.ppi;
}
Look LookOf(Designed& d) {
    return {Of(d.form),           Of(*d.button),          Of(*d.bar),
            d.bar->ButtonWidth(), d.form.Font().Height(), d.form.PixelsPerInch()};
}

class ScalingInPlace : public testing::TestWithParam<std::vector<int>> {
protected:
    void SetUp() override { setting = {96, false, false}; }
    void TearDown() override { setting = {}; }
};

TEST_P(ScalingInPlace, EachStepLooksAsIfStartedThereAndTheWayBackIsExact) {
    Designed changing;
    const Look start = LookOf(changing);
    for (int dpi : GetParam()) {
        setting.monitorDpi = dpi;
        ScaleFormsToDesktop(*CurrentDesktop());
        Designed fresh;
        EXPECT_EQ(LookOf(changing), LookOf(fresh)) << "at " << dpi << " dpi";
    }
    setting.monitorDpi = 96;
    ScaleFormsToDesktop(*CurrentDesktop());
    EXPECT_EQ(LookOf(changing), start);
}

INSTANTIATE_TEST_SUITE_P(Paths, ScalingInPlace,
                         testing::Values(std::vector<int>{144}, std::vector<int>{120, 192},
                                         std::vector<int>{120, 192, 144, 120, 192}));

TEST_F(ScalingInPlace, WhatTheUserChangedIsTakenBackToTheNewResolution) {
    Designed d;
    setting.monitorDpi = 144;
    ScaleFormsToDesktop(*CurrentDesktop());
    // Moved and made larger by hand at 144; the button moved by the program.
    d.form.SetBounds(300, 200, 908 + 8, 608 + 27);
    d.button->SetBounds(90, 90, 120, 36);
    d.form.Font().SetHeight(-20);

    setting.monitorDpi = 96;
    ScaleFormsToDesktop(*CurrentDesktop());
    EXPECT_EQ(Of(d.form), (Bounds{300, 200, 605 + 8, 405 + 27}));
    EXPECT_EQ(Of(*d.button), (Bounds{60, 60, 80, 24}));
    EXPECT_EQ(d.form.Font().Height(), -13);
}

// A window manager that draws its title bar at the desktop's resolution thickens it only after
// the form has rescaled: the client area is worked out from the definition again, as a form
// started at that resolution under that frame would have it.
TEST_F(ScalingInPlace, AFrameThatChangesAfterwardsGivesTheClientAreaOfAFreshStart) {
    Designed d;
    setting.monitorDpi = 144;
    ScaleFormsToDesktop(*CurrentDesktop());
    d.form.FrameChanged({4, 27, 4, 4});
    EXPECT_EQ(Of(d.form), (Bounds{236, 156, 1032 + 8, 674 + 31}));
    // The next change of resolution starts from the definition again, under the frame the
    // desktop gives then.
    setting.monitorDpi = 192;
    ScaleFormsToDesktop(*CurrentDesktop());
    EXPECT_EQ(Of(d.form), (Bounds{236, 156, 1376 + 8, 906 + 27}));
}

// A window manager that answers before the map with the frame the form was sized with (none,
// as Enlightenment does), then frames the window: the frame told works the size out again, the
// scaled form's from its definition and the box's from its contents; later frames leave it.
TEST_F(ScalingInPlace, AnEarlyAnswerOnTheFrameGivesWayToTheFrameTold) {
    Designed d;
    setting.monitorDpi = 144;
    ScaleFormsToDesktop(*CurrentDesktop());
    const Bounds scaled{236, 156, 1032 + 8, 680 + 27};
    d.form.FrameChanged(FrameAt(96), false);
    EXPECT_EQ(Of(d.form), scaled);
    d.form.FrameChanged({4, 27, 4, 4});
    EXPECT_EQ(Of(d.form), (Bounds{236, 156, 1032 + 8, 674 + 31}));
    d.form.FrameChanged({4, 30, 4, 4});
    EXPECT_EQ(Of(d.form), (Bounds{236, 156, 1032 + 8, 674 + 31})) << "a second frame told";

    TForm box(nullptr);
    box.SetClientSize(200, 100);
    box.CentreIn({0, 0, 1000, 800});
    box.FrameChanged({0, 0, 0, 0}, false);
    EXPECT_EQ(Of(box), (Bounds{400, 350, 200, 100}));
    box.FrameChanged({0, 0, 0, 0}, false);
    box.FrameChanged({0, 23, 0, 0});
    EXPECT_EQ(Of(box), (Bounds{400, 338, 200, 123}));
    // Told as answered: the size stays, and so it does for what comes after.
    TForm unframed(nullptr);
    unframed.SetClientSize(200, 100);
    unframed.FrameChanged({0, 0, 0, 0}, false);
    unframed.FrameChanged({0, 0, 0, 0});
    unframed.FrameChanged({4, 23, 4, 4});
    EXPECT_EQ(Of(unframed), (Bounds{0, 0, 200, 100}));
}

TEST_F(ScalingInPlace, AFormTheDesktopHoldsKeepsItsSizeAndScalesItsContents) {
    Designed d;
    setting = {192, false, true};
    ScaleFormsToDesktop(*CurrentDesktop());
    EXPECT_EQ(Of(d.form), (Bounds{236, 156, 696, 480}));
    EXPECT_EQ(Of(*d.button), (Bounds{162, 108, 150, 50}));
    EXPECT_EQ(d.form.Font().Height(), -22);
}

TEST_F(ScalingInPlace, ACentredFormStaysCentred) {
    TForm box(nullptr);
    box.SetPixelsPerInch(96);
    box.SetClientSize(200, 100);
    box.CentreIn({0, 0, 1000, 800});
    setting.monitorDpi = 192;
    ScaleFormsToDesktop(*CurrentDesktop());
    EXPECT_EQ(Of(box), (Bounds{(1000 - 408) / 2, (800 - 227) / 2, 400 + 8, 200 + 27}));
}

} // namespace
