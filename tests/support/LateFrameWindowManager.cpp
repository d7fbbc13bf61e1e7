// A stand-in window manager that frames the way Enlightenment does: it answers
// _NET_REQUEST_FRAME_EXTENTS with no frame, then frames each window it maps with 0,0,23,5 (left,
// right, top, bottom) and tells that in _NET_FRAME_EXTENTS, after a synthetic ConfigureNotify.
// Like Enlightenment too, it puts a window's frame where the window asked to be when it maps it,
// whatever the window's gravity. Otherwise plain: ICCCM gravity on configure requests, click to
// focus, focus on map and on _NET_ACTIVE_WINDOW, close requests passed on as WM_DELETE_WINDOW. No
// decorations are drawn: the frame is a grey window around the client.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr long kLeft = 0, kRight = 0, kTop = 23, kBottom = 5;

Display* d;
Window root;
// Managed clients and their frames; the stacking order from the bottom.
std::map<Window, Window> frameOf;
std::vector<Window> stacking;

Atom A(const char* name) {
    return XInternAtom(d, name, False);
}

int IgnoreErrors(Display*, XErrorEvent* e) {
    // A client may go at any moment: a request about it then fails, and that is all.
    std::fprintf(stderr, "late-frame-wm: X error %d (request %d)\n", e->error_code,
                 e->request_code);
    return 0;
}

void SetLongs(Window w, const char* name, Atom type, const std::vector<long>& values) {
    XChangeProperty(d, w, A(name), type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
}

void Announce() {
    Window check = XCreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    SetLongs(check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    XChangeProperty(d, check, A("_NET_WM_NAME"), A("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("late-frame-wm"), 13);
    SetLongs(root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check)});
    std::vector<long> supported;
    for (const char* name :
         {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW",
          "_NET_REQUEST_FRAME_EXTENTS", "_NET_FRAME_EXTENTS", "_NET_CLOSE_WINDOW",
          "_NET_MOVERESIZE_WINDOW", "_NET_CLIENT_LIST_STACKING"})
        supported.push_back(static_cast<long>(A(name)));
    SetLongs(root, "_NET_SUPPORTED", XA_ATOM, supported);
}

int Gravity(Window client) {
    XSizeHints hints{};
    long supplied = 0;
    if (XGetWMNormalHints(d, client, &hints, &supplied) && (hints.flags & PWinGravity))
        return hints.win_gravity;
    return NorthWestGravity;
}

// Where the frame goes for a client asked at x, y (ICCCM 4.1.2.3): the reference point the
// gravity names stays where it is on the client's own rectangle.
void FramePlace(int gravity, int& x, int& y) {
    if (gravity == StaticGravity) {
        x -= kLeft;
        y -= kTop;
        return;
    }
    int column = (gravity - 1) % 3, row = (gravity - 1) / 3; // 0 west/north, 1 centre, 2 east/south
    if (gravity == ForgetGravity || gravity > SouthEastGravity) column = row = 0;
    x -= column * (kLeft + kRight) / 2;
    y -= row * (kTop + kBottom) / 2;
}

// ICCCM 4.1.5: the client hears where it is in root coordinates, whatever the server said.
void TellPlace(Window client) {
    XWindowAttributes a;
    Window frame = frameOf[client], child;
    int x = 0, y = 0;
    if (!XGetWindowAttributes(d, client, &a)) return;
    XTranslateCoordinates(d, frame, root, static_cast<int>(kLeft), static_cast<int>(kTop), &x, &y,
                          &child);
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = e.xconfigure.window = client;
    e.xconfigure.x = x;
    e.xconfigure.y = y;
    e.xconfigure.width = a.width;
    e.xconfigure.height = a.height;
    XSendEvent(d, client, False, StructureNotifyMask, &e);
}

void PublishStacking() {
    std::vector<long> clients(stacking.begin(), stacking.end());
    SetLongs(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, clients);
}

void Activate(Window client) {
    if (!frameOf.count(client)) return;
    XRaiseWindow(d, frameOf[client]);
    stacking.erase(std::find(stacking.begin(), stacking.end(), client));
    stacking.push_back(client);
    PublishStacking();
    XSetInputFocus(d, client, RevertToPointerRoot, CurrentTime);
    SetLongs(root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(client)});
}

void Manage(Window client) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, client, &a)) return;
    int x = a.x, y = a.y;
    Window frame =
        XCreateSimpleWindow(d, root, x, y, static_cast<unsigned>(a.width + kLeft + kRight),
                            static_cast<unsigned>(a.height + kTop + kBottom), 0, 0, 0x808080);
    XSelectInput(d, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XAddToSaveSet(d, client);
    XSetWindowBorderWidth(d, client, 0);
    XReparentWindow(d, client, frame, static_cast<int>(kLeft), static_cast<int>(kTop));
    // A click anywhere in it focuses it, and goes on to the client.
    XGrabButton(d, AnyButton, AnyModifier, client, False, ButtonPressMask, GrabModeSync,
                GrabModeAsync, None, None);
    frameOf[client] = frame;
    stacking.push_back(client);
    SetLongs(client, "WM_STATE", A("WM_STATE"), {NormalState, None});
    XMapWindow(d, client);
    XMapWindow(d, frame);
    // Enlightenment's order: the place first, the frame after.
    TellPlace(client);
    SetLongs(client, "_NET_FRAME_EXTENTS", XA_CARDINAL, {kLeft, kRight, kTop, kBottom});
    Activate(client);
}

