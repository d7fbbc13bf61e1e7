// The user's scenario with the program, written once and run against each build of it: the
// Linux program on X (tests/e2e) and the Windows program under Wine (tests/wine). Each suite
// drives its program through a Driver; where the platforms really differ (where a window is
// measured, how a box is centred, what a window manager lets a program do) the driver says so,
// and the steps here read it.
#pragma once

#include "FormLayout.h"
#include "XHarness.h"

#include <chrono>
#include <ostream>
#include <string>

namespace scenario {

using formlayout::Form1Layout;
using formlayout::Form2Layout;
using formlayout::FormLayout;
using formlayout::Point;
using xharness::Rect;
using xharness::WindowId;
using xharness::XClient;

class Driver {
public:
    virtual ~Driver() = default;

    virtual XClient& X() = 0;
    virtual WindowId Form1() const = 0;
    // The one viewable window of that title; throws when none comes.
    WindowId Await(const std::string& title);
    // Whether the window becomes active (as the platform's tests understand it) in time.
    virtual bool AwaitActive(WindowId window) = 0;
    virtual bool Running() = 0;
    // The program's exit status once it ends, or -1 when it does not end in time.
    virtual int WaitForExit() = 0;

    // Where the window is, in the same terms as PlaceFor gives a definition's frame in.
    virtual Rect Place(WindowId window) = 0;
    virtual Rect PlaceFor(const Rect& storedFrame) = 0;
    // Checks that the box is centred on the screen (as the platform can see it).
    virtual void ExpectCentredOnScreen(WindowId box) = 0;

    // A tiling window manager lays windows out itself.
    virtual bool Tiling() const { return false; }
    // The focus goes to whatever window the pointer is over.
    virtual bool FocusFollowsPointer() const { return false; }
    // The window manager hears when the program activates a window that is already mapped.
    virtual bool SeesActivationOfMappedWindows() const { return true; }
    // How long any one condition may take to come true.
    virtual std::chrono::milliseconds Patience() const { return std::chrono::seconds(10); }
};

// For failure messages: a window's title and id; what is active instead of `window`.
std::string TitleOf(XClient& x, WindowId window);
std::string NotActive(XClient& x, WindowId window);

// Steps.
void ClickOn(Driver& d, WindowId window, const FormLayout& layout, const std::string& component);
void ExpectActive(Driver& d, WindowId window);
void AwaitGone(Driver& d, const std::string& title);
// The window at the frame its definition stores (a tiling window manager's place is its own).
void ExpectAtStoredPlace(Driver& d, WindowId window, const FormLayout& layout);
// A spot in `form`'s client area that `other`, at its stored place, does not cover, clear of
// `form`'s components.
Point SpotBeside(const FormLayout& form, const FormLayout& other);
// Shows Form2 through the button on Form1 and waits until it is active.
WindowId ShowForm2(Driver& d);

// Cases; the suites add what only their platform can see.
void StartsWithOnlyForm1AtItsPlace(Driver& d);
void ShowForm2OpensOneSecondWindowAtItsPlace(Driver& d);
void SecondToolButtonAndEscapeDoNothing(Driver& d);
// `inside` is the part of a tool button's middle within its edge, as the platform draws it.
void ToolButtonsShowNoCaptionOrPicture(Driver& d, int insideWidth, int insideHeight);
void KeyboardAloneReachesTheBox(Driver& d);
// Skipped by the caller where the window manager places windows itself.
void ClosingForm2HidesItAndShowForm2BringsItBackWhereItWas(Driver& d);
// Closing Form1 ends the program with status 0, and every form's window goes with it.
void EndsWhenForm1Closes(Driver& d);
// With the program started under a capitalised file name: the box's caption says it.
void CapitalisedProgramNameGivesACapitalisedCaption(Driver& d);

// The message box: how a user can dismiss it, and which window opens it.
enum class Dismiss { Ok, Enter, Escape, CloseBox };
enum class Source { ToolButton, Relay };

struct BoxCase {
    const char* name;
    Source source;
    Dismiss dismiss;
};
void PrintTo(const BoxCase& c, std::ostream* out);
extern const BoxCase kBoxCases[8];

struct OpenBox {
    WindowId form2, opener, box;
};
// Shows Form2, opens the box from c.source, and checks it is centred and active.
OpenBox OpenMessageBox(Driver& d, const BoxCase& c);
// Dismisses it as c says; the window that opened it is active again, and the program goes on.
void DismissMessageBox(Driver& d, const BoxCase& c, const OpenBox& open);

} // namespace scenario
