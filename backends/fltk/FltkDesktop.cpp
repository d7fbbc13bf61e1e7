// The desktop on FLTK 1.3 over X11: opening the display, the event loop, the screen, fonts,
// colours, the window manager's frame, activation and the program's fatal errors.
#include "fltk/AccessibilityLoader.h"
#include "fltk/FltkPeers.h"
#include "fltk/TextLayout.h"

#include "image/IconFile.h"
#include "toolkit/Form.h"
#include "toolkit/Resources.h"
#include "x11/XProperty.h"

#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/extensions/Xrandr.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace fltk {

namespace {

// FLTK's fatal errors and a lost X connection end the program with one line. _exit: the
// connection may be dead, and destructors would only touch it again.
[[noreturn]] void Fatal(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    PrintError(message);
    _exit(1);
}

int ConnectionLost(Display*) {
    Fatal("lost the connection to the X server");
}

Atom AtomNamed(const char* name) {
    return XInternAtom(fl_display, name, False);
}

// The window manager's frames, by kind (0 fixed border, 1 sizeable), once it has said. It is
// asked through unmapped probe windows, and never waited for: some window managers answer at
// once, some never (they set _NET_FRAME_EXTENTS only on the windows they manage, which then
// teach us).
struct FrameKnowledge {
    std::optional<TFrameExtents> extents[2];
    Window probe[2] = {0, 0};
};

// What the desktop learns and caches while it runs: a member of the desktop, so it goes with it.
struct DesktopState {
    // The launcher's startup-notification token until the main form is up; empty without one.
    std::string startupId;
    // Whether a window manager runs, once asked; forgotten when the root window says it changed.
    std::optional<bool> windowManagerKnown;
    FrameKnowledge frames;
    // One unmapped window that leads the group of all the program's windows.
    Window groupLeader = 0;
    // The application icon; Fl_RGB_Image does not copy its pixels.
    std::unique_ptr<Fl_RGB_Image> icon;
    image::IconImage iconPixels;
    bool iconTried = false;
    AccessibilityLoader accessibility;
};

// The state of the desktop that is up. The raw event hook and the peers reach it through here.
DesktopState* liveState = nullptr;

DesktopState& State() {
    if (!liveState) Fatal("the FLTK desktop is used before it is made or after it is gone");
    return *liveState;
}

std::optional<TFrameExtents> ReadExtents(Window window) {
    std::vector<long> v =
        x11::ReadLongs(fl_display, window, AtomNamed("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
    if (v.size() != 4) return std::nullopt;
    // A frame thicker than any screen is no frame: ignore nonsense rather than place by it.
    for (long side : v)
        if (side < 0 || side >= 4096) return std::nullopt;
    return TFrameExtents{static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                         static_cast<int>(v[3])};
}

// Sends the questions; the answers arrive as PropertyNotify on the probes, whenever they do.
void AskForFrames() {
    FrameKnowledge& frames = State().frames;
    if (frames.probe[0]) return;
    Window root = RootWindow(fl_display, fl_screen);
    for (int sizeable = 0; sizeable < 2; ++sizeable) {
        Window probe = XCreateSimpleWindow(fl_display, root, 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(fl_display, probe, PropertyChangeMask);
        if (!sizeable) {
            // openbox gives a fixed-size window a thinner frame (no resize grip).
            XSizeHints hints{};
            hints.flags = PMinSize | PMaxSize;
            hints.min_width = hints.max_width = 200;
            hints.min_height = hints.max_height = 100;
            XSetWMNormalHints(fl_display, probe, &hints);
        }
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = AtomNamed("_NET_REQUEST_FRAME_EXTENTS");
        request.xclient.format = 32;
        XSendEvent(fl_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        frames.probe[sizeable] = probe;
    }
    XFlush(fl_display);
}

void ForgetFrames() {
    FrameKnowledge& frames = State().frames;
    for (Window& probe : frames.probe)
        if (probe) XDestroyWindow(fl_display, std::exchange(probe, 0));
    frames.extents[0].reset();
    frames.extents[1].reset();
}

// Takes in answers that have come, without waiting for any.
void CollectAnswers() {
    FrameKnowledge& frames = State().frames;
    for (int sizeable = 0; sizeable < 2; ++sizeable) {
        Window probe = frames.probe[sizeable];
        if (!probe || frames.extents[sizeable]) continue;
        XEvent event;
        bool answered = false;
        while (XCheckTypedWindowEvent(fl_display, probe, PropertyNotify, &event))
            answered = true;
        if (answered) frames.extents[sizeable] = ReadExtents(probe);
    }
}

// Raw X events FLTK has not looked at yet: a form's window mapped by the window manager (the
// moment it can be activated) and the keyboard focus arriving at one.
int SystemEvent(void* event, void*) {
    auto* e = static_cast<XEvent*>(event);
    switch (e->type) {
    case PropertyNotify:
        if (e->xproperty.window == RootWindow(fl_display, fl_screen)) {
            if (e->xproperty.atom == AtomNamed("_NET_SUPPORTING_WM_CHECK")) {
                // Another window manager: what the last one said no longer holds.
                State().windowManagerKnown.reset();
                ForgetFrames();
            }
        } else if (e->xproperty.atom == AtomNamed("_NET_FRAME_EXTENTS")) {
            FrameKnowledge& frames = State().frames;
            for (int sizeable = 0; sizeable < 2; ++sizeable)
                if (e->xproperty.window == frames.probe[sizeable] && !frames.extents[sizeable])
                    frames.extents[sizeable] = ReadExtents(e->xproperty.window);
            if (Fl_Window* w = fl_find(e->xproperty.window)) FrameReported(w);
        }
        State().accessibility.PropertyChanged(e->xproperty.window, e->xproperty.atom,
                                              e->xproperty.state);
        break;
    case ClientMessage:
        if (e->xclient.message_type == AtomNamed("WM_PROTOCOLS") &&
            static_cast<Atom>(e->xclient.data.l[0]) == AtomNamed("_NET_WM_PING")) {
            // Answered as it came, to the root window: the program is alive.
            XEvent answer = *e;
            Window root = RootWindow(fl_display, fl_screen);
            answer.xclient.window = root;
            XSendEvent(fl_display, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                       &answer);
            XFlush(fl_display);
            return 1;
        }
        break;
    case MapNotify:
        if (Fl_Window* w = fl_find(e->xmap.window)) WindowMapped(w, true);
        break;
    case UnmapNotify:
        if (Fl_Window* w = fl_find(e->xunmap.window)) WindowMapped(w, false);
        break;
    case ButtonPress:
    case ButtonRelease:
        // A click activates the window it lands in, as on every desktop; the window manager's
        // FocusIn may come only after the click has run the control's handler, which must
        // already see its form as the active one (a box it opens returns to it). Again on the
        // release: a focus change the window manager made before the click may reach us only
        // after the press.
        if (Fl_Window* w = fl_find(e->xbutton.window))
            if (TForm* form = FormOfWindow(w)) Guarded([&] { form->Activated(); });
        break;
    case FocusIn:
        if (e->xfocus.detail != NotifyPointer && e->xfocus.detail != NotifyInferior)
            if (Fl_Window* w = fl_find(e->xfocus.window)) {
                // A blocked form that gets the focus brings the modal box forward (the core's
                // rule, and FLTK's own). A box minimised with its owner stays so: the window
                // manager handing the focus on is not the user asking for it (the owner's
                // task-bar entry brings both back).
                if (w != Fl::modal() && ModalMinimised()) return 1;
                if (TForm* form = FormOfWindow(w)) Guarded([&] { form->Activated(); });
            }
        break;
    default:
        break;
    }
    return 0;
}

int ReadScreenPixelsPerInch() {
    // What desktops set for scaling; FLTK's own screen_dpi never looks at it.
    if (const char* value = XGetDefault(fl_display, "Xft", "dpi")) {
        char* end = nullptr;
        double dpi = std::strtod(value, &end);
        if (end != value && dpi >= 24 && dpi <= 1000) return static_cast<int>(std::lround(dpi));
    }
    return 96;
}

class FltkDesktop : public IDesktop {
public:
    FltkDesktop() {
        liveState = &state_;
        Fl::fatal = &Fatal;
        // A write that meets a closed connection must end in the I/O error handler below, not
        // silently by SIGPIPE; a disposition the program chose itself is left alone.
        struct sigaction pipeAction {};
        if (sigaction(SIGPIPE, nullptr, &pipeAction) == 0 && pipeAction.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
        if (!fl_display) {
            const char* name = std::getenv("DISPLAY");
            Display* display = XOpenDisplay(nullptr);
            if (!display) {
                if (!name || !*name) Fatal("cannot open the X display: DISPLAY is not set");
                Fatal("cannot open the X display \"%s\"", name);
            }
            fl_open_display(display);
        }
        XSetIOErrorHandler(&ConnectionLost);
        // Hear about a window manager coming or going (FLTK may listen to the root already).
        Window root = RootWindow(fl_display, fl_screen);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, root, &attributes))
            XSelectInput(fl_display, root, attributes.your_event_mask | PropertyChangeMask);
        Fl::add_system_handler(&SystemEvent, nullptr);
        Fl::visible_focus(1);
        pixelsPerInch_ = ReadScreenPixelsPerInch();
        // Asked now, so that the answer can be in before the first form is placed.
        if (WindowManagerRunning()) AskForFrames();
        // The launcher's token is ours alone: programs we start must not end its notification.
        if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) {
            state_.startupId = id;
            unsetenv("DESKTOP_STARTUP_ID");
        }
        state_.accessibility.Start();
    }

    ~FltkDesktop() override {
        state_.accessibility.Stop();
        Fl::remove_system_handler(&SystemEvent);
        ForgetFrames();
        if (state_.groupLeader) XDestroyWindow(fl_display, state_.groupLeader);
        // The forms' windows are gone by now: let the server know before anything else happens.
        XFlush(fl_display);
        liveState = nullptr;
    }

    std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind kind) override {
        if (kind == TPeerKind::Form) return CreateFormPeer(static_cast<TForm&>(control));
        return CreateWidgetPeer(control, kind);
    }

    // Sleeps in FLTK's wait: a bare Fl::wait() returns at once while no window is shown.
    void WaitAndDispatch() override { state_.accessibility.Wait(1e20); }
    void DispatchPending() override { state_.accessibility.Wait(0.0); }

    int PixelsPerInch() const override { return pixelsPerInch_; }

    TExtent ScreenSize() const override {
        return {DisplayWidth(fl_display, fl_screen), DisplayHeight(fl_display, fl_screen)};
    }

    TFrameExtents FrameExtents(const TForm& form) override {
        return FrameExtentsFor(form.BorderStyle() == TFormBorderStyle::bsSizeable).extents;
    }

    TRect MonitorOf(const TRect& area) const override {
        TExtent screen = ScreenSize();
        TRect best{0, 0, screen.width, screen.height};
        int eventBase, errorBase;
        if (!XRRQueryExtension(fl_display, &eventBase, &errorBase)) return best;
        int count = 0;
        XRRMonitorInfo* monitors =
            XRRGetMonitors(fl_display, RootWindow(fl_display, fl_screen), True, &count);
        // A monitor that holds another whole is no screen of its own but what they split: an
        // output's own monitor stays listed beside the ones a user declared on it.
        auto encloses = [](const XRRMonitorInfo& outer, const XRRMonitorInfo& inner) {
            return outer.x <= inner.x && outer.y <= inner.y &&
                   outer.x + outer.width >= inner.x + inner.width &&
                   outer.y + outer.height >= inner.y + inner.height &&
                   (outer.width > inner.width || outer.height > inner.height);
        };
        long bestOverlap = -1;
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = monitors[i];
            bool aggregate = false;
            for (int j = 0; j < count && !aggregate; ++j)
                aggregate = j != i && encloses(m, monitors[j]);
            if (aggregate) continue;
            long w = std::min(area.left + area.width, m.x + m.width) - std::max(area.left, m.x);
            long h = std::min(area.top + area.height, m.y + m.height) - std::max(area.top, m.y);
            long overlap = w > 0 && h > 0 ? w * h : 0;
            // Ties (a form on no monitor at all) go to the primary monitor.
            if (overlap > bestOverlap || (overlap == bestOverlap && m.primary)) {
                bestOverlap = overlap;
                best = {m.x, m.y, m.width, m.height};
            }
        }
        if (monitors) XRRFreeMonitors(monitors);
        return best;
    }

    TExtent TextExtent(const TFont& font, std::string_view text) override {
        return text_.Measure(font, text);
    }

    TextLayout& Text() { return text_; }

private:
    DesktopState state_;
    int pixelsPerInch_ = 96;
    TextLayout text_;
};

std::unique_ptr<IDesktop> MakeDesktop() {
    return std::make_unique<FltkDesktop>();
}

// Linking this library is what gives a program its desktop.
const bool registered = (RegisterDesktop({.create = &MakeDesktop}), true);

} // namespace

