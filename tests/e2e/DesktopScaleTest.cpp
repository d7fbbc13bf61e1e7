// The program follows the desktop's resolution while it runs, as a user changes it: the Xft.dpi
// resource (xrdb -merge), and a settings manager's Xft/DPI (xsettingsd), which wins while it runs
// and sets one. Each form keeps its outer top-left corner; its client area, controls and font
// scale from the definitions' numbers, so that going back gives back the start exactly. On one
// big screen (2560 x 1600: Form1 at 192 dpi fits), under the suite's window manager; under a
// tiling one the sizes are its own, and only the contents are checked.
#include "ProgramOnDesktop.h"
#include "SettingsManager.h"
#include "XResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

using namespace e2e;
using formlayout::FormLayout;

namespace {

// Xft/DPI is in 1024ths of a dot per inch.
std::string InSettings(int ppi) {
    return std::to_string(ppi * 1024);
}

Settings DpiSetting(const std::string& value) {
    return {{"Xft/DPI", value}};
}

class DesktopScale : public ProgramOnDesktop {
protected:
    ServerOptions Desktop() const override {
        ServerOptions options = ProgramOnDesktop::Desktop();
        options.width = 2560;
        options.height = 1600;
        return options;
    }

    void TearDown() override {
        if (HasFailure())
            std::cerr << "the desktop's resources: \"" << Resources(server_->DisplayName())
                      << "\"; its settings manager publishes:" << Published() << "\n";
        ProgramOnDesktop::TearDown();
        settings_.reset();
    }

    std::string Published() {
        std::string text;
        for (const auto& [name, value] : PublishedSettings(server_->DisplayName()))
            text += " " + name + " " + value;
        return text.empty() ? " nothing" : text;
    }

    // The resource as a user sets it: echo 'Xft.dpi: 144' | xrdb -merge.
    void SetResourceDpi(const std::string& value) {
        MergeResources(server_->DisplayName(), "Xft.dpi: " + value + "\n");
    }

    void StartSettingsManager(const Settings& settings) {
        settings_ = std::make_unique<SettingsManager>(server_->DisplayName(), settings);
    }

    // Starts the program and returns Form1 once it shows at `ppi`; the sizes it has gone
    // through so far are where the journal of its changes starts.
    WindowId StartAt(int ppi) {
        StartProgram();
        WindowId form1 = Await("Form1");
        // Painted first, whatever its scale: a cold font cache makes the first paint slow.
        Rect button = Form1Layout().Bounds("showform2", ppi);
        if (!x_->WaitUntilPainted(form1, {0, 0, button.x + button.width, button.y + button.height}))
            throw std::runtime_error("Form1 was never painted");
        testing::AssertionResult shown = Shows(form1, Form1Layout(), "showform2", ppi, 10s);
        if (!shown) throw std::runtime_error(std::string("Form1 at start: ") + shown.message());
        ppi_ = ppi;
        return form1;
    }

    // Makes a change on the desktop, then checks that Form1 follows it to `ppi`: straight
    // there from where it was, no other size between, or, where `ppi` is the scale it has
    // already, that it keeps it once the program has seen the change.
    testing::AssertionResult Follows(WindowId form1, int ppi, const std::function<void()>& change) {
        Extents frameBefore = x_->FrameExtents(form1);
        // What Form1 went through before the change is not the change's doing: fluxbox tells a
        // frame of nothing first, then its own, and the start may be taken between the two.
        sizes_ = watch_->Sizes(form1);
        change();
        if (ppi == ppi_) {
            if (!Answers(form1)) return testing::AssertionFailure() << "the program is stuck";
            Rect bounds = Form1Layout().Bounds("showform2", ppi);
            if (!DrawnAt(form1, bounds))
                return testing::AssertionFailure()
                       << "it left " << ppi << " dpi: " << Edges(form1, bounds);
        } else {
            testing::AssertionResult shown = Shows(form1, Form1Layout(), "showform2", ppi, 10s);
            if (!shown) return shown;
            sizes_.push_back(ClientSize(form1, Form1Layout(), ppi));
            ppi_ = ppi;
        }
        // A tiling window manager's sizes are its own.
        if (Tiling()) return testing::AssertionSuccess();
        std::vector<Size> seen = watch_->Sizes(form1);
        // A window manager that draws its title bar at the desktop's resolution (metacity)
        // changes the frame only once the program has rescaled: the client area is then worked
        // out again from the definition, once.
        if (x_->FrameExtents(form1) != frameBefore && seen.size() == sizes_.size() + 1 &&
            std::equal(sizes_.begin(), sizes_.end() - 1, seen.begin()) &&
            seen.back() == sizes_.back())
            sizes_.insert(sizes_.end() - 1, seen[seen.size() - 2]);
        if (seen != sizes_)
            return testing::AssertionFailure()
                   << "Form1 went through the sizes " << testing::PrintToString(seen) << ", not "
                   << testing::PrintToString(sizes_);
        return testing::AssertionSuccess();
    }

