// The Windows program under Wine as a user meets it: on a private X server with openbox, driven
// only through the server (clicks, keys, close requests) and watched only through it. One Wine
// prefix, made fresh for the run, serves every test.
#include "InputFocus.h"
#include "Scenario.h"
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
using namespace scenario;
using winetest::BootPrefix;
using winetest::EndPrefix;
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

        ASSERT_TRUE(
            BootPrefix(server->DisplayName(), logs / "wineboot.log", std::chrono::seconds(120)))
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
        EndPrefix(server->DisplayName(), logs / "stop.log");
        delete server;
        server = nullptr;
    }
};

XServer* WineEnvironment::server = nullptr;
fs::path WineEnvironment::logs;

const auto* const environment = testing::AddGlobalTestEnvironment(new WineEnvironment);

class Wine : public testing::Test, public Driver {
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
        ExpectActive(*this, form1_);
    }

    // Started through the launcher, with this show state in the start-up information.
    void StartShown(const std::string& state) {
        program_ = std::make_unique<WineProcess>(
            std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_LAUNCHER, state,
                                     WindowsPath(RELAYTAP_WINDOWS_PROGRAM)},
            WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    }

    // The driver of the shared scenario.
    XClient& X() override { return *x_; }
    WindowId Form1() const override { return form1_; }

    // Active for the window manager, and holding the keyboard focus: keys go there now.
    bool AwaitActive(WindowId window) override {
        const std::string& display = WineEnvironment::server->DisplayName();
        return WaitUntil(
            [&] { return x_->ActiveWindow() == window && xfocus::FocusIsIn(display, window); },
            kPatience);
    }

    bool Running() override { return program_->Running(); }
    int WaitForExit() override { return program_->WaitForExit(kPatience).value_or(-1); }

    // The Windows frame is not on the screen: compare client areas.
    Rect Place(WindowId window) override { return x_->ClientGeometry(window); }
    Rect PlaceFor(const Rect& storedFrame) override { return ClientOf(storedFrame); }

    void ExpectCentredOnScreen(WindowId box) override {
        Rect client = x_->ClientGeometry(box);
        // Centred as a whole; the client area sits below the caption, so only about that.
        EXPECT_NEAR(client.x + client.width / 2.0, x_->ScreenWidth() / 2.0, 2.0)
            << ToString(client);
        EXPECT_NEAR(client.y + client.height / 2.0, x_->ScreenHeight() / 2.0, kFrameTop)
            << ToString(client);
    }

    // Wine 8 does not pass a program's activation of a window that is already mapped on to the
    // window manager.
    bool SeesActivationOfMappedWindows() const override { return false; }
    std::chrono::milliseconds Patience() const override { return kPatience; }

    // Ends the program as a user does, by closing Form1, and checks that it ended well.
    void CloseForm1() { EndsWhenForm1Closes(*this); }

    std::unique_ptr<XClient> x_;
    std::unique_ptr<WineProcess> program_;
    std::string log_;
    WindowId form1_ = 0;
};

TEST_F(Wine, StartsWithOnlyForm1AtItsPlace) {
    Start();
    StartsWithOnlyForm1AtItsPlace(*this);
    CloseForm1();
}

TEST_F(Wine, ShowForm2OpensOneSecondWindowAtItsPlace) {
    Start();
    ShowForm2OpensOneSecondWindowAtItsPlace(*this);
    CloseForm1();
}

class WineMessageBox : public Wine, public testing::WithParamInterface<BoxCase> {};

TEST_P(WineMessageBox, IsCentredActiveAndDismissed) {
    const BoxCase& c = GetParam();
    Start();
    DismissMessageBox(*this, c, OpenMessageBox(*this, c));
    CloseForm1();
}

