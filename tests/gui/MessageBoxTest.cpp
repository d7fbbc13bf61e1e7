// ShowMessage: a modal box of our own components, centred, captioned with the title, dismissed
// by OK, Enter, Escape or its close box, giving the activation back afterwards.
#include "GuiTest.h"
#include "TestForms.h"

#include "toolkit/Dialogs.h"
#include "toolkit/Label.h"

#include <algorithm>

namespace guitest {
namespace {

class MessageBoxTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        Application->CreateForm(main);
        mainWindow = ShowAndWait(*main);
    }

    TMainForm* main = nullptr;
    WindowId mainWindow = 0;
};

TEST_F(MessageBoxTest, IsCentredCaptionedWithTheTitleWithoutIconAndTransientForTheActiveForm) {
    Rect outer;
    WindowId transientFor = 1;
    bool icon = true;
    std::vector<std::uint32_t> face;
    Driver user([&](xharness::XClient& x) {
        auto box = x.WaitForActiveWindow("Relaytap");
        if (!box) throw std::runtime_error("no active box");
        outer = x.OuterFrame(*box);
        transientFor = x.TransientFor(*box);
        icon = x.HasIcon(*box);
        x.Key("Return");
    });
    ShowMessage("form1");
    user.Join();

    EXPECT_EQ(outer.x, (X().ScreenWidth() - outer.width) / 2) << outer;
    EXPECT_EQ(outer.y, (X().ScreenHeight() - outer.height) / 2) << outer;
    EXPECT_GT(outer.width, 100);
    EXPECT_EQ(transientFor, mainWindow);
    EXPECT_FALSE(icon);
}

// A click activates its form before the control takes it, whatever focus change the window
// manager made earlier and the program hears of only between the press and the release: the box
// the click opens belongs to the form clicked, and the activation goes back there.
TEST_F(MessageBoxTest, BelongsToTheFormClickedWhenAnotherFormsFocusArrivesDuringTheClick) {
    TSecondForm* second = TForm::Create<TSecondForm>(Application);
    WindowId secondWindow = ShowAndWait(*second);
    main->onToolButton1 = [] { ShowMessage("form1"); };

    const TControl& tool = *main->ToolButton1;
    Point p = CentreOf(tool, mainWindow);
    Rect button{p.x - tool.Width() / 2, p.y - tool.Height() / 2, tool.Width(), tool.Height()};
    auto up = X().Capture(button);
    X().MoveTo(p.x, p.y);
    X().ButtonDown();
    ASSERT_TRUE(WaitFor([&] { return X().Capture(button) != up; })) << "pressed look";
    X().SendFocusIn(secondWindow);
    WindowId transientFor = 0;
    Driver user([&](xharness::XClient& x) {
        auto box = x.WaitForActiveWindow("Relaytap");
        if (!box) throw std::runtime_error("no active box");
        transientFor = x.TransientFor(*box);
        x.Key("Return");
    });
    X().ButtonUp();
    user.Join();
    EXPECT_EQ(main->toolButton1Clicks, 1);
    EXPECT_EQ(transientFor, mainWindow)
        << "the second form's window is 0x" << std::hex << secondWindow;
    EXPECT_TRUE(WaitFor([&] { return Application->ActiveForm() == main; }));
}

TEST_F(MessageBoxTest, HoldsTheTextAndOneOkButtonThatIsDefaultAndCancel) {
    std::unique_ptr<TForm> box = CreateMessageDialog("form1");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->Caption(), "Relaytap");
    std::vector<std::string> labels, buttons;
    for (TControl* c : box->Controls()) {
        if (auto* label = dynamic_cast<TLabel*>(c)) labels.push_back(label->Caption());
        if (auto* button = dynamic_cast<TButton*>(c)) {
            buttons.push_back(button->Caption());
            EXPECT_TRUE(button->Default());
            EXPECT_TRUE(button->Cancel());
            EXPECT_EQ(button->ModalResult(), mrOk);
        }
    }
    EXPECT_EQ(labels, std::vector<std::string>{"form1"});
    EXPECT_EQ(buttons, std::vector<std::string>{"OK"});

    // The text is drawn, all of it: there is ink in the label's area, up to its right end
    // (the label is sized to the text, so a clipped or shifted text leaves that end bare).
    bool inked = false;
    int lastInkColumn = -1;
    Driver user([&](xharness::XClient& x) {
        auto window = x.WaitForActiveWindow("Relaytap");
        if (!window) throw std::runtime_error("no active box");
        Rect client = x.ClientGeometry(*window);
        TControl* label = box->Controls().front();
        Rect area{client.x + label->Left(), client.y + label->Top(), label->Width(),
                  label->Height()};
        xharness::WaitUntil([&] {
            auto pixels = x.Capture(area);
            return inked = std::any_of(pixels.begin(), pixels.end(),
                                       [](std::uint32_t p) { return p < 0x404040; });
        });
        auto pixels = x.Capture(area);
        for (int i = 0; i < static_cast<int>(pixels.size()); ++i)
            if (pixels[static_cast<std::size_t>(i)] < 0x808080)
                lastInkColumn = std::max(lastInkColumn, i % area.width);
        x.Key("Return");
    });
    EXPECT_EQ(box->ShowModal(), mrOk);
    user.Join();
    EXPECT_TRUE(inked);
    EXPECT_GE(lastInkColumn, box->Controls().front()->Width() - 3)
        << "the end of the text is missing";
}

