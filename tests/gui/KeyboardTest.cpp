// Keyboard-only use: the first tab stop focused on opening, Tab and Shift+Tab in tab order,
// Space on the focused button, Enter and Escape (plain only), the window manager's Alt+F4.
#include "GuiTest.h"
#include "TestForms.h"

#include "toolkit/Dialogs.h"

namespace guitest {
namespace {

class KeyboardTest : public GuiTest {};

TEST_F(KeyboardTest, FormOpensWithItsFirstTabStopFocused) {
    // Button2 comes first in the definition; Button1 is first in the tab order.
    TSecondForm* form = TForm::Create<TSecondForm>(Application);
    ShowAndWait(*form);
    EXPECT_TRUE(WaitFor([&] { return form->Button1->Focused(); }));
}

TEST_F(KeyboardTest, TabAndShiftTabFollowTheTabOrderAndSpacePresses) {
    TSecondForm* form = TForm::Create<TSecondForm>(Application);
    ShowAndWait(*form);
    ASSERT_TRUE(WaitFor([&] { return form->Button1->Focused(); }));

    struct Step {
        const char* key;
        unsigned modifiers;
        TButton* TSecondForm::*focused;
    } steps[] = {
        {"Tab", xharness::kNone, &TSecondForm::Button2},
        {"Tab", xharness::kNone, &TSecondForm::Button1},  // wraps around
        {"Tab", xharness::kShift, &TSecondForm::Button2}, // and back
        {"Tab", xharness::kShift, &TSecondForm::Button1},
    };
    for (const Step& step : steps) {
        X().Key(step.key, step.modifiers);
        EXPECT_TRUE(WaitFor([&] { return (form->*step.focused)->Focused(); }))
            << (step.modifiers ? "Shift+" : "") << step.key << " should focus "
            << (form->*step.focused)->Name();
    }
    X().Key("space");
    EXPECT_TRUE(WaitFor([&] { return form->button1Clicks == 1; }));
    X().Key("Tab");
    X().Key("space");
    EXPECT_TRUE(WaitFor([&] { return form->button2Clicks == 1; }));
    EXPECT_EQ(form->button1Clicks, 1);
}

TEST_F(KeyboardTest, ToolBarAndItsButtonsAreNoTabStops) {
    TMainForm* form = TForm::Create<TMainForm>(Application);
    ShowAndWait(*form);
    ASSERT_TRUE(WaitFor([&] { return form->Button1->Focused(); }));
    X().Key("Tab");
    X().Key("space");
    ASSERT_TRUE(WaitFor([&] { return form->button1Clicks == 1; }));
    EXPECT_TRUE(form->Button1->Focused());
    EXPECT_EQ(form->toolButton1Clicks, 0);
}

// Enter and Escape with Ctrl or Alt held are other commands than the dialog keys: they click
// neither the focused or default button nor the cancel button. The plain keys that follow do,
// and are handled after them.
TEST_F(KeyboardTest, EnterAndEscapeWithCtrlOrAltHeldClickNothing) {
    TSecondForm* form = TForm::Create<TSecondForm>(Application);
    form->Button2->SetCancel(true);
    ShowAndWait(*form);
    ASSERT_TRUE(WaitFor([&] { return form->Button1->Focused(); }));
    X().Key("Return", xharness::kControl);
    X().Key("Return", xharness::kAlt);
    X().Key("Escape", xharness::kControl);
    X().Key("Escape");
    X().Key("Return");
    ASSERT_TRUE(WaitFor([&] { return form->button1Clicks > 0; })) << "plain Enter clicked nothing";
    EXPECT_EQ(form->button1Clicks, 1) << "Enter with a modifier clicked the focused button";
    EXPECT_EQ(form->button2Clicks, 1) << "Escape with a modifier clicked the cancel button";
}

// The program's own path, by keyboard alone: the main form's button shows the second form,
// whose button clicks the main form's tool button, whose handler shows the box; Enter ends
// it; Alt+F4 hides the second form and then ends the program.
TEST_F(KeyboardTest, TheWholeProgramByKeyboardAlone) {
    TMainForm* main = nullptr;
    Application->CreateForm(main);
    TSecondForm* second = nullptr;
    Application->CreateForm(second);
    main->onButton1 = [&] { second->Show(); };
    second->onButton1 = [&] { main->ToolButton1->Click(); };
    main->onToolButton1 = [] { ShowMessage("form1"); };

    Driver user([](xharness::XClient& x) {
        auto active = [&](const char* title) {
            if (!x.WaitForActiveWindow(title))
                throw std::runtime_error(std::string(title) + " is not active");
        };
        active("Main");
        x.Key("space");
        active("Second");
        x.Key("space");
        active("Relaytap");
        x.Key("Return");
        active("Second");
        x.Key("F4", xharness::kAlt);
        active("Main");
        if (x.FindWindow("Second")) throw std::runtime_error("Second is still shown");
        x.Key("F4", xharness::kAlt);
    });
    Application->Run();
    user.Join();
    EXPECT_EQ(main->button1Clicks, 1);
    EXPECT_EQ(second->button1Clicks, 1);
    EXPECT_EQ(main->toolButton1Clicks, 1);
    EXPECT_TRUE(Application->Terminated());
}

} // namespace
} // namespace guitest