    // Whether the window shows at `ppi` within `timeout`: its outer top-left corner where the
    // definition stores it and its client area the definition's scaled (where the window
    // manager leaves sizes to the program), and `control` drawn at its place at `ppi`.
    testing::AssertionResult Shows(WindowId window, const FormLayout& layout,
                                   const std::string& control, int ppi,
                                   std::chrono::milliseconds timeout) {
        if (!Tiling()) {
            Rect expected;
            bool placed = x_->WaitUntilSettled(
                window,
                [&](const Rect& frame) {
                    expected = layout.Frame(ppi, x_->FrameExtents(window));
                    return frame == expected;
                },
                timeout);
            Rect frame = x_->OuterFrame(window);
            if (!placed)
                return testing::AssertionFailure()
                       << TitleOf(window) << "'s frame is " << frame << ", not " << expected
                       << " (at " << ppi << " dpi, under a frame of " << x_->FrameExtents(window)
                       << "); what the server said of it:\n"
                       << watch_->Journal(window);
        }
        Rect bounds = layout.Bounds(control, ppi);
        if (!WaitUntil([&] { return DrawnAt(window, bounds); }, timeout))
            return testing::AssertionFailure()
                   << TitleOf(window) << ": " << control << " is not drawn at its place at " << ppi
                   << " dpi: " << Edges(window, bounds);
        return testing::AssertionSuccess();
    }

    Size ClientSize(WindowId window, const FormLayout& layout, int ppi) {
        Extents e = x_->FrameExtents(window);
        Rect frame = layout.Frame(ppi, e);
        return {frame.width - e.left - e.right, frame.height - e.top - e.bottom};
    }

    std::string TitleOf(WindowId window) { return scenario::TitleOf(*x_, window); }

    // Whether the program has handled everything sent to it so far and gone back to its loop,
    // where it paints: it answers two pings.
    bool Answers(WindowId window) {
        DesktopView view(server_->DisplayName());
        return view.Ping(window) && view.Ping(window);
    }

    // The pixels of `bounds` in the window's client area and the ring just outside it.
    std::vector<std::uint32_t> Around(WindowId window, const Rect& bounds) {
        Rect c = x_->ClientGeometry(window);
        return x_->Capture(
            {c.x + bounds.x - 1, c.y + bounds.y - 1, bounds.width + 2, bounds.height + 2});
    }

    // The form's face: left of the control, where nothing else is (a button on the form).
    std::uint32_t Face(WindowId window, const Rect& bounds) {
        Rect c = x_->ClientGeometry(window);
        return x_->Pixel(c.x + bounds.x / 2, c.y + bounds.y + bounds.height / 2);
    }

    // Whether a button's box is drawn exactly over `bounds`: its edges, midway along each side,
    // differ from the form's face and the pixels just outside them are the face.
    bool DrawnAt(WindowId window, const Rect& bounds) {
        std::vector<std::uint32_t> p = Around(window, bounds);
        std::uint32_t face = Face(window, bounds);
        int w = bounds.width + 2, h = bounds.height + 2, midX = w / 2, midY = h / 2;
        auto at = [&](int x, int y) { return p[static_cast<std::size_t>(y * w + x)]; };
        return at(0, midY) == face && at(1, midY) != face && at(w - 2, midY) != face &&
               at(w - 1, midY) == face && at(midX, 0) == face && at(midX, 1) != face &&
               at(midX, h - 2) != face && at(midX, h - 1) == face;
    }

