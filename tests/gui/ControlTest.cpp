// Push buttons and the tool bar as a user meets them with the mouse.
#include "GuiTest.h"
#include "TestForms.h"

#include <algorithm>
#include <set>

namespace guitest {
namespace {

// Each test starts from a freshly shown main form, drives the real pointer through the X client,
// and judges the result by the form's click counters, its focus and captured pixels. SetUp leaves
// the form, its window and the client area's screen position in the fixture; OnScreen builds on
// that position to find where to click or capture. No application loop runs here: events are
// dispatched only while WaitFor polls, so a counter or a look that depends on the mouse must be
// waited for before it is checked.
class ControlTest : public GuiTest {
protected:
    void SetUp() override {
        // Must come first: it resets Application, which then owns the form created next.
        GuiTest::SetUp();
        form = TForm::Create<TMainForm>(Application);
        window = ShowAndWait(*form);
        client = X().ClientGeometry(window);
        // Drawn: the face colour below the tool bar.
        ASSERT_TRUE(WaitFor([&] { return X().Pixel(client.x + 300, client.y + 200) == 0xC0C0C0; }));
    }

    // Adds up offsets through the parents and stops at the form, whose own Left and Top place its
    // outer frame and are already covered by `client`. Button1 at 81,54 with the client area at
    // 240,180 gives 321,234. Holds only while the form stays where SetUp found it.
    Rect OnScreen(const TControl& c) const {
        int x = client.x, y = client.y;
        for (const TControl* p = &c; p->Parent(); p = p->Parent())
            x += p->Left(), y += p->Top();
        return {x, y, c.Width(), c.Height()};
    }

    // Waits until the screen shows `area` as something other than `before`.
    bool WaitForChange(const Rect& area, const std::vector<std::uint32_t>& before) {
        return WaitFor([&] { return X().Capture(area) != before; });
    }

    TMainForm* form = nullptr;
    WindowId window = 0;
    Rect client;
};

TEST_F(ControlTest, ButtonClicksOnReleaseInsideAndLooksPressedWhileHeld) {
    Rect r = OnScreen(*form->Button1);
    auto up = X().Capture(r);
    X().MoveTo(r.x + r.width / 2, r.y + r.height / 2);
    X().ButtonDown();
    EXPECT_TRUE(WaitForChange(r, up)) << "pressed look while held";
    // The pressed look has been seen by now, so the press was handled and a click fired on it
    // would already be counted.
    EXPECT_EQ(form->button1Clicks, 0) << "nothing before the release";
    X().ButtonUp();
    EXPECT_TRUE(WaitFor([&] { return form->button1Clicks == 1; }));
    EXPECT_TRUE(form->Button1->Focused());
}

TEST_F(ControlTest, ButtonReleasedOutsideDoesNotClick) {
    Rect r = OnScreen(*form->Button1);
    // Focused before the capture, so that `up` includes the focused look; otherwise the press
    // itself could change the focus and the released button would never match.
    form->Button1->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return form->Button1->Focused(); }));
    WaitFor([] { return false; }, 200ms); // drawn focused
    auto up = X().Capture(r);
    X().MoveTo(r.x + r.width / 2, r.y + r.height / 2);
    X().ButtonDown();
    ASSERT_TRUE(WaitForChange(r, up));
    X().MoveTo(r.x + r.width + 40, r.y + r.height + 40);
    X().ButtonUp();
    EXPECT_TRUE(WaitFor([&] { return X().Capture(r) == up; })) << "the button pops up again";
    // A full click elsewhere afterwards proves the release was seen.
    Rect t = OnScreen(*form->ToolButton1);
    X().Click(t.x + 5, t.y + 5);
    EXPECT_TRUE(WaitFor([&] { return form->toolButton1Clicks == 1; }));
    EXPECT_EQ(form->button1Clicks, 0);
}

TEST_F(ControlTest, ToolBarSpansTheClientWidthWithButtonsSideBySide) {
    EXPECT_EQ((Rect{form->ToolBar1->Left(), form->ToolBar1->Top(), form->ToolBar1->Width(),
                    form->ToolBar1->Height()}),
              (Rect{0, 0, form->ClientWidth(), 29}));
    EXPECT_EQ((Rect{form->ToolButton1->Left(), form->ToolButton1->Top(), form->ToolButton1->Width(),
                    form->ToolButton1->Height()}),
              (Rect{0, 2, 23, 22}));
    EXPECT_EQ((Rect{form->ToolButton2->Left(), form->ToolButton2->Top(), form->ToolButton2->Width(),
                    form->ToolButton2->Height()}),
              (Rect{23, 2, 23, 22}));

    // On screen: each button is raised (its top-left edge is lighter than the face) and shows no
    // caption (its inside is face colour only).
    std::uint32_t face = 0xC0C0C0;
    for (TToolButton* b : {form->ToolButton1, form->ToolButton2}) {
        Rect r = OnScreen(*b);
        EXPECT_NE(X().Pixel(r.x, r.y + r.height / 2), face);
        // Three pixels off each side skip the edges, leaving 17x16 of the 23x22 button.
        auto inside = X().Capture({r.x + 3, r.y + 3, r.width - 6, r.height - 6});
        EXPECT_TRUE(std::all_of(inside.begin(), inside.end(), [&](auto p) { return p == face; }))
            << b->Name() << " shows something";
    }
}

TEST_F(ControlTest, ToolBarWrapsItsButtonsWhenTooNarrow) {
    // Two buttons of 23 need 46 pixels, so at 30 the second starts a new row at 2 + 22 = 24.
    form->SetClientSize(30, 200);
    ASSERT_TRUE(WaitFor([&] { return X().ClientGeometry(window).width == 30; }));
    EXPECT_EQ(form->ToolButton2->Left(), 0);
    EXPECT_EQ(form->ToolButton2->Top(), 2 + 22);
}

TEST_F(ControlTest, UsersClickOnAToolButtonRunsItsClickAndTakesNoFocus) {
    form->Button1->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return form->Button1->Focused(); }));
    Rect r = OnScreen(*form->ToolButton1);
    X().Click(r.x + r.width / 2, r.y + r.height / 2);
    EXPECT_TRUE(WaitFor([&] { return form->toolButton1Clicks == 1; }));
    EXPECT_TRUE(form->Button1->Focused());
    // The second button has no handler: a click on it does nothing at all.
    r = OnScreen(*form->ToolButton2);
    X().Click(r.x + r.width / 2, r.y + r.height / 2);
    // An absent click cannot be waited for, so events are pumped for 200 ms to let a wrong one be
    // counted.
    WaitFor([] { return false; }, 200ms);
    EXPECT_EQ(form->toolButton1Clicks, 1);
}

TEST_F(ControlTest, ProgrammaticClickOnAToolButtonChangesNothingOfItsLook) {
    Rect bar = OnScreen(*form->ToolBar1);
    WaitFor([] { return false; }, 200ms); // drawn and settled
    auto before = X().Capture(bar);
    bool focusBefore = form->Button1->Focused();
    form->ToolButton1->Click();
    // Checked without waiting, as Click runs the handler before it returns.
    EXPECT_EQ(form->toolButton1Clicks, 1);
    WaitFor([] { return false; }, 300ms);
    EXPECT_EQ(X().Capture(bar), before);
    EXPECT_EQ(form->Button1->Focused(), focusBefore);
}

} // namespace
} // namespace guitest
