// The built program as a user meets it: a separate process on a private X server with a window
// manager (openbox, or RELAYTAP_TEST_WM's), driven only through the server (clicks, keys, close
// requests) and watched only through it.
#include "DesktopView.h"
#include "ProgramOnDesktop.h"
#include "Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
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

// How the box is dressed for the window manager, and what the window manager made of it.
struct Dressing {
    std::vector<std::string> types, states, actions;
    std::vector<long> motif;
    WindowId transientFor = 0;

    bool Has(const std::vector<std::string>& names, const std::string& name) const {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // Minimise and maximise are among the actions the window manager offers.
    bool OffersMinimiseOrMaximise() const {
        return Has(actions, "_NET_WM_ACTION_MINIMIZE") || Has(actions, "_NET_WM_ACTION_MAXIMIZE");
    }
};

Dressing DressingOf(XClient& x, WindowId window) {
    return {x.WindowTypes(window), x.WindowStates(window), x.AllowedActions(window),
            x.MotifHints(window), x.TransientFor(window)};
}

std::string Join(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " ") + name;
    return "[" + text + "]";
}

std::ostream& operator<<(std::ostream& out, const Dressing& d) {
    out << "type " << Join(d.types) << ", state " << Join(d.states) << ", allowed actions "
        << Join(d.actions) << ", _MOTIF_WM_HINTS [" << std::hex;
    for (std::size_t i = 0; i < d.motif.size(); ++i)
        out << (i ? " " : "") << "0x" << d.motif[i];
    return out << std::dec << "], transient for 0x" << std::hex << d.transientFor << std::dec;
}

// The box's own hints: a dialog, move and close only, decorated with a title, a border and a
// window menu (no minimise, maximise or resize handle).
const std::vector<long> kDialogMotifHints = {0x3, 0x24, 0x1a, 0, 0};

// Window managers that take minimise and maximise away from a window whose hints say so. openbox
// offers minimise on every dialog whatever its hints say (it lets them take away no button), but
// minimises a dialog only together with its owner: checked below. The others are told about.
bool HonoursDialogHints(const std::string& wm) {
    static const std::set<std::string> honouring = {"xfwm4", "metacity", "fluxbox"};
    return honouring.contains(wm);
}

TEST_F(Relaytap, MessageBoxIsADialogWithoutMinimiseMaximiseOrTaskBarEntry) {
    Start();
    const BoxCase& c = kBoxCases[1];         // from the tool button, dismissed with Enter
    OpenBox open = OpenMessageBox(*this, c); // centred (its frame told) and active
    const std::string& wm = server_->WindowManager();
    bool honours = HonoursDialogHints(wm);
    // What the program says comes first, what the window manager offers follows from it; the
    // hints must still be the box's after the program has placed it by its frame.
    auto dressed = [&] {
        Dressing d = DressingOf(*x_, open.box);
        return d.Has(d.types, "_NET_WM_WINDOW_TYPE_DIALOG") && d.motif == kDialogMotifHints &&
               (!honours || (!d.actions.empty() && !d.OffersMinimiseOrMaximise()));
    };
    WaitUntil(dressed, 5s);
    Dressing d = DressingOf(*x_, open.box);
    std::cout << "under " << wm << " the box ends with " << d << std::endl;
    RecordProperty("dressing", (std::ostringstream() << d).str());
    EXPECT_TRUE(d.Has(d.types, "_NET_WM_WINDOW_TYPE_DIALOG")) << d;
    EXPECT_EQ(d.motif, kDialogMotifHints) << d;
    EXPECT_EQ(d.transientFor, open.opener) << d;
    if (honours || wm == "openbox") {
        EXPECT_FALSE(d.actions.empty()) << wm << " offers nothing: " << d;
        EXPECT_FALSE(d.Has(d.actions, "_NET_WM_ACTION_MAXIMIZE")) << d;
        EXPECT_FALSE(d.Has(d.actions, "_NET_WM_ACTION_RESIZE")) << d;
        // No task-bar or pager entry of its own: the window manager keeps the states asked for.
        EXPECT_TRUE(d.Has(d.states, "_NET_WM_STATE_SKIP_TASKBAR")) << d;
        EXPECT_TRUE(d.Has(d.states, "_NET_WM_STATE_SKIP_PAGER")) << d;
    }
    if (honours) {
        EXPECT_FALSE(d.OffersMinimiseOrMaximise()) << d;
    }
    DismissMessageBox(*this, c, open);
}

// Minimise and activation requests as a task bar or pager sends them for the user.
class MessageBoxUnderOpenbox : public Relaytap {
protected:
    void SetUp() override {
        // Known before any server starts: the matrix runs this under every window manager.
        if (TestWindowManager() != "openbox")
            GTEST_SKIP() << "what openbox does with a modal dialog and its owner";
        Relaytap::SetUp();
        view_ = std::make_unique<DesktopView>(server_->DisplayName());
    }