INSTANTIATE_TEST_SUITE_P(Wine, WineMessageBox, testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

// While the box is up the forms ignore close requests. The box is closed through the window
// manager too, so the requests before reach the program before that one; had one got through,
// a form would be gone. (That the forms take no clicks is the system's doing, EnableWindow.)
TEST_F(Wine, WhileTheBoxIsUpTheFormsIgnoreCloseRequests) {
    Start();
    WindowId form2 = ShowForm2(*this);
    ClickOn(*this, form2, Form2Layout(), "relaytap");
    WindowId box = Await("relaytap");
    ExpectActive(*this, box);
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
    SecondToolButtonAndEscapeDoNothing(*this);
    CloseForm1();
}

TEST_F(Wine, ToolButtonsShowNoCaptionOrPicture) {
    Start();
    ToolButtonsShowNoCaptionOrPicture(*this, 16, 14);
    CloseForm1();
}

TEST_F(Wine, KeyboardAloneReachesTheBox) {
    Start();
    KeyboardAloneReachesTheBox(*this);
    CloseForm1();
}

TEST_F(Wine, ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas) {
    Start();
    ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas(*this);
    // Closing Form1 with Form2 up ends the program, and both windows go.
    CloseForm1();
}

TEST_F(Wine, CapitalisedProgramNameGivesACapitalisedCaptionOnly) {
    fs::path dir = WineEnvironment::logs.parent_path() / "capitalised";
    fs::create_directories(dir);
    fs::path copy = dir / "RELAYTAP.EXE";
    fs::copy_file(RELAYTAP_WINDOWS_PROGRAM, copy, fs::copy_options::overwrite_existing);
    Start(copy);
    CapitalisedProgramNameGivesACapitalisedCaption(*this);
    CloseForm1();
}

// A handler that throws: the error box comes up over the form, captioned with the program's
// title, and once it is dismissed the program goes on; the same again shows the same box.
TEST_F(Wine, ExceptionFromAHandlerIsShownAndTheProgramGoesOn) {
    program_ = std::make_unique<WineProcess>(
        std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_THROWER},
        WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    WindowId form = Await("Thrower");
    ExpectActive(*this, form);
    const FormLayout thrower(RELAYTAP_THROWER_FORM);
    for (int round = 0; round < 2; ++round) {
        ClickOn(*this, form, thrower, "fail");
        WindowId box = Await("thrower");
        ExpectActive(*this, box);
        x_->Key("Return");
        AwaitGone(*this, "thrower");
        ExpectActive(*this, form);
        EXPECT_TRUE(program_->Running());
    }
    x_->RequestClose(form);
    EXPECT_EQ(program_->WaitForExit(kPatience), 0);
}

// Form1 changed while it is shown, as the native controls and a screen reader have it (the
// helper's lines: stage, what, values): showform2 made the default button and back, the tool
// bar's buttons resized; then a tool button, which is no window the system watches, disabled,
// enabled, renamed, hidden and shown, each heard once.
TEST_F(Wine, ChangesWhileShownReachTheNativeControlsAndScreenReaders) {
    program_ = std::make_unique<WineProcess>(
        std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_CHANGES},
        WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    ASSERT_EQ(program_->WaitForExit(kPatience), 0) << "changes.exe did not end well";
    std::ifstream in(WineEnvironment::logs / log_);
    std::string reported;
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back(); // a console program's lines under Wine
        for (const char* stage : {"before ", "after ", "undone ", "disabled ", "enabled ",
                                  "renamed ", "hidden ", "shown "})
            if (line.starts_with(stage)) reported += line + "\n";
    }
    EXPECT_EQ(reported, "before showform2.default 0\n"
                        "before ToolBar1.buttons 23 22 23\n"
                        "after showform2.default 1\n"
                        "after ToolBar1.buttons 40 30 40\n"
                        "undone showform2.default 0\n"
                        "undone ToolBar1.buttons 40 30 40\n"
                        "disabled state_change ToolButton2 unavailable\n"
                        "enabled state_change ToolButton2 -\n"
                        "renamed name_change renamed -\n"
                        "hidden hide renamed invisible\n"
                        "shown show renamed -\n");
}

