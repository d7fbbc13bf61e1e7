// The Windows program under Wine as a user meets it: on a private X server with openbox, driven
// only through the server (clicks, keys, close requests) and watched only through it. One Wine
// prefix, made fresh for the run, serves every test.
#include "InputFocus.h"
#include "WineProcess.h"
#include "XHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace xharness;
using winetest::BootPrefix;
using winetest::WineProcess;
namespace fs = std::filesystem;

namespace {

// The program's path as Windows sees it: Wine maps the Unix root to drive Z:.
std::string WindowsPath(const fs::path& path) {
    std::string s = "Z:" + fs::absolute(path).string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// Long enough for Wine on a busy machine (the other tests run beside these); only a failure
// ever waits this long.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);

// Where the controls sit in their windows' client areas, as the definitions place them.
struct Point {
    int x, y;
};
constexpr Point kShowForm2{81 + 37, 54 + 12};
constexpr Point kToolButton1{11, 2 + 11};
constexpr Point kToolButton2{23 + 11, 2 + 11};
constexpr Point kRelaytap{113 + 37, 76 + 12};
constexpr Point kFree{20, 200}; // on Form1, left of where Form2 overlaps it

// Under a window manager Wine puts each window's client area into an X window of its own and
// lets openbox frame it; the Windows frame is then not on the screen, but the client area is
// where the Windows window rectangle puts it: inside Wine's default sizeable frame.
constexpr int kFrameSide = 4, kFrameTop = 23;
constexpr Rect ClientOf(Rect outer) {
    return {outer.x + kFrameSide, outer.y + kFrameTop, outer.width - 2 * kFrameSide,
            outer.height - kFrameTop - kFrameSide};
}

// The X server, the window manager and the prefix, made once for all the tests.
class WineEnvironment : public testing::Environment {
public:
    static XServer* server;
    static fs::path logs;

    void SetUp() override {
        ServerOptions options;
        options.windowManager = true;
        server = new XServer(options);
        logs = fs::path(RELAYTAP_WINE_PREFIX).parent_path() / "logs";
        fs::remove_all(RELAYTAP_WINE_PREFIX);
        fs::remove_all(logs);
        fs::create_directories(logs);

        ASSERT_TRUE(BootPrefix(server->DisplayName(), logs / "wineboot.log",
                               std::chrono::seconds(120)))
            << "wineboot failed";

        // A warm-up start: the first one after boot is several times slower than the rest.
        XClient x(server->DisplayName());
        WineProcess warm({RELAYTAP_WINE, RELAYTAP_WINDOWS_PROGRAM}, server->DisplayName(),
                         logs / "warmup.log");
        std::optional<WindowId> form1 = x.WaitForWindow("Form1", std::chrono::seconds(60));
        ASSERT_TRUE(form1) << "the warm-up start showed no Form1";
        x.RequestClose(*form1);
        ASSERT_EQ(warm.WaitForExit(std::chrono::seconds(30)), 0);
    }

    void TearDown() override {
        // The prefix's wineserver goes with the tests, not minutes later.
        WineProcess stop({RELAYTAP_WINESERVER, "-k"}, server->DisplayName(), logs / "stop.log");
        stop.WaitForExit(std::chrono::seconds(30));
        delete server;
        server = nullptr;
    }
};

XServer* WineEnvironment::server = nullptr;
fs::path WineEnvironment::logs;

const auto* const environment = testing::AddGlobalTestEnvironment(new WineEnvironment);

class Wine : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(WineEnvironment::server) << "no X server";
        x_ = std::make_unique<XClient>(WineEnvironment::server->DisplayName());
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        log_ = std::string(info->test_suite_name()) + "." + info->name() + ".log";
        std::replace(log_.begin(), log_.end(), '/', '_');
    }

    void TearDown() override {
        if (HasFailure()) {
            std::ifstream in(WineEnvironment::logs / log_);
            std::cerr << "Wine's output:\n" << std::string(std::istreambuf_iterator<char>(in), {});
        }
        program_.reset();
        // Nothing of this test may be left on the screen for the next one.
        WaitUntil([&] { return x_->FindWindows("Form1", true).empty(); });
    }

