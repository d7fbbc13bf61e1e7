// The built program as a user meets it: a separate process on a private X server with a window
// manager (openbox, or RELAYTAP_TEST_WM's), driven only through the server (clicks, keys, close
// requests) and watched only through it.
#include "Program.h"
#include "XHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

using namespace xharness;
namespace fs = std::filesystem;

namespace {

// The program built with these tests, or another copy of it named by RELAYTAP_PROGRAM (the one an
// installed package put in /usr/bin).
std::string ProgramPath() {
    const char* path = std::getenv("RELAYTAP_PROGRAM");
    return path && *path ? path : RELAYTAP_PROGRAM;
}

// Where the controls sit in their windows' client areas, as the definitions place them.
struct Point {
    int x, y;
};
constexpr Point kShowForm2{81 + 37, 54 + 12};
constexpr Point kToolButton1{11, 2 + 11};
constexpr Point kToolButton2{23 + 11, 2 + 11};
constexpr Point kRelaytap{113 + 37, 76 + 12};
constexpr Rect kToolBar{0, 0, 200, 29}; // the part of the bar with the buttons in it
// Empty spots that the other window does not cover at the stored places.
constexpr Point kForm1Free{20, 60};
constexpr Point kForm2Free{650, 420};

class Relaytap : public testing::Test {
protected:
    void SetUp() override {
        ServerOptions options;
        options.windowManager = true;
        server_ = std::make_unique<XServer>(options);
        x_ = std::make_unique<XClient>(server_->DisplayName());
    }

    void TearDown() override {
        if (HasFailure() && program_) std::cerr << "program's stderr:\n" << program_->Stderr();
        program_.reset();
    }

    void Start(const std::string& path = ProgramPath()) {
        program_ = std::make_unique<Program>(path, server_->DisplayName());
        form1_ = Await("Form1");
        // Ready for a click once it sits where it stays and shows its button: mapped is not
        // enough. A window manager that tells the frame late sees the window moved once, and on
        // a machine whose font cache is cold the first paint waits for fontconfig to build it.
        if (!Tiling()) FrameOnceSettled(form1_, {236, 156, 696, 480});
        Rect client = x_->ClientGeometry(form1_);
        bool painted = x_->WaitUntilPainted(
            {client.x + kShowForm2.x - 30, client.y + kShowForm2.y - 8, 60, 16});
        if (!painted) throw std::runtime_error("Form1 was never painted");
    }

    WindowId Await(const std::string& title) {
        std::optional<WindowId> w = x_->WaitForWindow(title);
        if (!w) throw std::runtime_error("no window \"" + title + "\" appeared");
        return *w;
    }

    // The window of that title once it is active: a key sent now reaches it.
    WindowId AwaitActive(const std::string& title) {
        std::optional<WindowId> w = x_->WaitForActiveWindow(title);
        if (!w) throw std::runtime_error("no active window \"" + title + "\"");
        return *w;
    }

    // A tiling window manager lays windows out itself: their places are its own.
    bool Tiling() const { return server_->WindowManager() == "i3"; }
    // i3 moves the focus to whatever window the pointer enters, a closing box uncovers too.
    bool FocusFollowsPointer() const { return server_->WindowManager() == "i3"; }

    // The window's outer frame once it is `expected` (a window manager that tells the frame
    // only after mapping sees the window corrected once), else as it is at the deadline.
    Rect FrameOnceSettled(WindowId window, const Rect& expected) {
        WaitUntil([&] { return x_->OuterFrame(window) == expected; }, 5s);
        return x_->OuterFrame(window);
    }

    // The frame once it is centred on `area`, else as it is at the deadline.
    Rect FrameOnceCentred(WindowId window, const Rect& area) {
        auto centred = [&](const Rect& f) {
            return std::abs(2 * f.x + f.width - (2 * area.x + area.width)) <= 2 &&
                   std::abs(2 * f.y + f.height - (2 * area.y + area.height)) <= 2;
        };
        WaitUntil([&] { return centred(x_->OuterFrame(window)); }, 5s);
        return x_->OuterFrame(window);
    }

    void AwaitGone(const std::string& title) {
        EXPECT_TRUE(WaitUntil([&] { return x_->FindWindows(title).empty(); }))
            << "\"" << title << "\" is still there";
    }

    void ClickIn(WindowId window, Point p) {
        Rect client = x_->ClientGeometry(window);
        x_->Click(client.x + p.x, client.y + p.y);
    }

    // Shows Form2 through the button on Form1 and waits until it has the focus.
    WindowId ShowForm2() {
        ClickIn(form1_, kShowForm2);
        WindowId form2 = Await("Form2");
        EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
        return form2;
    }