    // Whether `upper` is stacked above `lower` (both managed).
    bool Above(WindowId upper, WindowId lower) {
        std::vector<WindowId> order = x_->StackingOrder();
        auto u = std::find(order.begin(), order.end(), upper);
        auto l = std::find(order.begin(), order.end(), lower);
        return u != order.end() && l != order.end() && u > l;
    }

    bool Hidden(WindowId window) {
        std::vector<std::string> states = x_->WindowStates(window);
        return !x_->Viewable(window) &&
               std::find(states.begin(), states.end(), "_NET_WM_STATE_HIDDEN") != states.end();
    }

    // What a failure shows: who is active, the stacking from the bottom, and who is viewable.
    std::string Seen(const OpenBox& open) {
        std::ostringstream out;
        auto name = [&](WindowId w) {
            return w == form1_       ? std::string("Form1")
                   : w == open.form2 ? std::string("Form2")
                   : w == open.box   ? std::string("box")
                                     : std::to_string(w);
        };
        out << "active " << name(x_->ActiveWindow()) << ", stacking (bottom to top)";
        for (WindowId w : x_->StackingOrder())
            out << " " << name(w);
        out << "; viewable: Form1 " << x_->Viewable(form1_) << ", Form2 "
            << x_->Viewable(open.form2) << ", box " << x_->Viewable(open.box) << "; box state "
            << Join(x_->WindowStates(open.box));
        return out.str();
    }

    // Waits until the program has handled every event sent to it so far and the window manager
    // every request the program made meanwhile: the program answers a ping, then a move asked
    // of Form2 is made by the window manager.
    void Settle(const OpenBox& open) {
        ASSERT_TRUE(view_->Ping(open.form2)) << "the program did not answer a ping";
        Rect client = x_->ClientGeometry(open.form2);
        Rect moved{client.x + 1, client.y, client.width, client.height};
        x_->RequestGeometry(open.form2, moved);
        ASSERT_TRUE(WaitUntil([&] { return x_->ClientGeometry(open.form2) == moved; }))
            << "the window manager did not move Form2: "
            << ToString(x_->ClientGeometry(open.form2));
    }

    // Form1 is minimised: Form1 and the box go and stay gone, Form2 stays. Form1 asked for again
    // (its task-bar entry): it comes back with the box in front of it, active.
    void MinimiseAndRestore() {
        const BoxCase& c = kBoxCases[1]; // opened from Form1's tool button: Form1 owns it
        OpenBox open = OpenMessageBox(*this, c);
        ASSERT_EQ(x_->TransientFor(open.box), form1_);

        x_->RequestMinimise(form1_);
        // openbox hands the focus on to Form2, which the box's return must not follow.
        EXPECT_TRUE(WaitUntil([&] {
            return Hidden(form1_) && Hidden(open.box) && x_->ActiveWindow() == open.form2;
        })) << "minimised: "
            << Seen(open);
        Settle(open);
        EXPECT_TRUE(Hidden(form1_) && Hidden(open.box)) << "minimised, then: " << Seen(open);
        EXPECT_TRUE(x_->Viewable(open.form2)) << Seen(open);
        EXPECT_TRUE(program_->Running());

        view_->RequestActivation(form1_);
        auto boxInFront = [&] {
            return x_->Viewable(form1_) && x_->Viewable(open.box) &&
                   x_->ActiveWindow() == open.box && Above(open.box, form1_);
        };
        EXPECT_TRUE(WaitUntil(boxInFront)) << "Form1 activated: " << Seen(open);
        DismissMessageBox(*this, c, open);
    }

    std::unique_ptr<DesktopView> view_;
};

TEST_F(MessageBoxUnderOpenbox, MinimisingForm1TakesTheBoxAlongAndRestoringItBringsTheBoxBack) {
    Start();
    MinimiseAndRestore();
}

TEST_F(MessageBoxUnderOpenbox, ActivatingABlockedFormBringsTheBoxToTheFront) {
    Start();
    const BoxCase& c = kBoxCases[1];
    OpenBox open = OpenMessageBox(*this, c);
    // Form2 is not the box's owner: openbox raises it over the box and activates it, and the
    // program hands the activation on to the box. The window manager has acted once the active
    // window changed; the box must end active and in front.
    int changes = view_->ActiveWindowChanges();
    view_->RequestActivation(open.form2);
    auto boxInFront = [&] {
        return view_->ActiveWindowChanges() > changes && x_->ActiveWindow() == open.box &&
               Above(open.box, open.form2) && Above(open.box, form1_);
    };
    EXPECT_TRUE(WaitUntil(boxInFront)) << "Form2 activated: " << Seen(open);
    DismissMessageBox(*this, c, open);
}

