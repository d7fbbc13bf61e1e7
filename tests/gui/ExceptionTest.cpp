// An exception escaping a handler inside the loop: shown in an error box, and the program goes on.
#include "GuiTest.h"
#include "TestForms.h"

#include <stdexcept>

namespace guitest {
namespace {

class ExceptionTest : public GuiTest {};

TEST_F(ExceptionTest, IsShownInABoxAndTheLoopAndBothFormsGoOn) {
    TMainForm* main = nullptr;
    Application->CreateForm(main);
    TSecondForm* second = nullptr;
    Application->CreateForm(second);
    main->onButton1 = [&] { second->Show(); };
    // Thrown two calls deep: the second form's button relays to the main form's tool button.
    second->onButton1 = [&] { main->ToolButton1->Click(); };
    main->onToolButton1 = [] { throw std::runtime_error("the handler failed"); };

    bool boxSeen = false, bothShownAfter = false;
    // Where each form settles, as its definition says: clicked only there.
    auto frameOf = [](const TForm& f) { return Rect{f.Left(), f.Top(), f.Width(), f.Height()}; };
    Rect mainFrame = frameOf(*main), secondFrame = frameOf(*second);
    Driver user([&](xharness::XClient& x) {
        auto settle = [&](WindowId window, const Rect& frame) {
            if (!x.WaitUntilSettled(window, [&](const Rect& at) { return at == frame; }))
                throw std::runtime_error(x.Title(window) + " ended at " +
                                         ToString(x.OuterFrame(window)) + ", not " +
                                         ToString(frame));
        };
        auto mainWindow = x.WaitForWindow("Main");
        if (!mainWindow) throw std::runtime_error("no Main");
        try {
            settle(*mainWindow, mainFrame);
            Rect m = x.ClientGeometry(*mainWindow);
            x.Click(m.x + 81 + 37, m.y + 54 + 12);
            auto secondWindow = x.WaitForWindow("Second");
            if (!secondWindow) throw std::runtime_error("no Second");
            settle(*secondWindow, secondFrame);
            for (int i = 0; i < 2; ++i) {
                // Clicked once it is active (and so in front): the main form, which it overlaps,
                // may be raised for a moment as the box goes.
                if (!xharness::WaitUntil([&] { return x.ActiveWindow() == *secondWindow; }))
                    throw std::runtime_error("Second is not active");
                Rect s = x.ClientGeometry(*secondWindow);
                x.Click(s.x + 113 + 37, s.y + 76 + 12);
                if (!x.WaitForActiveWindow("Relaytap"))
                    throw std::runtime_error("no active error box");
                boxSeen = true;
                x.Key("Return");
                if (!xharness::WaitUntil([&] { return !x.FindWindow("Relaytap"); }))
                    throw std::runtime_error("the error box stayed");
            }
            bothShownAfter = x.FindWindow("Main") && x.FindWindow("Second");
        } catch (...) {
            // The loop runs until the main form closes: it must, whatever went wrong.
            if (auto box = x.FindWindow(kTitle)) x.RequestClose(*box);
            xharness::WaitUntil([&] { return !x.FindWindow(kTitle); });
            x.RequestClose(*mainWindow);
            throw;
        }
        x.RequestClose(*mainWindow);
    });
    Application->Run();
    user.Join();
    EXPECT_TRUE(boxSeen);
    EXPECT_TRUE(bothShownAfter);
    EXPECT_EQ(second->button1Clicks, 2) << "the loop went on after the first failure";
    EXPECT_EQ(main->toolButton1Clicks, 2);
}

TEST_F(ExceptionTest, GoesToTheApplicationsHandlerWithItsMessage) {
    static std::string reported;
    reported.clear();
    Application->OnException = [](const std::string& message) { reported = message; };
    TMainForm* form = TForm::Create<TMainForm>(Application);
    form->onButton1 = [] { throw std::runtime_error("the handler failed"); };
    WindowId window = ShowAndWait(*form);
    Rect c = X().ClientGeometry(window);
    X().Click(c.x + 81 + 37, c.y + 54 + 12);
    EXPECT_TRUE(WaitFor([] { return !reported.empty(); }));
    EXPECT_EQ(reported, "the handler failed");
}

} // namespace
} // namespace guitest
