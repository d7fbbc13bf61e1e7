// A form's peer: a top-level FLTK window whose outer frame is the form's Left/Top/Width/Height.
#include "fltk/FltkPeers.h"
#include "fltk/WindowPlacement.h"

#include "toolkit/Accessible.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/x.H>

#include <algorithm>
#include <optional>
#include <utility>

namespace fltk {

namespace {

bool IsInput(int event) {
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYBOARD:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
    case FL_PASTE:
        return true;
    default:
        return false;
    }
}

class FormPeer;

class FormWindow : public Fl_Double_Window, public PeerLink {
public:
    FormWindow() : Fl_Double_Window(0, 0, 100, 100) {
        end();
        callback(&CloseRequested);
    }
    int handle(int event) override;
    void resize(int x, int y, int w, int h) override;
    // Our place is always meant: FLTK must pass it on to the window manager as given.
    void KeepPosition() { force_position(1); }

private:
    // The peer this window belongs to; null once the peer is going.
    FormPeer* Peer() const;
    static void CloseRequested(Fl_Widget* widget, void*);
};

class FormPeer : public ControlPeer {
public:
    explicit FormPeer(TForm& form)
        : ControlPeer(form, new FormWindow), form_(form),
          window_(static_cast<FormWindow*>(Widget())) {
        window_->copy_label(form.Caption().c_str());
        window_->hide(); // a fresh FLTK window counts as visible until shown once
        ApplyAppearance();
        Place();
    }

    ~FormPeer() override {
        if (window_->shown()) window_->hide();
    }

    TForm& Form() const { return form_; }
    Fl_Group* Container() const override { return window_; }

    void Changed(TControlChange what) override {
        switch (what) {
        case TControlChange::Visible:
            if (form_.Visible())
                ShowWindow();
            else if (window_->shown())
                window_->hide();
            break;
        case TControlChange::Enabled:
            // A disabled form only stops taking input (see FormWindow::handle); greying every
            // control the way FLTK's deactivate() does is not how a blocked window looks.
            break;
        case TControlChange::Focus:
        case TControlChange::BringToFront:
            if (!form_.Visible() || !window_->shown()) break;
            if (Mapped())
                ActivateWindow(*window_);
            else
                activatePending_ = true;
            break;
        default:
            ControlPeer::Changed(what);
        }
    }

    bool Focused() const override { return Fl::focus() == window_; }

    // The outer frame is the form's; the window itself is the client area inside the frame
    // (WindowPlacement says where). Following the server (WindowChanged) asks it for nothing.
    void Place() override {
        TRect outer{form_.Left(), form_.Top(), form_.Width(), form_.Height()};
        if (!following_) {
            if (window_->shown()) {
                Request(placement_.Moved(outer));
            } else {
                FrameGuess frame = FrameExtentsFor(Sizeable());
                using Word = WindowPlacement::FrameWord;
                Word word = frame.final ? Word::Final : frame.byGravity ? Word::Guess : Word::Said;
                Request(placement_.Unmapped(outer, frame.extents, word));
            }
        }
        const WindowPlacement::Geometry& window = placement_.Window();
        form_.SetClientArea(window.width, window.height);
        for (TControl* child : form_.Controls())
            if (auto* peer = dynamic_cast<ControlPeer*>(child->Peer())) peer->Place();
        window_->redraw();
    }

    void ApplyAppearance() override {
        ControlPeer::ApplyAppearance();
        const Fl_RGB_Image* icon = Sizeable() ? ApplicationIcon() : nullptr;
        window_->icon(icon);
    }

    // The window manager (or the user through it) moved or resized the window. FLTK reads the
    // window's place anew whenever the server reports on it, mapping included, and may read it
    // before the window manager has carried out our last request: only a configure report that
    // the server made after it saw that request is news, with the size it reports.
    void WindowChanged(int x, int y) {
        if (requesting_ || !fl_xevent || fl_xevent->type != ConfigureNotify) return;
        const XConfigureEvent& report = fl_xevent->xconfigure;
        if (report.window != fl_xid(window_) || !placement_.Current(report.serial)) return;
        std::optional<TRect> outer = placement_.Configured({x, y, report.width, report.height});
        if (!outer) return;
        following_ = true;
        Guarded([&] { form_.SetBounds(outer->left, outer->top, outer->width, outer->height); });
        following_ = false;
    }

