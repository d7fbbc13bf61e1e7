// The window procedure of our own windows (forms and containers): what their controls report to
// them goes to the control's peer, the rest to the window's own peer; every call into the
// components passes the one boundary that keeps handlers' exceptions out of the system's frames.
#include "win32/Win32Peers.h"

namespace win32 {

namespace {

// A click reported to the window that holds the control: a push button, or a tool bar with the
// command id of one of its buttons.
void Command(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED || !lParam) return;
    if (ControlPeer* peer = ControlPeer::FromHandle(reinterpret_cast<HWND>(lParam)))
        peer->Clicked(LOWORD(wParam));
}

// A notification from a control to the window that holds it; true when it was answered.
bool Notify(const NMHDR& header, LRESULT& result) {
    ControlPeer* peer = ControlPeer::FromHandle(header.hwndFrom);
    return peer && peer->Notified(header, result);
}

} // namespace

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ControlPeer* peer = ControlPeer::FromHandle(window);
    if (!peer) return DefWindowProcW(window, message, wParam, lParam);
    LRESULT result = 0;
    bool handled = false;
    bool ok = Guarded([&] {
        if (message == WM_COMMAND) {
            Command(wParam, lParam);
            handled = true;
        } else if (message == WM_NOTIFY && lParam) {
            handled = Notify(*reinterpret_cast<const NMHDR*>(lParam), result);
        } else {
            handled = peer->HandleMessage(message, wParam, lParam, result);
        }
    });
    // After an exception the message counts as handled: the default handling of a close
    // request, say, would destroy a window that is ours to destroy.
    if (!ok) return 0;
    return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

} // namespace win32