// A form shown modally is dressed as a dialog, and stays so when the program resizes it while it
// is up (as the box is once its frame is told): FLTK writes its own _MOTIF_WM_HINTS, which allow
// minimising, over the window's on every such resize.
TEST_F(MessageBoxTest, AModalFormResizedByTheProgramKeepsItsDialogHints) {
    const std::vector<long> dialogHints = {0x3, 0x24, 0x1a, 0, 0};
    TSecondForm* second = nullptr;
    Application->CreateForm(second);
    second->SetBorderStyle(TFormBorderStyle::bsDialog);
    second->onButton1 = [&] {
        second->SetBounds(second->Left(), second->Top(), second->Width() + 40,
                          second->Height() + 20);
    };
    std::vector<long> shown, resized;
    std::vector<std::string> types, states;
    Rect before, after;
    Driver user([&](xharness::XClient& x) {
        auto window = x.WaitForActiveWindow("Second");
        if (!window) throw std::runtime_error("the modal form is not active");
        shown = x.MotifHints(*window);
        types = x.WindowTypes(*window);
        states = x.WindowStates(*window);
        before = x.ClientGeometry(*window);
        x.Click(before.x + 113 + 37, before.y + 76 + 12); // Button1: grows the form
        if (!xharness::WaitUntil(
                [&] { return x.ClientGeometry(*window).width == before.width + 40; }))
            throw std::runtime_error("the form was not resized: " +
                                     xharness::ToString(x.ClientGeometry(*window)));
        xharness::WaitUntil([&] { return x.MotifHints(*window) == dialogHints; }, 5s);
        resized = x.MotifHints(*window);
        after = x.ClientGeometry(*window);
        x.RequestClose(*window);
    });
    EXPECT_EQ(second->ShowModal(), mrCancel);
    user.Join();
    auto has = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(has(types, "_NET_WM_WINDOW_TYPE_DIALOG"));
    EXPECT_TRUE(has(states, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_EQ(shown, dialogHints);
    EXPECT_EQ(resized, dialogHints) << "after the resize to " << after;
}

// Every way of dismissing the box ends ShowMessage, frees the box and makes the form that was
// active before active again.
class Dismissal : public MessageBoxTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Dismissal, EndsTheCallAndGivesTheActivationBack) {
    std::string how = GetParam();
    Driver user([&](xharness::XClient& x) {
        auto box = x.WaitForActiveWindow("Relaytap");
        if (!box) throw std::runtime_error("no active box");
        if (how == "OK") {
            Rect client = x.ClientGeometry(*box);
            // The button is centred at the bottom of the box.
            x.Click(client.x + client.width / 2, client.y + client.height - 10 * 96 / 96 - 12);
        } else if (how == "close box") {
            x.RequestClose(*box);
        } else {
            x.Key(how);
        }
    });
    ShowMessage("form1");
    user.Join();
    EXPECT_TRUE(WaitForNoWindow("Relaytap"));
    EXPECT_TRUE(X().FindWindows("Relaytap", true).empty()) << "the box is destroyed";
    EXPECT_TRUE(WaitForActive(mainWindow));
    EXPECT_TRUE(WaitFor([&] { return Application->ActiveForm() == main; }));
}

INSTANTIATE_TEST_SUITE_P(Ways, Dismissal, ::testing::Values("OK", "Return", "Escape", "close box"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, ' ');
                             return name;
                         });

TEST_F(MessageBoxTest, OtherFormsTakeNoInputAndIgnoreCloseRequestsWhileItIsUp) {
    TSecondForm* second = nullptr;
    Application->CreateForm(second);
    WindowId secondWindow = ShowAndWait(*second);
    int secondClicks = 0;
    second->onButton1 = [&] { ++secondClicks; };
    Application->SetActiveForm(second);
    Driver user([&](xharness::XClient& x) {
        auto box = x.WaitForActiveWindow("Relaytap");
        if (!box) throw std::runtime_error("no active box");
        // A click on each form's button and a close request to each form.
        Rect m = x.ClientGeometry(mainWindow);
        x.Click(m.x + 81 + 37, m.y + 54 + 12);
        Rect s = x.ClientGeometry(secondWindow);
        x.Click(s.x + 113 + 37, s.y + 76 + 12);
        x.RequestClose(mainWindow);
        x.RequestClose(secondWindow);
        // The box is still there, and the activation comes back to it.
        if (!xharness::WaitUntil([&] { return x.ActiveWindow() == *box; }))
            throw std::runtime_error("the box is not active after clicks on the other forms");
        // Dismissed with the mouse: the clicks above may leave the activation in flux for a
        // moment, and a key goes wherever the activation is.
        Rect b = x.ClientGeometry(*box);
        x.Click(b.x + b.width / 2, b.y + b.height - 10 - 12);
    });
    ShowMessage("form1");
    user.Join();

    EXPECT_EQ(main->button1Clicks, 0);
    EXPECT_EQ(secondClicks, 0);
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(main->Visible());
    EXPECT_TRUE(second->Visible());
    EXPECT_TRUE(X().FindWindow("Main").has_value());
    EXPECT_TRUE(X().FindWindow("Second").has_value());
    EXPECT_TRUE(WaitForActive(secondWindow)) << "the form active before is active again";
}

} // namespace
} // namespace guitest