TEST_F(Relaytap, RelayShowsTheSameBoxAsTheToolButton) {
    Start();
    WindowId form2 = ShowForm2(*this);
    ClickOn(*this, form1_, Form1Layout(), "ToolButton1");
    WindowId box = Await("relaytap");
    Rect direct =
        Tiling() ? Rect{} : FrameOnceCentred(box, {0, 0, x_->ScreenWidth(), x_->ScreenHeight()});
    std::vector<std::uint32_t> directLook = SettledLook(box);
    int boxWidth = x_->ClientGeometry(box).width;
    x_->Key("Return");
    AwaitGone(*this, "relaytap");
    // The box's owner has the focus back, and the window manager is done with the box: a click
    // it handles before that may be taken as older than the focus it then gives Form1.
    ExpectActive(*this, form1_);

    // Form1 came to the front: bring Form2 back over it, once the screen shows Form2 there (a
    // compositing manager may still show the box going, and take the click for it: mutter).
    Rect client = x_->ClientGeometry(form2);
    Point free = SpotBeside(Form2Layout(), Form1Layout());
    ASSERT_TRUE(x_->WaitUntilShownAsDrawn(form2, {free.x - 4, free.y - 4, 9, 9}))
        << "the screen never showed Form2 beside Form1";
    x_->Click(client.x + free.x, client.y + free.y);
    ASSERT_TRUE(AwaitActive(form2));
    ClickOn(*this, form2, Form2Layout(), "relaytap");
    box = Await("relaytap");
    if (!Tiling()) {
        EXPECT_EQ(FrameOnce(box, direct), direct);
    }
    std::vector<std::uint32_t> relayLook = SettledLook(box);
    EXPECT_TRUE(relayLook == directLook)
        << "the boxes look different: " << Differences(directLook, relayLook, boxWidth);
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

// The box's client area as the program lays it out for its text, with no window manager to
// frame it: the size it must keep inside any frame. Measured once, on a bare server of its own.
Rect BoxClientUnframed() {
    static const Rect size = [] {
        XServer server;
        XClient x(server.DisplayName());
        Program program(ProgramPath(), server.DisplayName());
        std::optional<WindowId> form1 = x.WaitForWindow("Form1");
        if (!form1) throw std::runtime_error("no Form1 on the bare server");
        Point button = Form1Layout().CentreOf("showform2");
        if (!x.WaitUntilPainted(*form1, {button.x - 30, button.y - 8, 60, 16}))
            throw std::runtime_error("Form1 was never painted on the bare server");
        Rect client = x.ClientGeometry(*form1);
        Point tool = Form1Layout().CentreOf("ToolButton1");
        x.Click(client.x + tool.x, client.y + tool.y);
        std::optional<WindowId> box = x.WaitForWindow("relaytap");
        if (!box) throw std::runtime_error("no box on the bare server");
        Rect measured = x.ClientGeometry(*box);
        return Rect{0, 0, measured.width, measured.height};
    }();
    return size;
}

// A window manager that answers frame requests with no frame and frames the window after
// (Enlightenment, the lateframe stand-in) must neither make Form2 creep down at each showing
// nor take the box's frame out of its client area.
TEST_F(Relaytap, Form2ComesBackToItsPlaceEachTimeAndTheBoxKeepsItsSize) {
    if (Tiling()) GTEST_SKIP() << "a tiling window manager places and sizes windows itself";
    Rect unframed = BoxClientUnframed();
    Start();
    WindowId form2 = ShowForm2(*this);
    ExpectAtStoredPlace(*this, form2, Form2Layout());
    for (int round = 1; round <= 5; ++round) {
        x_->RequestClose(form2);
        AwaitGone(*this, "Form2");
        // The window manager has handed the focus on: a click it sees before may be lost.
        ASSERT_TRUE(AwaitActive(form1_)) << NotActive(*x_, form1_);
        form2 = ShowForm2(*this);
        Rect expected = PlaceFor(Form2Layout().Frame());
        EXPECT_EQ(FrameOnce(form2, expected), expected) << "shown again, time " << round;
    }
    ClickOn(*this, form1_, Form1Layout(), "ToolButton1");
    WindowId box = Await("relaytap");
    ExpectCentredOnScreen(box);
    Rect client = x_->ClientGeometry(box);
    EXPECT_EQ((Rect{0, 0, client.width, client.height}), unframed)
        << "the box's client area, framed " << ToString(x_->OuterFrame(box));
    x_->Key("Return");
    AwaitGone(*this, "relaytap");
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
    CopyProgram(ProgramPath(), copy);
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
