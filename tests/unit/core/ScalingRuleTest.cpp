// The library's one scaling rule, under a desktop whose frame grows with the resolution (as a
// system that draws its own frames does) and one whose frame stays (a window manager's): the
// client area scales from the stored outer size less the frame at the stored resolution, and
// the frame at the monitor's goes back around it; the form keeps its place. A later move to a
// monitor of another resolution rescales the contents and the font, and leaves the bounds to
// the desktop. Its own binary: the desktop it registers would scale every other test's forms.
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"

#include <gtest/gtest.h>

namespace {

struct Setting {
    int monitorDpi = 96;
    bool frameFollowsDpi = false;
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

} // namespace