    void Start(const fs::path& program = RELAYTAP_WINDOWS_PROGRAM) {
        program_ = std::make_unique<WineProcess>(
            std::vector<std::string>{RELAYTAP_WINE, program.string()},
            WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
        form1_ = Await("Form1");
        AwaitActive(form1_);
    }

    // Started through the launcher, with this show state in the start-up information.
    void StartShown(const std::string& state) {
        program_ = std::make_unique<WineProcess>(
            std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_LAUNCHER, state,
                                     WindowsPath(RELAYTAP_WINDOWS_PROGRAM)},
            WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    }

    WindowId Await(const std::string& title) {
        std::optional<WindowId> w = x_->WaitForWindow(title, kPatience);
        if (!w) throw std::runtime_error("no window \"" + title + "\" appeared");
        return *w;
    }

    void AwaitGone(const std::string& title) {
        EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows(title).empty(); }, kPatience))
            << "\"" << title << "\" is still there";
    }

    // Active for the window manager, and holding the keyboard focus: keys go there now.
    void AwaitActive(WindowId window) {
        const std::string& display = WineEnvironment::server->DisplayName();
        EXPECT_TRUE(WaitUntil(
            [&] { return x_->ActiveWindow() == window && xfocus::FocusIsIn(display, window); },
            kPatience))
            << "window " << window << " is not active";
    }

    void ClickIn(WindowId window, Point p) {
        Rect client = x_->ClientGeometry(window);
        x_->Click(client.x + p.x, client.y + p.y);
    }

    WindowId ShowForm2() {
        ClickIn(form1_, kShowForm2);
        WindowId form2 = Await("Form2");
        AwaitActive(form2);
        return form2;
    }

    // Ends the program as a user does, by closing Form1, and checks that it ended well.
    void CloseForm1() {
        x_->RequestClose(form1_);
        EXPECT_EQ(program_->WaitForExit(kPatience), 0);
    }

    std::unique_ptr<XClient> x_;
    std::unique_ptr<WineProcess> program_;
    std::string log_;
    WindowId form1_ = 0;
};

TEST_F(Wine, StartsWithOnlyForm1AtItsPlace) {
    Start();
    EXPECT_EQ(x_->ClientGeometry(form1_), ClientOf({236, 156, 696, 480}));
    EXPECT_TRUE(x_->FindWindows("Form2").empty()); // created, but hidden
    EXPECT_TRUE(x_->HasIcon(form1_));              // MAINICON, the class icon
    AwaitActive(form1_);
    CloseForm1();
}

TEST_F(Wine, ShowForm2OpensOneSecondWindowAtItsPlace) {
    Start();
    WindowId form2 = ShowForm2();
    EXPECT_EQ(x_->ClientGeometry(form2), ClientOf({294, 254, 696, 480}));
    EXPECT_TRUE(x_->Viewable(form1_)); // modeless: both stay up
    // Again while it is up, with Form1 active: no second window. (That it comes to the front
    // cannot be seen here: Wine 8 does not pass a program's activation of a window that is
    // already mapped on to the window manager.)
    ClickIn(form1_, kFree);
    AwaitActive(form1_);
    ClickIn(form1_, kShowForm2);
    // Give a wrong second window time to show. (Following the click with a tool-button box as
    // a marker raced with Wine's own activation of Form2 now and then.)
    x_->Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(x_->FindWindows("Form2", true).size(), 1u);
    EXPECT_TRUE(x_->Viewable(form2));
    CloseForm1();
}

enum class Dismiss { Ok, Enter, Escape, CloseBox };
enum class Source { ToolButton, Relay };

struct BoxCase {
    const char* name;
    Source source;
    Dismiss dismiss;
};

class WineMessageBox : public Wine, public testing::WithParamInterface<BoxCase> {};

TEST_P(WineMessageBox, IsCentredActiveAndDismissed) {
    const BoxCase& c = GetParam();
    Start();
    WindowId form2 = ShowForm2();
    WindowId opener = form1_;
    if (c.source == Source::ToolButton) {
        ClickIn(form1_, kToolButton1);
    } else {
        opener = form2;
        ClickIn(form2, kRelaytap);
    }
    WindowId box = Await("relaytap"); // the title: the program file's name
    Rect client = x_->ClientGeometry(box);
    // Centred as a whole; the client area sits below the caption, so only about that.
    EXPECT_NEAR(client.x + client.width / 2.0, x_->ScreenWidth() / 2.0, 2.0) << ToString(client);
    EXPECT_NEAR(client.y + client.height / 2.0, x_->ScreenHeight() / 2.0, kFrameTop)
        << ToString(client);
    AwaitActive(box);

    switch (c.dismiss) {
    case Dismiss::Ok:
        x_->Click(client.x + client.width / 2, client.y + client.height - 22);
        break;
    case Dismiss::Enter:
        x_->Key("Return");
        break;
    case Dismiss::Escape:
        x_->Key("Escape");
        break;
    case Dismiss::CloseBox:
        x_->RequestClose(box);
        break;
    }
    AwaitGone("relaytap");
    // The window that opened it is active again, and the program goes on with both.
    AwaitActive(opener);
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(x_->Viewable(form1_));
    EXPECT_TRUE(x_->Viewable(form2));
    CloseForm1();
}