void Unmanage(Window client, bool destroyed) {
    auto it = frameOf.find(client);
    if (it == frameOf.end()) return;
    Window frame = it->second;
    frameOf.erase(it);
    stacking.erase(std::find(stacking.begin(), stacking.end(), client));
    PublishStacking();
    if (!destroyed) {
        int x = 0, y = 0;
        Window child;
        XTranslateCoordinates(d, client, root, 0, 0, &x, &y, &child);
        XReparentWindow(d, client, root, x, y);
        XRemoveFromSaveSet(d, client);
        SetLongs(client, "WM_STATE", A("WM_STATE"), {WithdrawnState, None});
    }
    XDestroyWindow(d, frame);
    Window focus;
    int revert;
    XGetInputFocus(d, &focus, &revert);
    if (focus == client || focus == PointerRoot || focus == None) {
        if (!stacking.empty()) {
            Activate(stacking.back());
        } else {
            XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
            SetLongs(root, "_NET_ACTIVE_WINDOW", XA_WINDOW, {None});
        }
    }
}

// Moves and sizes a managed client as asked (CWX, CWY, CWWidth, CWHeight in `mask`), the
// position taken by `gravity`.
void Reconfigure(Window client, unsigned mask, int x, int y, int width, int height, int gravity) {
    Window frame = frameOf[client];
    XWindowAttributes a, f;
    if (!XGetWindowAttributes(d, client, &a) || !XGetWindowAttributes(d, frame, &f)) return;
    if (!(mask & CWWidth)) width = a.width;
    if (!(mask & CWHeight)) height = a.height;
    FramePlace(gravity, x, y);
    if (!(mask & CWX)) x = f.x;
    if (!(mask & CWY)) y = f.y;
    XMoveResizeWindow(d, frame, x, y, static_cast<unsigned>(width + kLeft + kRight),
                      static_cast<unsigned>(height + kTop + kBottom));
    XResizeWindow(d, client, static_cast<unsigned>(width), static_cast<unsigned>(height));
    TellPlace(client);
}

void Configure(const XConfigureRequestEvent& r) {
    if (frameOf.count(r.window)) {
        Reconfigure(r.window, static_cast<unsigned>(r.value_mask), r.x, r.y, r.width, r.height,
                    Gravity(r.window));
        return;
    }
    XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
    XConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &c);
}

void Message(const XClientMessageEvent& m) {
    if (m.message_type == A("_NET_REQUEST_FRAME_EXTENTS")) {
        SetLongs(m.window, "_NET_FRAME_EXTENTS", XA_CARDINAL, {0, 0, 0, 0});
    } else if (m.message_type == A("_NET_ACTIVE_WINDOW")) {
        Activate(m.window);
    } else if (m.message_type == A("_NET_MOVERESIZE_WINDOW") && frameOf.count(m.window)) {
        // Gravity in the low byte (0: the window's own), then which of x, y, width, height.
        int gravity = static_cast<int>(m.data.l[0] & 0xff);
        auto mask = static_cast<unsigned>((m.data.l[0] >> 8) & 0xf);
        Reconfigure(m.window, mask, static_cast<int>(m.data.l[1]), static_cast<int>(m.data.l[2]),
                    static_cast<int>(m.data.l[3]), static_cast<int>(m.data.l[4]),
                    gravity ? gravity : Gravity(m.window));
    } else if (m.message_type == A("_NET_CLOSE_WINDOW")) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = m.window;
        e.xclient.message_type = A("WM_PROTOCOLS");
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(A("WM_DELETE_WINDOW"));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(d, m.window, False, NoEventMask, &e);
    }
}

} // namespace

int main() {
    d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "late-frame-wm: cannot open the display\n");
        return 1;
    }
    root = DefaultRootWindow(d);
    XSetErrorHandler(IgnoreErrors);
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);
    Announce();
    XSync(d, False);
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case MapRequest:
            if (frameOf.count(e.xmaprequest.window))
                XMapWindow(d, e.xmaprequest.window);
            else
                Manage(e.xmaprequest.window);
            break;
        case ConfigureRequest:
            Configure(e.xconfigurerequest);
            break;
        case UnmapNotify:
            // The client's own unmap (its synthetic copy comes to the root as well).
            if (e.xunmap.event != root || e.xany.send_event) Unmanage(e.xunmap.window, false);
            break;
        case DestroyNotify:
            Unmanage(e.xdestroywindow.window, true);
            break;
        case ClientMessage:
            Message(e.xclient);
            break;
        case ButtonPress:
            Activate(e.xbutton.window);
            XAllowEvents(d, ReplayPointer, e.xbutton.time);
            break;
        default:
            break;
        }
        XFlush(d);
    }
}
