// The built program as a user meets it: a separate process on a private X server with a window
// manager (openbox, or RELAYTAP_TEST_WM's), driven only through the server (clicks, keys, close
// requests) and watched only through it.
#include "ProgramOnDesktop.h"
#include "Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

using namespace e2e;
using namespace scenario;
namespace fs = std::filesystem;

namespace {

class Relaytap : public ProgramOnDesktop, public Driver {
protected:
    void Start(const std::string& path = ProgramPath()) {
        StartProgram(path);
        form1_ = AwaitForm1();
    }

    // The driver of the shared scenario.
    XClient& X() override { return *x_; }
    WindowId Form1() const override { return form1_; }

    bool AwaitActive(WindowId window) override {
        return WaitUntil([&] { return x_->ActiveWindow() == window; });
    }

    bool Running() override { return program_->Running(); }
    int WaitForExit() override {
        return program_->WaitForExit(std::chrono::seconds(10)).value_or(-1);
    }

    // The outer frame, as a user sees it, is what the definitions store.
    Rect Place(WindowId window) override { return x_->OuterFrame(window); }
    Rect PlaceFor(const Rect& storedFrame) override { return storedFrame; }

    void ExpectCentredOnScreen(WindowId box) override {
        if (Tiling()) return;
        Rect frame = FrameOnceCentred(box, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()});
        EXPECT_NEAR(frame.x + frame.width / 2.0, x_->ScreenWidth() / 2.0, 1.0) << ToString(frame);
        EXPECT_NEAR(frame.y + frame.height / 2.0, x_->ScreenHeight() / 2.0, 1.0) << ToString(frame);
    }

    using ProgramOnDesktop::Await;
    bool Tiling() const override { return ProgramOnDesktop::Tiling(); }
    // i3 moves the focus to whatever window the pointer enters, a closing box uncovers too.
    bool FocusFollowsPointer() const override { return server_->WindowManager() == "i3"; }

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

    // The part of the tool bar with the buttons in it, and as much again.
    std::vector<std::uint32_t> ToolBarPixels() {
        Rect client = x_->ClientGeometry(form1_);
        Rect bar = Form1Layout().Bounds("ToolBar1");
        Rect last = Form1Layout().Bounds("ToolButton2");
        return x_->Capture({client.x + bar.x, client.y + bar.y,
                            std::min(bar.width, 2 * (last.x + last.width)), bar.height});
    }

    // The tool bar once two looks a tenth of a second apart agree: a tiling window manager may
    // still be laying Form1 out anew, and Form1 painting for it.
    std::vector<std::uint32_t> SettledToolBarPixels() {
        std::vector<std::uint32_t> look = ToolBarPixels();
        WaitUntil([&] {
            std::this_thread::sleep_for(100ms);
            std::vector<std::uint32_t> before = std::exchange(look, ToolBarPixels());
            return before == look;
        });
        return look;
    }

    WindowId form1_ = 0;
};

TEST_F(Relaytap, StartsWithOnlyTheMainWindowAtItsPlace) {
    Start();
    StartsWithOnlyForm1AtItsPlace(*this);
    // The border is sizeable.
    Rect limits = x_->MinMaxSize(form1_);
    EXPECT_TRUE(limits.width == 0 || limits.width > Form1Layout().Frame().width)
        << ToString(limits);
}

TEST_F(Relaytap, ShowForm2OpensOneSecondWindowAtItsPlace) {
    Start();
    ShowForm2OpensOneSecondWindowAtItsPlace(*this);
}

class MessageBox : public Relaytap, public testing::WithParamInterface<BoxCase> {};