// What a screen reader finds in the windows with these titles, through the system's
// accessibility functions (the helper's lines: depth, role, name, states); with "--press ROLE
// NAME K" first, it also presses that element, and with "--until EVENT" the events heard then
// follow, up to that one.
std::string ScreenReaderView(const std::string& log, std::vector<std::string> args) {
    fs::path out = WineEnvironment::logs / "a11ytree.txt";
    fs::remove(out);
    args.insert(args.begin(), {RELAYTAP_WINE, RELAYTAP_WINDOWS_A11YTREE, WindowsPath(out)});
    WineProcess helper(args, WineEnvironment::server->DisplayName(), WineEnvironment::logs / log);
    std::optional<int> status = helper.WaitForExit(kPatience);
    EXPECT_EQ(status, 0) << "a11ytree failed";
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the events heard.
std::string EventsIn(const std::string& view) {
    std::string events;
    for (size_t at = 0; at < view.size();) {
        size_t end = view.find('\n', at);
        end = end == std::string::npos ? view.size() : end + 1;
        if (view.compare(at, 6, "event ") == 0) events += view.substr(at, end - at);
        at = end;
    }
    return events;
}

// The whole scenario read and walked through the accessibility functions alone: names, roles,
// states, and the buttons pressed through them.
TEST_F(Wine, ScreenReadersReadAndPressTheControls) {
    Start();
    EXPECT_EQ(ScreenReaderView(log_, {"Form1"}),
              "0 window \"Form1\" -\n"
              "1 client \"Form1\" focusable\n"
              "2 push_button \"showform2\" focused,focusable\n"
              "2 tool_bar \"ToolBar1\" -\n"
              // Named by their captions, which the bar does not show.
              "3 push_button \"ToolButton2\" -\n"
              "3 push_button \"ToolButton2\" -\n");

    ScreenReaderView(log_, {"--press", "push_button", "showform2", "1", "Form1"});
    WindowId form2 = Await("Form2");
    AwaitActive(form2);
    const std::string form2Read = "0 window \"Form2\" -\n"
                                  "1 client \"Form2\" focusable\n"
                                  "2 push_button \"relaytap\" focused,focusable\n";
    EXPECT_EQ(ScreenReaderView(log_, {"Form2"}), form2Read);

    // The box from either source: the first tool button, then the relay. A screen reader hears
    // of the dialog, then of the focus on its button, and reads the dialog's text, a static text
    // inside it; then that it has gone, and the focus is back where it was: a press from a screen
    // reader activates nothing, so on Form2 both times. It is announced as the system's own
    // message boxes are: a dialog with dialog start, no alert event (the hook would hear one).
    // (Wine reports no window activation, and no focus that comes back.)
    const struct {
        const char *button, *form;
    } openers[] = {{"ToolButton2", "Form1"}, {"relaytap", "Form2"}};
    for (const auto& opener : openers) {
        EXPECT_EQ(
            EventsIn(ScreenReaderView(log_, {"--press", "push_button", opener.button, "1",
                                             "--until", "focus push_button \"OK\"", opener.form})),
            "event dialog_start window \"relaytap\"\n"
            "event focus push_button \"OK\"\n")
            << "opened by " << opener.button;
        WindowId box = Await("relaytap");
        AwaitActive(box);
        EXPECT_EQ(ScreenReaderView(log_, {"relaytap", "Form1"}),
                  "0 window \"relaytap\" -\n"
                  "1 dialog \"relaytap\" focusable\n"
                  "2 text \"form1\" -\n"
                  "2 push_button \"OK\" focused,default,focusable\n"
                  // Behind the modal box nothing can be operated.
                  "0 window \"Form1\" unavailable\n"
                  "1 client \"Form1\" unavailable\n"
                  "2 push_button \"showform2\" unavailable,focusable\n"
                  "2 tool_bar \"ToolBar1\" unavailable\n"
                  "3 push_button \"ToolButton2\" unavailable\n"
                  "3 push_button \"ToolButton2\" unavailable\n")
            << "opened by " << opener.button;
        EXPECT_EQ(EventsIn(ScreenReaderView(log_, {"--press", "push_button", "OK", "1", "--until",
                                                   "dialog_end", "relaytap"})),
                  "event dialog_end\n")
            << "opened by " << opener.button;
        AwaitGone(*this, "relaytap");
        AwaitActive(form2);
        EXPECT_EQ(ScreenReaderView(log_, {"Form2"}), form2Read)
            << "after the box opened by " << opener.button;
    }
    CloseForm1();
}

// Words in Cyrillic, Arabic, Hebrew, Japanese, Chinese and Korean in the definitions' legacy
// bitmap font ("MS Sans Serif"): drawn in glyphs, not in the bars or boxes the same number of
// characters that no font has gives, whichever face Wine takes for the font.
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
    for (Row row : {Row{"Cyrillic", 8, 32}, Row{"Arabic", 64, 88}, Row{"Hebrew", 120, 144},
                    Row{"Japanese", 176, 200}, Row{"Chinese", 232, 256}, Row{"Korean", 288, 312}}) {
        ASSERT_TRUE(WaitUntil([&] { return drawn(label(row.top)) && drawn(label(row.missingTop)); },
                              kPatience))
            << row.script << ": the labels were not drawn";
        EXPECT_TRUE(label(row.top) != label(row.missingTop))
            << row.script << ": drawn as characters no font has (bars or boxes)";
    }
    x_->RequestClose(form);
    EXPECT_EQ(program_->WaitForExit(kPatience), 0);
}

// The same labels as their windows have them (the helper's lines, see Scripts.cpp): each caption
// in a font with all its glyphs where a face has them, at the form's height, after the captions
// change scripts and the form is scaled; measured as drawn; and no font made for a caption left
// behind once its label and the form are gone.
TEST_F(Wine, CaptionsInOtherScriptsKeepTheirGlyphsThroughChanges) {
    fs::path out = WineEnvironment::logs / "scripts.txt";
    fs::remove(out);
    program_ = std::make_unique<WineProcess>(
        std::vector<std::string>{RELAYTAP_WINE, RELAYTAP_WINDOWS_SCRIPTS, WindowsPath(out)},
        WineEnvironment::server->DisplayName(), WineEnvironment::logs / log_);
    ASSERT_EQ(program_->WaitForExit(kPatience), 0) << "scripts.exe did not end well";
    std::ifstream in(out);
    std::string reported(std::istreambuf_iterator<char>(in), {});
    const char* scripts[] = {"Cyrillic", "Arabic", "Hebrew", "Japanese", "Chinese", "Korean"};
    std::string expected;
    for (auto [stage, height] : {std::pair{"shown", -11}, {"renamed", -11}, {"scaled", -22}}) {
        for (std::string script : scripts)
            expected += std::string(stage) + " " + script + " all " + std::to_string(height) +
                        "\n" + stage + " " + script + "Missing none " + std::to_string(height) +
                        "\n";
        for (std::string script : scripts)
            expected += "measured " + script + " same\n";
    }
    EXPECT_EQ(reported, expected + "fonts left 0\n");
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
    WindowId form2 = ShowForm2(*this);
    ExpectAtStoredPlace(*this, form2, Form2Layout());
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
    ExpectAtStoredPlace(*this, form1_, Form1Layout());
    EXPECT_FALSE(HasState(*x_, form1_, "_NET_WM_STATE_HIDDEN"));
    CloseForm1();
}

} // namespace