    // What an active window shows once it has taken the focus and painted for it: the same
    // picture twice, a tenth of a second apart.
    std::vector<std::uint32_t> SettledLook(WindowId window) {
        EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == window; }));
        std::vector<std::uint32_t> look = x_->Capture(x_->ClientGeometry(window));
        WaitUntil([&] {
            std::this_thread::sleep_for(100ms);
            std::vector<std::uint32_t> before =
                std::exchange(look, x_->Capture(x_->ClientGeometry(window)));
            return before == look;
        });
        return look;
    }

    std::vector<std::uint32_t> ToolBarPixels() {
        Rect client = x_->ClientGeometry(form1_);
        return x_->Capture(
            {client.x + kToolBar.x, client.y + kToolBar.y, kToolBar.width, kToolBar.height});
    }

    std::unique_ptr<XServer> server_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<Program> program_;
    WindowId form1_ = 0;
};

TEST_F(Relaytap, StartsWithOnlyTheMainWindowAtItsPlace) {
    Start();
    if (!Tiling()) {
        EXPECT_EQ(FrameOnceSettled(form1_, {236, 156, 696, 480}), (Rect{236, 156, 696, 480}));
    }
    EXPECT_TRUE(x_->FindWindows("Form2").empty()); // created, but hidden
    EXPECT_TRUE(x_->HasIcon(form1_));
    EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form1_; }));
    // The border is sizeable.
    Rect limits = x_->MinMaxSize(form1_);
    EXPECT_TRUE(limits.width == 0 || limits.width > 696) << ToString(limits);
}

TEST_F(Relaytap, ShowForm2OpensOneSecondWindowAtItsPlace) {
    Start();
    WindowId form2 = ShowForm2();
    if (!Tiling()) {
        EXPECT_EQ(FrameOnceSettled(form2, {294, 254, 696, 480}), (Rect{294, 254, 696, 480}));
    }
    EXPECT_TRUE(x_->HasIcon(form2));
    EXPECT_TRUE(x_->Viewable(form1_)); // modeless: both stay up

    // Again while it is up, after Form1 got the focus back: the same window, to the front.
    ClickIn(form1_, kForm1Free);
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form1_; }));
    ClickIn(form1_, kShowForm2);
    EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    EXPECT_EQ(x_->FindWindows("Form2", true).size(), 1u);
}

// How a user can dismiss the box, and which window opens it.
enum class Dismiss { Ok, Enter, Escape, CloseBox };
enum class Source { ToolButton, Relay };

struct BoxCase {
    const char* name;
    Source source;
    Dismiss dismiss;
};

// Named in test listings by its case.
void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

class MessageBox : public Relaytap, public testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBox, ShowsForm1CentredAndModalUntilDismissed) {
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
    WindowId box = Await("relaytap"); // captioned with the application's title
    if (!Tiling()) {
        Rect frame = FrameOnceCentred(box, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()});
        EXPECT_NEAR(frame.x + frame.width / 2.0, x_->ScreenWidth() / 2.0, 1.0) << ToString(frame);
        EXPECT_NEAR(frame.y + frame.height / 2.0, x_->ScreenHeight() / 2.0, 1.0) << ToString(frame);
    }
    EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == box; }));
    EXPECT_FALSE(x_->HasIcon(box));

    // Modal: the other windows take no clicks and ignore close requests.
    ClickIn(form2, kRelaytap);
    ClickIn(form1_, kToolButton1);
    x_->RequestClose(form1_);
    x_->RequestClose(form2);
    x_->Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let a wrong reaction show
    EXPECT_EQ(x_->FindWindows("relaytap").size(), 1u);
    EXPECT_TRUE(x_->Viewable(form1_));
    EXPECT_TRUE(x_->Viewable(form2));
    EXPECT_TRUE(program_->Running());
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == box; }));

    switch (c.dismiss) {
    case Dismiss::Ok: {
        Rect client = x_->ClientGeometry(box);
        x_->Click(client.x + client.width / 2, client.y + client.height - 22);
        break;
    }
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
    // The window that opened it is active again, and the program goes on; where the focus
    // follows the pointer, the window the pointer is left over decides.
    if (!(c.dismiss == Dismiss::Ok && FocusFollowsPointer())) {
        EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == opener; }))
            << "the active window is \"" << x_->Title(x_->ActiveWindow()) << "\"";
    }
    EXPECT_TRUE(program_->Running());
    EXPECT_TRUE(x_->Viewable(form1_));
    EXPECT_TRUE(x_->Viewable(form2));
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
INSTANTIATE_TEST_SUITE_P(Relaytap, MessageBox, testing::ValuesIn(boxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Relaytap, RelayShowsTheSameBoxAsTheToolButton) {
    Start();
    WindowId form2 = ShowForm2();
    ClickIn(form1_, kToolButton1);
    WindowId box = Await("relaytap");
    Rect direct =
        Tiling() ? Rect{} : FrameOnceCentred(box, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()});
    std::vector<std::uint32_t> directLook = SettledLook(box);
    x_->Key("Return");
    AwaitGone("relaytap");

    ClickIn(form2, kForm2Free); // Form1 came to the front: bring Form2 back over it
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    ClickIn(form2, kRelaytap);
    box = Await("relaytap");
    if (!Tiling()) {
        EXPECT_EQ(FrameOnceSettled(box, direct), direct);
    }
    EXPECT_TRUE(SettledLook(box) == directLook) << "the boxes look different";
    x_->Key("Return");
    AwaitGone("relaytap");
}