const BoxCase boxCases[] = {
    {"ToolButtonOk", Source::ToolButton, Dismiss::Ok},
    {"ToolButtonEnter", Source::ToolButton, Dismiss::Enter},
    {"ToolButtonEscape", Source::ToolButton, Dismiss::Escape},
    {"ToolButtonCloseBox", Source::ToolButton, Dismiss::CloseBox},
    {"RelayOk", Source::Relay, Dismiss::Ok},
    {"RelayEnter", Source::Relay, Dismiss::Enter},
    {"RelayEscape", Source::Relay, Dismiss::Escape},
    {"RelayCloseBox", Source::Relay, Dismiss::CloseBox},
};
INSTANTIATE_TEST_SUITE_P(Wine, WineMessageBox, testing::ValuesIn(boxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While the box is up the forms ignore close requests. The box is closed through the window
// manager too, so the requests before reach the program before that one; had one got through,
// a form would be gone. (That the forms take no clicks is the system's doing, EnableWindow.)
TEST_F(Wine, WhileTheBoxIsUpTheFormsIgnoreCloseRequests) {
    Start();
    WindowId form2 = ShowForm2();
    ClickIn(form2, kRelaytap);
    WindowId box = Await("relaytap");
    AwaitActive(box);
    x_->RequestClose(form1_);
    x_->RequestClose(form2);
    x_->RequestClose(box);
    EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows("relaytap", true).empty(); }, kPatience));
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(x_->Viewable(form1_));
    EXPECT_TRUE(x_->Viewable(form2));
    CloseForm1();
}

TEST_F(Wine, SecondToolButtonAndEscapeDoNothing) {
    Start();
    AwaitActive(form1_);
    ClickIn(form1_, kToolButton2);
    x_->Key("Escape"); // no cancel button on Form1: it stays
    // Had either opened a box or closed Form1, this would not show Form2.
    ShowForm2();
    EXPECT_TRUE(x_->FindWindows("relaytap", true).empty());
    EXPECT_TRUE(x_->Viewable(form1_));
    CloseForm1();
}

TEST_F(Wine, ToolButtonsShowNoCaptionOrPicture) {
    Start();
    x_->MoveTo(600, 900); // away: a button under the pointer is drawn hot
    Rect client = x_->ClientGeometry(form1_);
    // Inside each button everything is one colour: no text, no image.
    for (Point p : {kToolButton1, kToolButton2}) {
        auto inside = x_->Capture({client.x + p.x - 8, client.y + p.y - 7, 16, 14});
        for (std::uint32_t px : inside)
            EXPECT_EQ(px, inside[0]);
    }
    CloseForm1();
}

TEST_F(Wine, KeyboardAloneReachesTheBox) {
    Start();
    AwaitActive(form1_);
    x_->Key("space"); // showform2 has the focus: the first tab stop
    WindowId form2 = Await("Form2");
    AwaitActive(form2);
    x_->Key("Tab"); // round Form2's one stop
    x_->Key("space");
    AwaitActive(Await("relaytap"));
    x_->Key("Return");
    AwaitGone("relaytap");
    AwaitActive(form2);
    x_->Key("Return"); // Form2 has no default button, but Enter presses the focused one
    AwaitActive(Await("relaytap"));
    x_->Key("Escape");
    AwaitGone("relaytap");
    CloseForm1();
}

TEST_F(Wine, ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas) {
    Start();
    WindowId form2 = ShowForm2();
    EXPECT_EQ(x_->ClientGeometry(form2), ClientOf({294, 254, 696, 480}));
    // The user moves it, then closes it, twice over.
    Rect moved = x_->ClientGeometry(form2);
    moved.x = 400, moved.y = 300;
    x_->RequestGeometry(form2, moved);
    ASSERT_TRUE(WaitUntil([&] { return x_->ClientGeometry(form2) == moved; }, kPatience));
    for (int round = 0; round < 2; ++round) {
        x_->RequestClose(form2);
        AwaitGone("Form2");
        EXPECT_TRUE(program_->Running());
        EXPECT_TRUE(x_->Viewable(form1_));
        form2 = ShowForm2();
        EXPECT_EQ(x_->ClientGeometry(form2), moved);
    }
    // Closing Form1 with Form2 up ends the program, and both windows go.
    CloseForm1();
    EXPECT_TRUE(x_->FindWindows("Form2", true).empty());
}