TextLayout& Text() {
    auto* desktop = dynamic_cast<FltkDesktop*>(CurrentDesktop());
    if (!desktop) Fatal("text drawn with no FLTK desktop");
    return desktop->Text();
}

bool WindowManagerRunning() {
    // Asked once; a window manager that starts or stops later changes the root window's
    // _NET_SUPPORTING_WM_CHECK, and SystemEvent forgets the answer then.
    std::optional<bool>& windowManagerKnown = State().windowManagerKnown;
    if (!windowManagerKnown) {
        Window root = RootWindow(fl_display, fl_screen);
        Atom check = AtomNamed("_NET_SUPPORTING_WM_CHECK");
        std::optional<Window> child = x11::ReadWindow(fl_display, root, check);
        windowManagerKnown = child && x11::ReadWindow(fl_display, *child, check) == child;
    }
    return *windowManagerKnown;
}

FrameGuess FrameExtentsFor(bool sizeable) {
    if (!WindowManagerRunning()) return {{}, true};
    AskForFrames();
    CollectAnswers();
    const FrameKnowledge& frames = State().frames;
    if (const auto& known = frames.extents[sizeable ? 1 : 0]) return {*known, true};
    // The other kind's frame is a better guess than none: most differ only by a grip.
    if (const auto& other = frames.extents[sizeable ? 0 : 1]) return {*other, false};
    return {{}, false};
}