TEST_F(Relaytap, RelayLeavesTheToolButtonsAsTheyWere) {
    Start();
    WindowId form2 = ShowForm2();
    std::vector<std::uint32_t> before = ToolBarPixels();
    ClickIn(form2, kRelaytap);
    AwaitActive("relaytap");
    EXPECT_TRUE(ToolBarPixels() == before) << "the tool bar changed while the box is up";
    x_->Key("Escape");
    AwaitGone("relaytap");
    EXPECT_TRUE(ToolBarPixels() == before) << "the tool bar changed after the box";
}

TEST_F(Relaytap, ToolButtonsShowNoCaptionOrPicture) {
    Start();
    Rect client = x_->ClientGeometry(form1_);
    // Inside each button's edge everything is one colour: no text, no image.
    for (Point p : {kToolButton1, kToolButton2}) {
        auto inside = x_->Capture({client.x + p.x - 7, client.y + p.y - 6, 14, 12});
        for (std::uint32_t px : inside)
            EXPECT_EQ(px, inside[0]);
    }
}

TEST_F(Relaytap, SecondToolButtonDoesNothing) {
    Start();
    ClickIn(form1_, kToolButton2);
    // Had it opened a modal box, this click would be ignored and Form2 never come.
    ShowForm2();
    EXPECT_TRUE(x_->FindWindows("relaytap").empty());
}

TEST_F(Relaytap, ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas) {
    Start();
    if (Tiling()) GTEST_SKIP() << "a tiling window manager places windows itself";
    WindowId form2 = ShowForm2();
    // The user moves it, then closes it, twice over.
    x_->RequestGeometry(
        form2, {400, 300, x_->ClientGeometry(form2).width, x_->ClientGeometry(form2).height});
    ASSERT_TRUE(WaitUntil([&] { return x_->ClientGeometry(form2).x == 400; }));
    Rect moved = x_->OuterFrame(form2);
    for (int round = 0; round < 2; ++round) {
        x_->RequestClose(Await("Form2"));
        AwaitGone("Form2");
        EXPECT_TRUE(program_->Running());
        EXPECT_TRUE(x_->Viewable(form1_));
        form2 = ShowForm2();
        EXPECT_EQ(x_->OuterFrame(form2), moved);
    }
}

TEST_F(Relaytap, ClosingForm1EndsTheProgramWithForm2Up) {
    Start();
    ShowForm2();
    x_->RequestClose(form1_);
    EXPECT_EQ(program_->WaitForExit(std::chrono::seconds(10)), 0);
    EXPECT_TRUE(x_->FindWindows("Form1", true).empty());
    EXPECT_TRUE(x_->FindWindows("Form2", true).empty());
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(Relaytap, KeyboardAloneReachesTheBox) {
    Start();
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form1_; }));
    x_->Key("space"); // showform2 has the focus: it is the first tab stop
    WindowId form2 = Await("Form2");
    ASSERT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    x_->Key("space"); // relaytap
    AwaitActive("relaytap");
    x_->Key("Return");
    AwaitGone("relaytap");
    EXPECT_TRUE(WaitUntil([&] { return x_->ActiveWindow() == form2; }));
    // Tab goes round Form2's one stop and Space presses it again.
    x_->Key("Tab");
    x_->Key("space");
    AwaitActive("relaytap");
    x_->Key("Escape");
    AwaitGone("relaytap");
}

TEST_F(Relaytap, CapitalisedProgramNameGivesACapitalisedCaptionOnly) {
    fs::path dir = fs::temp_directory_path() / ("relaytap-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path copy = dir / "RELAYTAP.BIN";
    fs::copy_file(ProgramPath(), copy, fs::copy_options::overwrite_existing);
    Start(copy.string());
    ClickIn(form1_, kToolButton1);
    AwaitActive("Relaytap");
    x_->Key("Return");
    AwaitGone("Relaytap");
    program_.reset();
    fs::remove_all(dir);
}

TEST(RelaytapStartup, NoDisplayIsOneLineAndStatus1) {
    Program program(ProgramPath(), "");
    EXPECT_EQ(program.WaitForExit(std::chrono::seconds(10)), 1);
    std::string err = program.Stderr();
    EXPECT_TRUE(err.starts_with("relaytap: ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

} // namespace