    // What a failure says of DrawnAt: the pixels across each edge, outside then inside.
    std::string Edges(WindowId window, const Rect& bounds) {
        std::vector<std::uint32_t> p = Around(window, bounds);
        int w = bounds.width + 2, h = bounds.height + 2, midX = w / 2, midY = h / 2;
        auto at = [&](int x, int y) { return p[static_cast<std::size_t>(y * w + x)]; };
        std::ostringstream out;
        out << std::hex << "looked for its box over " << bounds << " on the face 0x"
            << Face(window, bounds) << ": left 0x" << at(0, midY) << " 0x" << at(1, midY)
            << ", right 0x" << at(w - 1, midY) << " 0x" << at(w - 2, midY) << ", top 0x"
            << at(midX, 0) << " 0x" << at(midX, 1) << ", bottom 0x" << at(midX, h - 1) << " 0x"
            << at(midX, h - 2);
        return out.str();
    }

    std::unique_ptr<SettingsManager> settings_;
    int ppi_ = 96;            // the scale Form1 shows at
    std::vector<Size> sizes_; // the sizes Form1 has gone through, up to the last change's
};

// Each resolution a user sets in turn, from the program's start at 96 (no Xft.dpi at all).
struct Sequence {
    const char* name;
    std::vector<int> ppi;
};

void PrintTo(const Sequence& s, std::ostream* out) {
    *out << s.name;
}

class ResourceChanges : public DesktopScale, public testing::WithParamInterface<Sequence> {};

TEST_P(ResourceChanges, RescaleForm1InPlaceAndBackExactly) {
    WindowId form1 = StartAt(96);
    std::vector<std::uint32_t> start = SettledLook(form1);
    for (int ppi : GetParam().ppi) {
        SCOPED_TRACE("Xft.dpi: " + std::to_string(ppi));
        ASSERT_TRUE(Follows(form1, ppi, [&] { SetResourceDpi(std::to_string(ppi)); }));
    }
    ASSERT_EQ(ppi_, 96) << "the sequence ends where it started";
    if (!Tiling()) {
        EXPECT_EQ(x_->OuterFrame(form1), Form1Layout().Frame());
    }
    std::vector<std::uint32_t> end = SettledLook(form1);
    EXPECT_TRUE(end == start) << "Form1 back at 96 dpi looks different: "
                              << Differences(start, end, x_->ClientGeometry(form1).width);
}

INSTANTIATE_TEST_SUITE_P(DesktopScale, ResourceChanges,
                         testing::Values(Sequence{"To144AndBack", {144, 96}},
                                         Sequence{"To120Then192AndBack", {120, 192, 96}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A settings manager comes, changes, unsets its value and goes; the resources change under it.
TEST_F(DesktopScale, SettingsManagerWinsOverTheResourcesWhileItRunsAndSetsOne) {
    SetResourceDpi("120");
    WindowId form1 = StartAt(120);
    auto publish = [this](int ppi) {
        return [this, ppi] { settings_->Publish(DpiSetting(InSettings(ppi))); };
    };
    struct Step {
        const char* what;
        std::function<void()> change;
        int ppi;
    };
    const Step steps[] = {
        {"a settings manager without Xft/DPI starts",
         [&] {
             StartSettingsManager({{"Net/ThemeName", "\"Adwaita\""}});
         },
         120},
        {"it sets Xft/DPI 144", publish(144), 144},
        {"the resources change under it", [&] { SetResourceDpi("168"); }, 144},
        {"it sets Xft/DPI 192", publish(192), 192},
        {"it unsets Xft/DPI (-1): the resources hold",
         [&] { settings_->Publish(DpiSetting("-1")); }, 168},
        {"it sets Xft/DPI 144 again", publish(144), 144},
        {"it ends: the resources hold", [&] { settings_->Stop(); }, 168},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(Follows(form1, step.ppi, step.change));
    }
}

TEST_F(DesktopScale, SettingsManagerRunningAtStartSetsTheFirstScale) {
    SetResourceDpi("120");
    StartSettingsManager(DpiSetting(InSettings(144)));
    WindowId form1 = StartAt(144);
    ASSERT_TRUE(Follows(form1, 120, [&] { settings_->Stop(); }));
}

TEST_F(DesktopScale, RescaledForm1LooksLikeOneStartedAtThatScale) {
    // Compared one at a time: both place Form1 at the same stored corner.
    SetResourceDpi("144");
    WindowId fresh = StartAt(144);
    std::vector<std::uint32_t> started = SettledLook(fresh);
    Rect startedClient = x_->ClientGeometry(fresh);
    program_.reset();
    ASSERT_TRUE(WaitUntil([&] { return x_->FindWindows("Form1").empty(); }))
        << "the first program's Form1 stayed";

    SetResourceDpi("96");
    WindowId form1 = StartAt(96);
    ASSERT_TRUE(Follows(form1, 144, [&] { SetResourceDpi("144"); }));
    std::vector<std::uint32_t> rescaled = SettledLook(form1);
    Rect client = x_->ClientGeometry(form1);
    EXPECT_EQ(client.width, startedClient.width);
    EXPECT_EQ(client.height, startedClient.height);
    EXPECT_TRUE(rescaled == started)
        << "Form1 rescaled to 144 dpi looks different from Form1 started at 144: "
        << Differences(started, rescaled, client.width);
}

TEST_F(DesktopScale, MaximisedForm1KeepsTheWindowManagersSizeAndScalesItsContents) {
    if (TestWindowManager() == "i3")
        GTEST_SKIP() << "a tiling window manager sizes every window itself";
    if (TestWindowManager() == "lateframe")
        GTEST_SKIP() << "the lateframe stand-in only frames; it knows no maximised state";
    WindowId form1 = StartAt(96);
    x_->RequestMaximise(form1);
    auto maximised = [&] {
        std::vector<std::string> states = x_->WindowStates(form1);
        auto has = [&](const char* state) {
            return std::find(states.begin(), states.end(), state) != states.end();
        };
        // The frame too: openbox drops a maximised window's border after it has sized it, and
        // until it tells the new frame extents the frame seems to reach past the screen.
        Rect frame = x_->OuterFrame(form1);
        return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ") &&
               frame.width > Form1Layout().Frame().width && frame.x >= 0 && frame.y >= 0 &&
               frame.x + frame.width <= x_->ScreenWidth() &&
               frame.y + frame.height <= x_->ScreenHeight();
    };
    ASSERT_TRUE(WaitUntil(maximised)) << "the window manager did not maximise Form1";
    ASSERT_TRUE(Answers(form1)) << "the program is stuck";
    Rect frame = x_->OuterFrame(form1);
    std::vector<Size> sizes = watch_->Sizes(form1);

    SetResourceDpi("144");
    Rect bounds = Form1Layout().Bounds("showform2", 144);
    EXPECT_TRUE(WaitUntil([&] { return DrawnAt(form1, bounds); }))
        << "showform2 is not drawn at its place at 144 dpi: " << Edges(form1, bounds);
    ASSERT_TRUE(Answers(form1)) << "the program is stuck";
    EXPECT_EQ(x_->OuterFrame(form1), frame);
    EXPECT_EQ(watch_->Sizes(form1), sizes) << "Form1 left its maximised size meanwhile";
}

TEST_F(DesktopScale, MessageBoxUpScalesAndStaysCentredWhereItWas) {
    if (TestWindowManager() == "i3")
        GTEST_SKIP() << "a tiling window manager places windows itself";
    WindowId form1 = StartAt(96);
    ClickIn(form1, Form1Layout().CentreOf("ToolButton1"));
    std::optional<WindowId> box = x_->WaitForActiveWindow("relaytap");
    ASSERT_TRUE(box) << "no active box";
    Rect before = FrameOnceCentred(*box, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()});
    Rect client = x_->ClientGeometry(*box);

    SetResourceDpi("144");
    // Its layout scaled or made anew from its text at the new size: either way within the
    // rounding of its parts.
    auto scaled = [&](int from, int to) {
        return std::abs(to - formlayout::Scale(from, 96, 144)) <= 2;
    };
    EXPECT_TRUE(WaitUntil(
        [&] {
            Rect now = x_->ClientGeometry(*box);
            return scaled(client.width, now.width) && scaled(client.height, now.height);
        },
        10s))
        << "the box is " << x_->ClientGeometry(*box) << " inside, at 96 dpi it was " << client;
    Rect after = FrameOnceCentred(*box, before);
    EXPECT_TRUE(CentredOn(after, before)) << "the box moved from " << before << " to " << after;
    x_->Key("Return");
    EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows("relaytap").empty(); }))
        << "the box is still up";
}