std::optional<TFrameExtents> WindowFrame(Window window) {
    return ReadExtents(window);
}

void LearnFrame(bool sizeable, const TFrameExtents& extents) {
    FrameKnowledge& frames = State().frames;
    std::optional<TFrameExtents>& known = frames.extents[sizeable ? 1 : 0];
    if (!known) known = extents;
}

void SetGravity(Window window, int gravity) {
    XSizeHints* hints = XAllocSizeHints();
    long supplied = 0;
    if (!XGetWMNormalHints(fl_display, window, hints, &supplied)) hints->flags = 0;
    hints->flags |= PWinGravity;
    hints->win_gravity = gravity;
    XSetWMNormalHints(fl_display, window, hints);
    XFree(hints);
}

namespace {

Window GroupLeader() {
    // Never mapped, so it outlives every form's window (hide() destroys those).
    Window& leader = State().groupLeader;
    if (!leader) {
        leader = XCreateSimpleWindow(fl_display, RootWindow(fl_display, fl_screen), -1, -1, 1, 1, 0,
                                     0, 0);
        XWMHints hints{};
        hints.flags = WindowGroupHint;
        hints.window_group = leader;
        XSetWMHints(fl_display, leader, &hints);
        SetIdentity(leader);
    }
    return leader;
}

// The freedesktop startup-notification text form: a value in double quotes, with the quote
// and the backslash escaped, so that whatever the launcher's token holds stays one value.
std::string Quoted(const std::string& value) {
    std::string out = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

} // namespace

void SetIdentity(Window window) {
    // As GTK programs do: the program file's name as run, and the same with a capital.
    std::string name = program_invocation_short_name;
    std::string className = name;
    if (!className.empty())
        className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
    XClassHint hint{name.data(), className.data()};
    XSetClassHint(fl_display, window, &hint);
    // The session's client leader too (ICCCM), which some docks group by instead of the hint.
    Window leader = GroupLeader();
    XChangeProperty(fl_display, window, AtomNamed("WM_CLIENT_LEADER"), XA_WINDOW, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&leader), 1);
    if (window == leader) return;
    // The window manager may ask whether the program still answers (_NET_WM_PING) and offer to
    // end the process by its id when it does not.
    Atom protocols[] = {AtomNamed("WM_DELETE_WINDOW"), AtomNamed("_NET_WM_PING")};
    XSetWMProtocols(fl_display, window, protocols, 2);
    long pid = getpid();
    XChangeProperty(fl_display, window, AtomNamed("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints* hints = XGetWMHints(fl_display, window);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= WindowGroupHint;
    h->window_group = leader;
    XSetWMHints(fl_display, window, h);
    if (hints) XFree(hints);
    const std::string& startupId = State().startupId;
    if (!startupId.empty())
        XChangeProperty(fl_display, window, AtomNamed("_NET_STARTUP_ID"), AtomNamed("UTF8_STRING"),
                        8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(startupId.data()),
                        static_cast<int>(startupId.size()));
}

void StartupComplete() {
    std::string& startupId = State().startupId;
    if (startupId.empty()) return;
    std::string message = "remove: ID=" + Quoted(startupId);
    startupId.clear();
    // In pieces of 20 bytes, the terminating zero included; the first piece says it begins.
    Window root = RootWindow(fl_display, fl_screen);
    Atom begin = AtomNamed("_NET_STARTUP_INFO_BEGIN"), more = AtomNamed("_NET_STARTUP_INFO");
    for (std::size_t at = 0; at <= message.size(); at += 20) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = GroupLeader();
        e.xclient.message_type = at == 0 ? begin : more;
        e.xclient.format = 8;
        std::size_t n = std::min<std::size_t>(20, message.size() + 1 - at);
        std::memcpy(e.xclient.data.b, message.c_str() + at, n);
        XSendEvent(fl_display, root, False, PropertyChangeMask, &e);
    }
    XFlush(fl_display);
}

bool ActedOnSince(Fl_Window& window) {
    XSync(fl_display, False); // whatever the server has sent so far is in the queue
    struct Look {
        Window window;
        bool acted = false;
    } look{fl_xid(&window)};
    XEvent e;
    // Looks through the whole queue and takes nothing out of it.
    XCheckIfEvent(
        fl_display, &e,
        [](Display*, XEvent* queued, XPointer arg) -> Bool {
            auto* look = reinterpret_cast<Look*>(arg);
            switch (queued->type) {
            case ButtonPress:
            case KeyPress:
                look->acted = true;
                break;
            case FocusIn:
            case FocusOut:
                if (queued->xfocus.detail != NotifyPointer) look->acted = true;
                break;
            case UnmapNotify:
                if (queued->xunmap.window == look->window) look->acted = true;
                break;
            }
            return False;
        },
        reinterpret_cast<XPointer>(&look));
    return look.acted;
}

void ActivateWindow(Fl_Window& window) {
    if (!window.shown()) return;
    Window xid = fl_xid(&window);
    if (WindowManagerRunning()) {
        // Source 2: a request on the user's behalf, which the window manager does not refuse;
        // stamped with the time of the user's last action, so that one that came after it
        // (a click elsewhere) wins over this request, whenever it arrives.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
        e.xclient.format = 32;
        e.xclient.data.l[0] = 2;
        e.xclient.data.l[1] = static_cast<long>(fl_event_time);
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &e);
    } else {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(fl_display, xid, &attributes) &&
            attributes.map_state == IsViewable) {
            XRaiseWindow(fl_display, xid);
            XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
        }
    }
    XFlush(fl_display);
}

