#include "Scenario.h"

#include "image/IconFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace scenario {

using xharness::WaitUntil;

std::string TitleOf(XClient& x, WindowId window) {
    if (!window) return "none";
    std::ostringstream out;
    out << "\"" << x.Title(window) << "\" (0x" << std::hex << window << ")";
    return out.str();
}

std::string NotActive(XClient& x, WindowId window) {
    return TitleOf(x, window) + " is not active; the active window is " +
           TitleOf(x, x.ActiveWindow()) + ", the keyboard's " + TitleOf(x, x.KeyboardFocus());
}

namespace {

// Whether the window carries the program's own icon, as the program decodes it from its file.
bool HasProgramIcon(XClient& x, WindowId window) {
    static const image::IconImage icon = [] {
        std::ifstream file(RELAYTAP_APP_DIR "/icon/relaytap.ico", std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
        return image::DecodeIcon(bytes);
    }();
    return x.HasIcon(window, icon.width, icon.height, icon.rgba);
}

// The window of that title once it is active: a key sent now reaches it.
WindowId AwaitActiveWindow(Driver& d, const std::string& title) {
    WindowId window = d.Await(title);
    if (!d.AwaitActive(window)) throw std::runtime_error(NotActive(d.X(), window));
    return window;
}

} // namespace

WindowId Driver::Await(const std::string& title) {
    std::optional<WindowId> w = X().WaitForWindow(title, Patience());
    if (!w) throw std::runtime_error("no window \"" + title + "\" appeared");
    return *w;
}

void ClickOn(Driver& d, WindowId window, const FormLayout& layout, const std::string& component) {
    Rect client = d.X().ClientGeometry(window);
    Point p = layout.CentreOf(component);
    d.X().Click(client.x + p.x, client.y + p.y);
}

void ExpectActive(Driver& d, WindowId window) {
    EXPECT_TRUE(d.AwaitActive(window)) << NotActive(d.X(), window);
}

void AwaitGone(Driver& d, const std::string& title) {
    EXPECT_TRUE(WaitUntil([&] { return d.X().FindWindows(title).empty(); }, d.Patience()))
        << "\"" << title << "\" is still there";
}

void ExpectAtStoredPlace(Driver& d, WindowId window, const FormLayout& layout) {
    if (d.Tiling()) return;
    // A window manager that tells the frame only after mapping sees the window corrected once.
    Rect expected = d.PlaceFor(layout.Frame());
    WaitUntil([&] { return d.Place(window) == expected; }, d.Patience());
    EXPECT_EQ(d.Place(window), expected);
}

Point SpotBeside(const FormLayout& form, const FormLayout& other) {
    Rect f = form.Frame(), o = other.Frame();
    int x = o.x > f.x ? (o.x - f.x) / 2 : (o.x + o.width - f.x + f.width) / 2;
    return {x, f.height / 2};
}

WindowId ShowForm2(Driver& d) {
    ClickOn(d, d.Form1(), Form1Layout(), "showform2");
    WindowId form2 = d.Await("Form2");
    ExpectActive(d, form2);
    return form2;
}

void StartsWithOnlyForm1AtItsPlace(Driver& d) {
    ExpectAtStoredPlace(d, d.Form1(), Form1Layout());
    EXPECT_TRUE(d.X().FindWindows("Form2").empty()); // created, but hidden
    EXPECT_TRUE(HasProgramIcon(d.X(), d.Form1()));
    ExpectActive(d, d.Form1());
}

void ShowForm2OpensOneSecondWindowAtItsPlace(Driver& d) {
    XClient& x = d.X();
    WindowId form2 = ShowForm2(d);
    ExpectAtStoredPlace(d, form2, Form2Layout());
    EXPECT_TRUE(HasProgramIcon(x, form2));
    EXPECT_TRUE(x.Viewable(d.Form1())); // modeless: both stay up

    // Again while it is up, after Form1 got the focus back: the same window, to the front.
    Rect client = x.ClientGeometry(d.Form1());
    Point free = SpotBeside(Form1Layout(), Form2Layout());
    x.Click(client.x + free.x, client.y + free.y);
    ASSERT_TRUE(d.AwaitActive(d.Form1())) << NotActive(d.X(), d.Form1());
    ClickOn(d, d.Form1(), Form1Layout(), "showform2");
    if (d.SeesActivationOfMappedWindows()) {
        ExpectActive(d, form2);
    } else {
        // Nothing to wait for: give a wrong second window time to show. (Following the click
        // with a tool-button box as a marker raced with the system's own activation of Form2.)
        x.Sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_EQ(x.FindWindows("Form2", true).size(), 1u);
    EXPECT_TRUE(x.Viewable(form2));
}

void SecondToolButtonAndEscapeDoNothing(Driver& d) {
    ASSERT_TRUE(d.AwaitActive(d.Form1())) << NotActive(d.X(), d.Form1());
    ClickOn(d, d.Form1(), Form1Layout(), "ToolButton2");
    d.X().Key("Escape"); // no cancel button on Form1: it stays
    // Had either opened a modal box or closed Form1, this would not show Form2.
    ShowForm2(d);
    EXPECT_TRUE(d.X().FindWindows("relaytap", true).empty());
    EXPECT_TRUE(d.X().Viewable(d.Form1()));
}

void ToolButtonsShowNoCaptionOrPicture(Driver& d, int insideWidth, int insideHeight) {
    XClient& x = d.X();
    // The pointer below both forms: a button under it may be drawn hot.
    Rect f1 = Form1Layout().Frame(), f2 = Form2Layout().Frame();
    x.MoveTo(f1.x, std::max(f1.y + f1.height, f2.y + f2.height) + 50);
    Rect client = x.ClientGeometry(d.Form1());
    // Inside each button's edge everything is one colour: no text, no image.
    for (const char* button : {"ToolButton1", "ToolButton2"}) {
        Point p = Form1Layout().CentreOf(button);
        auto inside = x.Capture({client.x + p.x - insideWidth / 2,
                                 client.y + p.y - insideHeight / 2, insideWidth, insideHeight});
        auto other = std::find_if(inside.begin(), inside.end(),
                                  [&](std::uint32_t px) { return px != inside[0]; });
        EXPECT_TRUE(other == inside.end())
            << button << " shows more than one colour: pixel " << (other - inside.begin());
    }
}

void KeyboardAloneReachesTheBox(Driver& d) {
    XClient& x = d.X();
    ASSERT_TRUE(d.AwaitActive(d.Form1())) << NotActive(d.X(), d.Form1());
    x.Key("space"); // showform2 has the focus: it is the first tab stop
    WindowId form2 = d.Await("Form2");
    ASSERT_TRUE(d.AwaitActive(form2)) << NotActive(d.X(), form2);
    x.Key("space"); // relaytap
    AwaitActiveWindow(d, "relaytap");
    x.Key("Return");
    AwaitGone(d, "relaytap");
    ExpectActive(d, form2);
    // Tab goes round Form2's one stop and Space presses it again.
    x.Key("Tab");
    x.Key("space");
    AwaitActiveWindow(d, "relaytap");
    x.Key("Return");
    AwaitGone(d, "relaytap");
    ExpectActive(d, form2);
    x.Key("Return"); // Form2 has no default button, but Enter presses the focused one
    AwaitActiveWindow(d, "relaytap");
    x.Key("Escape");
    AwaitGone(d, "relaytap");
}

void ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas(Driver& d) {
    XClient& x = d.X();
    WindowId form2 = ShowForm2(d);
    ExpectAtStoredPlace(d, form2, Form2Layout());
    // The user moves it, then closes it, twice over.
    Rect client = x.ClientGeometry(form2);
    x.RequestGeometry(form2, {400, 300, client.width, client.height});
    ASSERT_TRUE(WaitUntil([&] { return x.ClientGeometry(form2).x == 400; }, d.Patience()))
        << "Form2 was not moved";
    Rect moved = d.Place(form2);
    for (int round = 0; round < 2; ++round) {
        // A form shown again may be a new X window: look it up by name.
        x.RequestClose(d.Await("Form2"));
        AwaitGone(d, "Form2");
        EXPECT_TRUE(d.Running());
        EXPECT_TRUE(x.Viewable(d.Form1()));
        form2 = ShowForm2(d);
        // Where the window manager puts the frame whatever was asked, corrected once it tells it.
        WaitUntil([&] { return d.Place(form2) == moved; }, d.Patience());
        EXPECT_EQ(d.Place(form2), moved);
    }
}

void EndsWhenForm1Closes(Driver& d) {
    XClient& x = d.X();
    x.RequestClose(d.Form1());
    EXPECT_EQ(d.WaitForExit(), 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            return x.FindWindows("Form1", true).empty() && x.FindWindows("Form2", true).empty();
        },
        d.Patience()))
        << "a form's window outlived the program";
}

