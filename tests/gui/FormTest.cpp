// Forms on the screen: geometry as the outer frame, showing again where they were, the border,
// colours, the icon, resizing, and closing the main form against any other.
#include "GuiTest.h"
#include "TestForms.h"

#include "image/IconFile.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Resources.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace guitest {
namespace {

class FormTest : public GuiTest {};

TEST_F(FormTest, OuterFrameIsTheFormsGeometry) {
    TForm* form = NewForm("Geometry", 236, 156, 696, 480);
    WindowId window = ShowAndWait(*form);
    EXPECT_EQ(X().OuterFrame(window), (Rect{236, 156, 696, 480})) << WhereItIs(*form, window);
    xharness::Extents e = X().FrameExtents(window);
    EXPECT_GT(e.top, 0) << "openbox draws a title bar";
    EXPECT_EQ(form->ClientWidth(), 696 - e.left - e.right) << WhereItIs(*form, window);
    EXPECT_EQ(form->ClientHeight(), 480 - e.top - e.bottom);
    EXPECT_TRUE(form->Visible());
}

TEST_F(FormTest, MovedByTheUserHiddenAndShownAgainReappearsWhereItWas) {
    TSecondForm* form = TForm::Create<TSecondForm>(Application);
    WindowId window = ShowAndWait(*form);
    ASSERT_EQ(X().OuterFrame(window), (Rect{294, 254, 696, 480}));
    xharness::Extents e = X().FrameExtents(window);

    X().RequestGeometry(
        window, {400 + e.left, 300 + e.top, 600 - e.left - e.right, 400 - e.top - e.bottom});
    ASSERT_TRUE(WaitFor([&] {
        return form->Left() == 400 && form->Top() == 300 && form->Width() == 600;
    })) << "the form follows the window manager: "
        << form->Left() << "," << form->Top() << " " << form->Width() << "x" << form->Height();
    EXPECT_EQ(form->Height(), 400);

    form->Hide();
    ASSERT_TRUE(WaitForNoWindow("Second"));
    EXPECT_FALSE(form->Visible());
    window = ShowAndWait(*form);
    EXPECT_EQ(X().OuterFrame(window), (Rect{400, 300, 600, 400}));
}

TEST_F(FormTest, ResizingKeepsControlsInPlaceAndStretchesTheToolBar) {
    TMainForm* form = TForm::Create<TMainForm>(Application);
    WindowId window = ShowAndWait(*form);
    EXPECT_EQ(form->ToolBar1->Width(), form->ClientWidth()) << "whatever its stored width (688)";

    Rect client = X().ClientGeometry(window);
    X().RequestGeometry(window, {client.x, client.y, client.width + 200, client.height + 100});
    ASSERT_TRUE(WaitFor([&] { return form->ClientWidth() == client.width + 200; }));
    EXPECT_EQ(form->ToolBar1->Width(), client.width + 200);
    EXPECT_EQ(form->ToolBar1->Left(), 0);
    EXPECT_EQ(form->Button1->Left(), 81);
    EXPECT_EQ(form->Button1->Top(), 54);
    EXPECT_EQ(form->Width(), 696 + 200);

    // On screen: the bar's etched top edge reaches the new right end, the face below it.
    client = X().ClientGeometry(window);
    WaitFor([&] {
        return X().Pixel(client.x + client.width - 3, client.y) !=
               X().Pixel(client.x + client.width - 3, client.y + 10);
    });
    EXPECT_NE(X().Pixel(client.x + client.width - 3, client.y),
              X().Pixel(client.x + client.width - 3, client.y + 10));
}

// A window manager redecorates a window whose size hints change (openbox takes the resize handle
// off a window of fixed size): a frame told on the way would pass, and the form be sized by it.
TEST_F(FormTest, ResizedByTheProgramStaysSizeableWithTheSameFrame) {
    TForm* form = NewForm("Resized", 100, 100, 300, 200);
    WindowId window = ShowAndWait(*form);
    std::size_t before = Journal(window).size();

    form->SetBounds(120, 110, 420, 260);
    ASSERT_TRUE(WaitFor([&] {
        return X().OuterFrame(window) == Rect{120, 110, 420, 260};
    })) << WhereItIs(*form, window);
    // Hints written with the request reached the server before it, and the watch before the move.
    std::string since = Journal(window).substr(before);
    EXPECT_EQ(since.find("WM_NORMAL_HINTS"), std::string::npos) << "hints rewritten:\n" << since;
    EXPECT_EQ(X().OuterFrame(window), (Rect{120, 110, 420, 260})) << WhereItIs(*form, window);
    Rect limits = X().MinMaxSize(window);
    EXPECT_TRUE(limits.width == 0 || limits.width > limits.x) << "still sizeable";
}

TEST_F(FormTest, HasTheDefaultBorderAndTheApplicationIcon) {
    TForm* form = NewForm("Border", 100, 100, 300, 200);
    WindowId window = ShowAndWait(*form);
    Rect limits = X().MinMaxSize(window);
    EXPECT_TRUE(limits.width == 0 || limits.width > limits.x) << "sizeable: no fixed size";
    std::optional<ResourceData> file = FindResourceData("MAINICON");
    ASSERT_TRUE(file);
    image::IconImage icon = image::DecodeIcon(*file);
    EXPECT_TRUE(X().HasIcon(window, icon.width, icon.height, icon.rgba)) << "the program's icon";
    auto states = X().WindowStates(window);
    EXPECT_EQ(std::count(states.begin(), states.end(), "_NET_WM_STATE_MAXIMIZED_VERT"), 0);
    EXPECT_EQ(std::count(states.begin(), states.end(), "_NET_WM_STATE_HIDDEN"), 0);
}

TEST_F(FormTest, ColorsFillTheClientArea) {
    struct Case {
        TColor color;
        std::uint32_t onScreen;
    } cases[] = {
        {clBtnFace, 0xC0C0C0}, // the desktop's own face colour
        {TColor(0x0000FF), 0xFF0000},
        {TColor(0x00FF00), 0x00FF00},
    };
    TForm* form = NewForm("Colours", 100, 100, 300, 200);
    WindowId window = ShowAndWait(*form);
    for (const Case& c : cases) {
        form->SetColor(c.color);
        Rect client = X().ClientGeometry(window);
        EXPECT_TRUE(WaitFor([&] {
            return X().Pixel(client.x + 150, client.y + 100) == c.onScreen;
        })) << std::hex
            << "expected " << c.onScreen << ", found " << X().Pixel(client.x + 150, client.y + 100);
    }
}

// The user acts while the program is still busy showing a form: the program hears of the window's
// map only after that, and must not undo it. The form is shown, and nothing is dispatched until
// the window manager has mapped its window and `act` has run; then the program hears of it all.
WindowId ShowWhileTheUserActs(TForm& form, const std::function<void(WindowId)>& act) {
    form.Show();
    std::optional<WindowId> window;
    if (!xharness::WaitUntil([&] { return (window = X().FindWindow(form.Caption())).has_value(); }))
        return 0;
    act(*window);
    return *window;
}

TEST_F(FormTest, AClickBeforeTheProgramHearsOfAMapKeepsTheFormClicked) {
    TMainForm* main = TForm::Create<TMainForm>(Application);
    WindowId mainWindow = ShowAndWait(*main);
    TSecondForm* second = TForm::Create<TSecondForm>(Application);
    WindowId window = ShowWhileTheUserActs(*second, [&](WindowId) {
        // The main form's free left margin, which the second form leaves bare.
        Rect client = X().ClientGeometry(mainWindow);
        X().Click(client.x + 10, client.y + 80);
        ASSERT_TRUE(xharness::WaitUntil([&] { return X().ActiveWindow() == mainWindow; }))
            << "the window manager did not activate the form clicked";
    });
    ASSERT_TRUE(window);
    ASSERT_TRUE(WaitFor([&] { return Application->ActiveForm() == main; }));
    EXPECT_FALSE(WaitFor([&] { return X().ActiveWindow() != mainWindow; }, 1s))
        << "the activation went to 0x" << std::hex << X().ActiveWindow()
        << "; the second form's window is 0x" << window;
}

TEST_F(FormTest, AMinimiseBeforeTheProgramHearsOfAMapKeepsTheFormMinimised) {
    TSecondForm* second = TForm::Create<TSecondForm>(Application);
    WindowId window = ShowWhileTheUserActs(*second, [&](WindowId shown) {
        X().RequestMinimise(shown);
        ASSERT_TRUE(xharness::WaitUntil([&] { return !X().Viewable(shown); }))
            << "the window manager did not minimise the form";
    });
    ASSERT_TRUE(window);
    EXPECT_FALSE(WaitFor([&] { return X().Viewable(window); }, 1s))
        << "the program brought the minimised form back";
}

TEST_F(FormTest, ClosingAnotherFormOnlyHidesIt) {
    TMainForm* main = nullptr;
    Application->CreateForm(main);
    TSecondForm* second = nullptr;
    Application->CreateForm(second);
    second->Show();
    WindowId window = WaitForWindow("Second");
    for (int i = 0; i < 3; ++i) {
        X().RequestClose(window);
        ASSERT_TRUE(WaitForNoWindow("Second"));
        EXPECT_FALSE(second->Visible());
        EXPECT_FALSE(Application->Terminated());
        window = ShowAndWait(*second);
    }
}

TEST_F(FormTest, ClosingTheMainFormEndsRunAndShutdownFreesEveryForm) {
    TMainForm* main = nullptr;
    Application->CreateForm(main);
    TSecondForm* second = nullptr;
    Application->CreateForm(second);
    main->onButton1 = [&] { second->Show(); };

    Driver user([](xharness::XClient& x) {
        auto window = x.WaitForActiveWindow("Main");
        if (!window) throw std::runtime_error("Main did not become active");
        // Escape is no close request.
        x.Key("Escape");
        // Button1 shows the second form, then the main form's close box ends the program.
        Rect client = x.ClientGeometry(*window);
        x.Click(client.x + 81 + 37, client.y + 54 + 12);
        if (!x.WaitForWindow("Second")) throw std::runtime_error("Second did not appear");
        x.RequestClose(*window);
    });
    Application->Run();
    user.Join();
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(main->button1Clicks, 1);
    EXPECT_TRUE(second->Visible());

    // What the program's end does: the application goes, and with it both forms.
    Application.Reset();
    EXPECT_TRUE(X().FindWindows("Main", true).empty());
    EXPECT_TRUE(X().FindWindows("Second", true).empty());
}

// Many forms made, shown, hidden and freed: the sanitizer build checks nothing is left behind.
TEST_F(FormTest, ShownHiddenAndFreedManyTimes) {
    for (int i = 0; i < 25; ++i) {
        TMainForm* form = TForm::Create<TMainForm>(Application);
        form->Show();
        WaitForWindow("Main");
        form->Hide();
        WaitForNoWindow("Main");
        form->Show();
        WaitForWindow("Main");
        delete form;
        ASSERT_TRUE(WaitForNoWindow("Main"));
    }
}

} // namespace
} // namespace guitest
