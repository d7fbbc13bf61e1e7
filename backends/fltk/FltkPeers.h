// Shared by the FLTK desktop's own files; nothing outside backends/fltk/ includes this.
#pragma once

#include "toolkit/Application.h"
#include "toolkit/Control.h"
#include "toolkit/Desktop.h"
#include "toolkit/Graphics.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <optional>
#include <string>

class Fl_RGB_Image;
class Fl_Window;
class TForm;

namespace fltk {

class ControlPeer;

// Declared by the file that defines them. Plain X values (an Atom, a Window is an unsigned long):
// this header comes before the X headers, whose macros clash with the toolkit's names.

// FltkDesktop.cpp: the connection.
// The atom of that name on the display.
unsigned long AtomNamed(const char* name);

// WindowManager.cpp
bool WindowManagerRunning();
// The frame a window of that kind gets. With no window manager there is none, and nothing will
// say otherwise (final). Else what the window manager said of the kind (its answer to a request
// before any map, or a frame seen on a managed window), or a guess until it says: only the
// window's own frame, told once it is managed, is the word (Enlightenment answers a request with
// no frame, then frames the window).
struct FrameGuess {
    TFrameExtents extents;
    bool said = false;
    bool final = false;
    // Placed by gravity, where the frame should be: nothing said, or the window manager's word
    // has turned out wrong before.
    bool byGravity = true;
};
FrameGuess FrameExtentsFor(bool sizeable);
// What the window manager says of this window's frame, if it has said anything yet.
std::optional<TFrameExtents> WindowFrame(unsigned long xid);
// A frame seen on a managed window, for the windows of that kind still to come: the first one
// replaces what the window manager answered before.
void LearnFrame(bool sizeable, const TFrameExtents& extents);
// ICCCM window gravity: where the window manager puts the frame for a position we give.
void SetGravity(unsigned long xid, int gravity);
// Makes `window` the active window and raises it (through the window manager when there is one).
void ActivateWindow(Fl_Window& window);
// Whether the events waiting to be handled already say that someone has acted since: the user
// (a click or a key) or the window manager (a focus change, or the window unmapped, as when it is
// minimised). A request the program made before them must not undo that.
bool ActedOnSince(Fl_Window& window);
// Whether FLTK's modal window is minimised (with its owner, by the window manager).
bool ModalMinimised();
// Whether the window manager holds the window at a size of its own: maximised or full-screen.
bool HeldAtItsSize(Fl_Window& window);

// Identity.cpp
// WM_CLASS, the group leader and the launcher's token, before the window is mapped.
void SetIdentity(unsigned long xid);
// Tells the launcher (startup notification) that the program is up; once.
void StartupComplete();
// The application icon for every form's window, from the "MAINICON" resource; none without it.
const Fl_RGB_Image* ApplicationIcon();

// DialogWindow.cpp
// Dresses a modal form's window as a dialog for the window manager, before it is mapped: typed
// as one, no task-bar or pager entry, no minimise, maximise or resize.
void DressAsDialog(unsigned long xid);
// Puts the dialog's functions back after FLTK has written its own hints (on every size change).
void KeepDialogFunctions(unsigned long xid);

// FormPeer.cpp
// The form whose window this is, if it is one.
TForm* FormOfWindow(Fl_Window* window);
// Told by the raw event hook when a form's window is mapped or unmapped.
void WindowMapped(Fl_Window* window, bool mapped);
// Told when the window manager sets a form's _NET_FRAME_EXTENTS.
void FrameReported(Fl_Window* window);
// Tells the form that the widget just took the keyboard focus.
void FocusArrived(Fl_Widget* widget);

// ControlPeer.cpp
// Every widget a peer makes carries a link back to it.
struct PeerLink {
    ControlPeer* peer = nullptr;
};

// The peer of the widget, when it is one of ours.
ControlPeer* PeerOf(Fl_Widget* widget);

// What every peer shares: one widget, placed inside its parent's widget, mirroring the control.
class ControlPeer : public IControlPeer {
public:
    ControlPeer(TControl& control, Fl_Widget* widget);
    ~ControlPeer() override;

    TControl& Control() const { return control_; }
    Fl_Widget* Widget() const { return widget_.get(); }
    // Where children's widgets go; null for a control that holds none.
    virtual Fl_Group* Container() const { return nullptr; }

    void Changed(TControlChange what) override;
    bool Focused() const override;

    // Places the widget (and the widgets inside it) where the control says, in window
    // coordinates as FLTK wants them.
    virtual void Place();
    // Takes over font and colours from the control.
    virtual void ApplyAppearance();
    // Gives the widget the control's caption where the control shows one.
    void ApplyCaption();

protected:
    // Joins the parent control's container; widgets never join FLTK's implicit current group.
    void Attach();

private:
    TControl& control_;
    std::unique_ptr<Fl_Widget> widget_;
};

// Where the control sits inside its form's client area.
void OriginInForm(const TControl& control, int& x, int& y);

// FormPeer.cpp and ControlPeers.cpp: the peers of each kind; which kind a control gets is the
// control's to say (PeerKind).
std::unique_ptr<IControlPeer> CreateFormPeer(TForm& form);
std::unique_ptr<IControlPeer> CreateWidgetPeer(TControl& control, TPeerKind kind);

} // namespace fltk