void CapitalisedProgramNameGivesACapitalisedCaption(Driver& d) {
    ClickOn(d, d.Form1(), Form1Layout(), "ToolButton1");
    AwaitActiveWindow(d, "Relaytap");
    d.X().Key("Return");
    AwaitGone(d, "Relaytap");
}

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << c.name;
}

const BoxCase kBoxCases[8] = {
    {"ToolButtonOk", Source::ToolButton, Dismiss::Ok},
    {"ToolButtonEnter", Source::ToolButton, Dismiss::Enter},
    {"ToolButtonEscape", Source::ToolButton, Dismiss::Escape},
    {"ToolButtonCloseBox", Source::ToolButton, Dismiss::CloseBox},
    {"RelayOk", Source::Relay, Dismiss::Ok},
    {"RelayEnter", Source::Relay, Dismiss::Enter},
    {"RelayEscape", Source::Relay, Dismiss::Escape},
    {"RelayCloseBox", Source::Relay, Dismiss::CloseBox},
};

OpenBox OpenMessageBox(Driver& d, const BoxCase& c) {
    WindowId form2 = ShowForm2(d);
    WindowId opener = d.Form1();
    if (c.source == Source::ToolButton) {
        ClickOn(d, d.Form1(), Form1Layout(), "ToolButton1");
    } else {
        opener = form2;
        ClickOn(d, form2, Form2Layout(), "relaytap");
    }
    WindowId box = d.Await("relaytap"); // captioned with the program file's name
    d.ExpectCentredOnScreen(box);
    ExpectActive(d, box);
    return {form2, opener, box};
}

void DismissMessageBox(Driver& d, const BoxCase& c, const OpenBox& open) {
    XClient& x = d.X();
    switch (c.dismiss) {
    case Dismiss::Ok: {
        // The box's OK button: centred, its middle 22 pixels above the box's bottom edge.
        Rect client = x.ClientGeometry(open.box);
        x.Click(client.x + client.width / 2, client.y + client.height - 22);
        break;
    }
    case Dismiss::Enter:
        x.Key("Return");
        break;
    case Dismiss::Escape:
        x.Key("Escape");
        break;
    case Dismiss::CloseBox:
        x.RequestClose(open.box);
        break;
    }
    AwaitGone(d, "relaytap");
    // The window that opened it is active again, and the program goes on with both; where the
    // focus follows the pointer, the window the pointer is left over decides.
    if (!(c.dismiss == Dismiss::Ok && d.FocusFollowsPointer())) ExpectActive(d, open.opener);
    EXPECT_TRUE(d.Running());
    EXPECT_TRUE(x.Viewable(d.Form1()));
    EXPECT_TRUE(x.Viewable(open.form2));
}

} // namespace scenario