int FontSize(const TFont& font) {
    // Negative: the character height in pixels, which is the size text is laid out in.
    // Positive: the cell height, of which the character takes about four fifths.
    int height = font.Height();
    if (height < 0) return -height;
    if (height == 0) return 11;
    return std::max(1, static_cast<int>(std::lround(height * 0.8)));
}

Fl_Color ToFlColor(TColor color) {
    if (IsSystemColor(color)) {
        switch (SystemColorIndex(color)) {
        case 5:
            return FL_BACKGROUND2_COLOR; // clWindow
        case 8:                          // clWindowText
        case 18:
            return FL_FOREGROUND_COLOR; // clBtnText
        case 16:
            return FL_DARK2; // clBtnShadow
        case 20:
            return FL_LIGHT3; // clBtnHighlight
        default:
            return FL_BACKGROUND_COLOR; // clBtnFace and the rest of the face colours
        }
    }
    if (color == clDefault) return FL_BACKGROUND_COLOR;
    auto rgb = static_cast<std::uint32_t>(color);
    return fl_rgb_color(static_cast<uchar>(rgb & 0xFF), static_cast<uchar>((rgb >> 8) & 0xFF),
                        static_cast<uchar>((rgb >> 16) & 0xFF));
}

// The application icon for every form's window, from the "MAINICON" resource; none without it.
const Fl_RGB_Image* ApplicationIcon() {
    DesktopState& state = State();
    std::unique_ptr<Fl_RGB_Image>& icon = state.icon;
    image::IconImage& pixels = state.iconPixels;
    if (!state.iconTried) {
        state.iconTried = true;
        if (std::optional<ResourceData> data = FindResourceData("MAINICON")) {
            try {
                pixels = image::DecodeIcon(*data);
                icon = std::make_unique<Fl_RGB_Image>(pixels.rgba.data(), pixels.width,
                                                      pixels.height, 4);
            } catch (const image::IconError& e) {
                // The windows work without an icon; a broken one is worth a word, not a stop.
                PrintError(std::string("MAINICON: ") + e.what());
            }
        }
    }
    return icon.get();
}

} // namespace fltk