    // The window manager set the frame of our window: the word on it, after whatever it said
    // before the map. The first one settles the size; one other than the window was sized for
    // corrects it once.
    void FrameReported() {
        if (!window_->shown()) return;
        std::optional<TFrameExtents> frame = WindowFrame(fl_xid(window_));
        if (!frame) return;
        LearnFrame(Sizeable(), *frame);
        bool first = !placement_.Told();
        WindowPlacement::Correction correction = placement_.FrameTold(*frame);
        if (correction == WindowPlacement::Correction::Nothing) {
            if (first) Guarded([&] { form_.FrameChanged(*frame); });
            return;
        }
        Guarded([&] { form_.FrameChanged(*frame); });
        Place();
        if (correction != WindowPlacement::Correction::Place) return;
        const WindowPlacement::Geometry& to = placement_.Window();
        XMoveResizeWindow(fl_display, fl_xid(window_), to.x, to.y, static_cast<unsigned>(to.width),
                          static_cast<unsigned>(to.height));
        placement_.Sent(NextRequest(fl_display) - 1);
        XFlush(fl_display);
    }

    void WindowMapped() {
        if (Application && &form_ == Application->MainForm()) StartupComplete();
        mapped_ = true;
        if (activatePending_) {
            activatePending_ = false;
            // Sent only if nobody has acted since it was asked: a program slow to hear of the
            // map must not take back a click elsewhere or a minimise, nor repeat a focus the
            // window manager has given already.
            if (!ActedOnSince(*window_)) ActivateWindow(*window_);
        }
    }
    void WindowUnmapped() { mapped_ = false; }

    // The window got the keyboard and nothing inside it has the focus: the form says where it
    // goes; with no control to take it, the window itself keeps it.
    void FocusInside() {
        if (TWinControl* target = form_.FocusOnActivation()) target->SetFocus();
    }

    // The control that holds the keyboard focus in this window, if it is one of ours.
    TWinControl* FocusedControl() const {
        Fl_Widget* focus = Fl::focus();
        ControlPeer* peer = focus && window_->contains(focus) ? PeerOf(focus) : nullptr;
        return peer ? dynamic_cast<TWinControl*>(&peer->Control()) : nullptr;
    }

private:
    bool Sizeable() const { return form_.BorderStyle() == TFormBorderStyle::bsSizeable; }
    bool Mapped() const { return mapped_; }

    void ShowWindow() {
        if (!window_->shown()) {
            mapped_ = false;
            if (form_.Modal()) {
                window_->set_modal();
                // FLTK makes a modal window transient for the first window in its list, which
                // is whichever last saw any event: make that the active form.
                TForm* owner = form_.ModalOwner();
                auto* ownerPeer = owner ? dynamic_cast<FormPeer*>(owner->Peer()) : nullptr;
                if (ownerPeer && ownerPeer->window_->shown()) Fl::first_window(ownerPeer->window_);
            } else {
                window_->clear_modal_states();
            }
        }
        if (window_->shown()) {
            window_->show();
            return;
        }
        // What the window manager has said by now corrects the size worked out from a guess;
        // only with none running is it the last word.
        if (FrameGuess frame = FrameExtentsFor(Sizeable()); frame.said)
            Guarded([&] { form_.FrameChanged(frame.extents, frame.final); });
        Place();
        // show() creates and maps in one call, with FLTK's hints: the server is held until ours
        // are in, so that the window manager reads only those.
        XGrabServer(fl_display);
        window_->show();
        Window xid = fl_xid(window_);
        SetIdentity(xid);
        dialog_ = form_.Modal() && form_.ModalOwner();
        if (dialog_) DressAsDialog(xid);
        if (placement_.ByGravity()) SetGravity(xid, NorthWestGravity);
        // The window manager's word on the frame comes as a property change.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, xid, &attributes))
            XSelectInput(fl_display, xid, attributes.your_event_mask | PropertyChangeMask);
        placement_.Sent(NextRequest(fl_display) - 1);
        XUngrabServer(fl_display);
        XFlush(fl_display);
    }

    // Puts the window where the placement says; a shown window is asked of the server.
    void Request(const WindowPlacement::Request& request) {
        const WindowPlacement::Geometry& to = request.to;
        requesting_ = true;
        // Before the request: a window manager holds a fixed-size window to the limits it knows.
        SetSizeLimits(Sizeable() ? SizeLimits{1, 1, 0, 0}
                                 : SizeLimits{to.width, to.height, to.width, to.height});
        // FLTK pins a window with no resizable child to each size the program gives it (min =
        // max hints), and a window manager redecorates for that: a sizeable window would lose
        // its resize handle and get it back, telling a passing frame. With itself as the
        // resizable FLTK leaves the hints alone; it stretches the children, placed anew after.
        // FLTK asks for a place only when it differs from the one it knows.
        window_->resizable(window_);
        window_->resize(request.move ? to.x : window_->x(), request.move ? to.y : window_->y(),
                        to.width, to.height);
        window_->resizable(nullptr);
        if (window_->shown()) placement_.Sent(NextRequest(fl_display) - 1);
        window_->KeepPosition();
        requesting_ = false;
    }