TEST_P(MessageBox, ShowsForm1CentredAndModalUntilDismissed) {
    const BoxCase& c = GetParam();
    Start();
    OpenBox open = OpenMessageBox(*this, c);
    EXPECT_FALSE(x_->HasIcon(open.box));

    // Modal: the other windows take no clicks and ignore close requests.
    ClickOn(*this, open.form2, Form2Layout(), "relaytap");
    ClickOn(*this, form1_, Form1Layout(), "ToolButton1");
    x_->RequestClose(form1_);
    x_->RequestClose(open.form2);
    x_->Sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let a wrong reaction show
    EXPECT_EQ(x_->FindWindows("relaytap").size(), 1u);
    EXPECT_TRUE(x_->Viewable(form1_));
    EXPECT_TRUE(x_->Viewable(open.form2));
    EXPECT_TRUE(program_->Running());
    ASSERT_TRUE(AwaitActive(open.box));

    DismissMessageBox(*this, c, open);
}

INSTANTIATE_TEST_SUITE_P(Relaytap, MessageBox, testing::ValuesIn(kBoxCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Relaytap, RelayShowsTheSameBoxAsTheToolButton) {
    Start();
    WindowId form2 = ShowForm2(*this);
    ClickOn(*this, form1_, Form1Layout(), "ToolButton1");
    WindowId box = Await("relaytap");
    Rect direct =
        Tiling() ? Rect{} : FrameOnceCentred(box, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()});
    std::vector<std::uint32_t> directLook = SettledLook(box);
    x_->Key("Return");
    AwaitGone(*this, "relaytap");

    // Form1 came to the front: bring Form2 back over it.
    Rect client = x_->ClientGeometry(form2);
    Point free = SpotBeside(Form2Layout(), Form1Layout());
    x_->Click(client.x + free.x, client.y + free.y);
    ASSERT_TRUE(AwaitActive(form2));
    ClickOn(*this, form2, Form2Layout(), "relaytap");
    box = Await("relaytap");
    if (!Tiling()) {
        EXPECT_EQ(FrameOnce(box, direct), direct);
    }
    EXPECT_TRUE(SettledLook(box) == directLook) << "the boxes look different";
    x_->Key("Return");
    AwaitGone(*this, "relaytap");
}

TEST_F(Relaytap, RelayLeavesTheToolButtonsAsTheyWere) {
    Start();
    WindowId form2 = ShowForm2(*this);
    std::vector<std::uint32_t> before = SettledToolBarPixels();
    ClickOn(*this, form2, Form2Layout(), "relaytap");
    ASSERT_TRUE(AwaitActive(Await("relaytap")));
    EXPECT_TRUE(SettledToolBarPixels() == before) << "the tool bar changed while the box is up";
    x_->Key("Escape");
    AwaitGone(*this, "relaytap");
    EXPECT_TRUE(SettledToolBarPixels() == before) << "the tool bar changed after the box";
}

TEST_F(Relaytap, ToolButtonsShowNoCaptionOrPicture) {
    Start();
    ToolButtonsShowNoCaptionOrPicture(*this, 14, 12);
}

TEST_F(Relaytap, SecondToolButtonDoesNothing) {
    Start();
    SecondToolButtonAndEscapeDoNothing(*this);
}

TEST_F(Relaytap, ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas) {
    Start();
    if (Tiling()) GTEST_SKIP() << "a tiling window manager places windows itself";
    ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas(*this);
}

TEST_F(Relaytap, ClosingForm1EndsTheProgramWithForm2Up) {
    Start();
    ShowForm2(*this);
    EndsWhenForm1Closes(*this);
    EXPECT_EQ(program_->Stderr(), "");
}

TEST_F(Relaytap, KeyboardAloneReachesTheBox) {
    Start();
    KeyboardAloneReachesTheBox(*this);
}

TEST_F(Relaytap, CapitalisedProgramNameGivesACapitalisedCaptionOnly) {
    fs::path dir = fs::temp_directory_path() / ("relaytap-e2e-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path copy = dir / "RELAYTAP.BIN";
    fs::copy_file(ProgramPath(), copy, fs::copy_options::overwrite_existing);
    Start(copy.string());
    CapitalisedProgramNameGivesACapitalisedCaption(*this);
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