TEST_F(Wine, CapitalisedProgramNameGivesACapitalisedCaptionOnly) {
    fs::path dir = WineEnvironment::logs.parent_path() / "capitalised";
    fs::create_directories(dir);
    fs::path copy = dir / "RELAYTAP.EXE";
    fs::copy_file(RELAYTAP_WINDOWS_PROGRAM, copy, fs::copy_options::overwrite_existing);
    Start(copy);
    ClickIn(form1_, kToolButton1);
    AwaitActive(Await("Relaytap"));
    x_->Key("Return");
    AwaitGone("Relaytap");
    CloseForm1();
}

// A handler that throws: the error box comes up over the form, captioned with the program's
// title, and once it is dismissed the program goes on; the same again shows the same box.
TEST_F(Wine, ExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    program_ = std::make_unique<WineProcess>(
        std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_THROWER},
        WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    WindowId form = Await("Thrower");
    AwaitActive(form);
    for (int round = 0; round < 2; ++round) {
        ClickIn(form, {24 + 37, 24 + 12});
        WindowId box = Await("thrower");
        AwaitActive(box);
        x_->Key("Return");
        AwaitGone("thrower");
        AwaitActive(form);
        EXPECT_TRUE(program_->Running());
    }
    x_->RequestClose(form);
    EXPECT_EQ(program_->WaitForExit(kPatience), 0);
}

// Words in Cyrillic, Arabic and Hebrew in the definitions' legacy bitmap font ("MS Sans Serif"):
// drawn in glyphs, not in the bars or boxes the same number of characters that no font has gives.
// (East Asian text is not asked: Wine links the face only to the system's own East Asian fonts,
// which a fresh prefix does not have.)
TEST_F(Wine, WordsInOtherScriptsAreDrawnInGlyphs) {
    program_ = std::make_unique<WineProcess>(
        std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_SCRIPTS},
        WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    WindowId form = Await("Scripts");
    AwaitActive(form);
    Rect client = x_->ClientGeometry(form);
    auto label = [&](int top) { return x_->Capture({client.x + 8, client.y + top, 200, 16}); };
    auto drawn = [](const std::vector<std::uint32_t>& pixels) {
        return std::any_of(pixels.begin(), pixels.end(),
                           [&](std::uint32_t px) { return px != pixels[0]; });
    };
    struct Row {
        const char* script;
        int top, missingTop;
    };
    for (Row row : {Row{"Cyrillic", 8, 32}, Row{"Arabic", 64, 88}, Row{"Hebrew", 120, 144}}) {
        ASSERT_TRUE(WaitUntil([&] { return drawn(label(row.top)) && drawn(label(row.missingTop)); },
                              kPatience))
            << row.script << ": the labels were not drawn";
        EXPECT_TRUE(label(row.top) != label(row.missingTop))
            << row.script << ": drawn as characters no font has (bars or boxes)";
    }
    x_->RequestClose(form);
    EXPECT_EQ(program_->WaitForExit(kPatience), 0);
}

bool HasState(XClient& x, WindowId window, const std::string& state) {
    auto states = x.WindowStates(window);
    return std::find(states.begin(), states.end(), state) != states.end();
}

TEST_F(Wine, StartedMaximisedShowsForm1Maximised) {
    StartShown("maximized");
    form1_ = Await("Form1");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return HasState(*x_, form1_, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                   HasState(*x_, form1_, "_NET_WM_STATE_MAXIMIZED_HORZ");
        },
        kPatience));
    // Only the main form: Form2 opens normally, at its place.
    WindowId form2 = ShowForm2();
    EXPECT_EQ(x_->ClientGeometry(form2), ClientOf({294, 254, 696, 480}));
    EXPECT_FALSE(HasState(*x_, form2, "_NET_WM_STATE_MAXIMIZED_VERT"));
    CloseForm1();
}

TEST_F(Wine, StartedMinimisedWithoutActivationMinimisesTheApplication) {
    StartShown("minnoactive");
    std::optional<WindowId> form1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            auto all = x_->FindWindows("Form1", true);
            if (all.size() == 1 && HasState(*x_, all[0], "_NET_WM_STATE_HIDDEN")) form1 = all[0];
            return form1.has_value();
        },
        kPatience))
        << "no minimised Form1";
    form1_ = *form1;
    EXPECT_FALSE(x_->Viewable(form1_));
    EXPECT_TRUE(x_->FindWindows("Form1").empty());
    CloseForm1();
}

TEST_F(Wine, StartedMinimisedWithActivationShowsForm1Normally) {
    StartShown("minimized");
    form1_ = Await("Form1");
    EXPECT_EQ(x_->ClientGeometry(form1_), ClientOf({236, 156, 696, 480}));
    EXPECT_FALSE(HasState(*x_, form1_, "_NET_WM_STATE_HIDDEN"));
    CloseForm1();
}

} // namespace