// Form2 hidden while the scale changes, never shown before or closed by the user: it comes at
// the new scale.
struct HiddenCase {
    const char* name;
    bool shownBefore;
};

void PrintTo(const HiddenCase& c, std::ostream* out) {
    *out << c.name;
}

class HiddenForm2 : public DesktopScale, public testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenForm2, ShowsAtTheScaleSetWhileItWasHidden) {
    WindowId form1 = StartAt(96);
    if (GetParam().shownBefore) {
        ClickIn(form1, Form1Layout().CentreOf("showform2"));
        WindowId form2 = Await("Form2");
        ASSERT_TRUE(Shows(form2, Form2Layout(), "relaytap", 96, 10s));
        x_->RequestClose(form2);
        ASSERT_TRUE(WaitUntil([&] { return x_->FindWindows("Form2").empty(); }))
            << "Form2 did not close";
    }
    ASSERT_TRUE(Follows(form1, 144, [&] { SetResourceDpi("144"); }));
    ClickIn(form1, Form1Layout().CentreOf("showform2", 144));
    WindowId form2 = Await("Form2");
    EXPECT_TRUE(Shows(form2, Form2Layout(), "relaytap", 144, 10s));
}

INSTANTIATE_TEST_SUITE_P(DesktopScale, HiddenForm2,
                         testing::Values(HiddenCase{"NeverShown", false},
                                         HiddenCase{"ClosedByTheUser", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Values no desktop means are ignored: the scale stays what it was. Each is followed by a good
// change, which must go straight from the kept scale to the new one.
enum class Source { Resources, SettingsManager };

struct BadValues {
    const char* name;
    Source source;
    // As the source writes them: dots per inch in the resource, 1024ths of one in the setting.
    std::vector<std::string> values;
};

void PrintTo(const BadValues& v, std::ostream* out) {
    *out << v.name;
}

class BadValuesKeepTheScale : public DesktopScale, public testing::WithParamInterface<BadValues> {
protected:
    std::string Good(int ppi) const {
        return GetParam().source == Source::Resources ? std::to_string(ppi) : InSettings(ppi);
    }

    void Set(const std::string& value) {
        if (GetParam().source == Source::Resources)
            SetResourceDpi(value);
        else if (!settings_)
            StartSettingsManager(DpiSetting(value));
        else
            settings_->Publish(DpiSetting(value));
    }
};

TEST_P(BadValuesKeepTheScale, AndTheNextGoodOneScalesFromIt) {
    // Under a settings manager the resources say otherwise: a bad setting must not hand over to
    // them either.
    if (GetParam().source == Source::SettingsManager) SetResourceDpi("168");
    Set(Good(120));
    WindowId form1 = StartAt(120);
    int next = 144;
    for (const std::string& bad : GetParam().values) {
        SCOPED_TRACE("the bad value " + bad);
        ASSERT_TRUE(Follows(form1, ppi_, [&] { Set(bad); }));
        ASSERT_TRUE(Follows(form1, next, [&] { Set(Good(next)); }));
        next = next == 144 ? 120 : 144;
    }
}

INSTANTIATE_TEST_SUITE_P(
    DesktopScale, BadValuesKeepTheScale,
    testing::Values(BadValues{"Resources", Source::Resources, {"0", "-5", "100000", "abc"}},
                    BadValues{"SettingsManager",
                              Source::SettingsManager,
                              {"0", "-5120", "102400000", "\"abc\""}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