    // The size hints: written only when they change, each write being news the window manager
    // acts on.
    struct SizeLimits {
        int minWidth, minHeight, maxWidth, maxHeight;
        bool operator==(const SizeLimits&) const = default;
    };
    void SetSizeLimits(const SizeLimits& limits) {
        if (limits == limits_) return;
        limits_ = limits;
        window_->size_range(limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
        if (!window_->shown()) return;
        // FLTK has just written its own hints: static gravity, and functions that allow minimising.
        if (placement_.ByGravity()) SetGravity(fl_xid(window_), NorthWestGravity);
        if (dialog_) KeepDialogFunctions(fl_xid(window_));
    }

    TForm& form_;
    FormWindow* window_;
    WindowPlacement placement_;
    // Inside our own request, whose echo from FLTK is no news.
    bool requesting_ = false;
    // Taking over what the server reports, which must not be asked back of it.
    bool following_ = false;
    bool mapped_ = false;
    bool activatePending_ = false;
    // Shown modally with an owner: dressed as a dialog for the window manager.
    bool dialog_ = false;
    std::optional<SizeLimits> limits_;
};

FormPeer* FormWindow::Peer() const {
    return static_cast<FormPeer*>(peer);
}

void FormWindow::CloseRequested(Fl_Widget* widget, void*) {
    FormPeer* formPeer = static_cast<FormWindow*>(widget)->Peer();
    // FLTK closes a window on an Escape nothing used; Escape is a dialog key of the form's
    // (handle()), never a close request.
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    if (formPeer) Guarded([&] { formPeer->Form().CloseRequested(); });
}

// The modifier keys held with the event being handled.
TModifierKeys HeldModifiers() {
    int state = Fl::event_state();
    return {.shift = (state & FL_SHIFT) != 0,
            .ctrl = (state & FL_CTRL) != 0,
            .alt = (state & FL_ALT) != 0,
            .meta = (state & FL_META) != 0};
}

// The dialog key an event's key is, if any.
std::optional<TDialogKey> DialogKeyOf(int key) {
    switch (key) {
    case FL_Tab:
    case 0xfe20: // ISO_Left_Tab, what Shift+Tab sends
        return TDialogKey::Tab;
    case FL_Enter:
    case FL_KP_Enter:
        return TDialogKey::Enter;
    case FL_Escape:
        return TDialogKey::Escape;
    default:
        return std::nullopt;
    }
}

int FormWindow::handle(int event) {
    FormPeer* formPeer = Peer();
    if (!formPeer) return Fl_Double_Window::handle(event);
    TForm& form = formPeer->Form();
    // A form blocked by a modal one takes no input at all.
    if (IsInput(event) && form.Blocked()) return 1;
    switch (event) {
    case FL_KEYBOARD:
    case FL_SHORTCUT: {
        // Tab is the form's before any control sees it; Enter and Escape only when the focused
        // control did not use them (FLTK offers a key as a shortcut once nothing took it).
        std::optional<TDialogKey> key = DialogKeyOf(Fl::event_key());
        if (!key || (*key == TDialogKey::Tab) != (event == FL_KEYBOARD)) break;
        bool used = true; // a key whose handler threw is spent
        Guarded([&] { used = form.DialogKey(*key, HeldModifiers(), formPeer->FocusedControl()); });
        if (used) return 1;
        break;
    }
    case FL_FOCUS:
        if (!Fl::focus() || !contains(Fl::focus()) || Fl::focus() == this) {
            Guarded([&] { formPeer->FocusInside(); });
            return 1;
        }
        break;
    default:
        break;
    }
    return Fl_Double_Window::handle(event);
}

void FormWindow::resize(int x, int y, int w, int h) {
    Fl_Double_Window::resize(x, y, w, h);
    if (FormPeer* formPeer = Peer()) formPeer->WindowChanged(x, y);
}

FormPeer* FormPeerOf(Fl_Window* window) {
    auto* formWindow = dynamic_cast<FormWindow*>(window);
    return formWindow ? static_cast<FormPeer*>(formWindow->peer) : nullptr;
}

} // namespace

std::unique_ptr<IControlPeer> CreateFormPeer(TForm& form) {
    return std::make_unique<FormPeer>(form);
}

TForm* FormOfWindow(Fl_Window* window) {
    FormPeer* peer = FormPeerOf(window);
    return peer ? &peer->Form() : nullptr;
}

void WindowMapped(Fl_Window* window, bool mapped) {
    if (FormPeer* peer = FormPeerOf(window)) {
        if (mapped)
            peer->WindowMapped();
        else
            peer->WindowUnmapped();
    }
}

void FrameReported(Fl_Window* window) {
    if (FormPeer* peer = FormPeerOf(window)) peer->FrameReported();
}

void FocusArrived(Fl_Widget* widget) {
    if (!widget) return;
    FormPeer* formPeer = FormPeerOf(widget->top_window());
    ControlPeer* peer = PeerOf(widget);
    auto* control = peer ? dynamic_cast<TWinControl*>(&peer->Control()) : nullptr;
    if (formPeer && control) formPeer->Form().ControlFocused(*control);
}

} // namespace fltk
