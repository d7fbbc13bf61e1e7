// What every peer shares: one window, placed inside its parent's window, mirroring the control.
#include "win32/Win32Peers.h"

#include "toolkit/Form.h"

namespace win32 {

ControlPeer::~ControlPeer() {
    if (!handle_) return;
    // Unlinked first: nothing the destruction sends may reach a peer that is going.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
}

ControlPeer* ControlPeer::FromHandle(HWND window) {
    if (!window) return nullptr;
    return reinterpret_cast<ControlPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

HWND ControlPeer::ParentHandle() const {
    TWinControl* parent = control_.Parent();
    auto* peer = parent ? dynamic_cast<ControlPeer*>(parent->Peer()) : nullptr;
    return peer ? peer->Handle() : nullptr;
}

namespace {

// Tells the form of every focus change inside it. The system's controls report theirs to no
// one but themselves, so every window of ours is watched here.
LRESULT CALLBACK FocusSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR) {
    if (message == WM_SETFOCUS) {
        ControlPeer* peer = ControlPeer::FromHandle(window);
        auto* control = peer ? dynamic_cast<TWinControl*>(&peer->Control()) : nullptr;
        TForm* form = control ? GetParentForm(*control) : nullptr;
        if (form && form != control) Guarded([&] { form->ControlFocused(*control); });
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void ControlPeer::Adopt(HWND window) {
    handle_ = window;
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowSubclass(handle_, FocusSubclass, 0, 0);
    AnswerAccessibility(handle_);
}

void ControlPeer::CreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle) {
    style |= WS_CHILD | WS_CLIPSIBLINGS;
    if (control_.Visible()) style |= WS_VISIBLE;
    if (!control_.Enabled()) style |= WS_DISABLED;
    std::wstring caption = control_.ShowsCaption() ? Wide(control_.Caption()) : L"";
    HWND window = CreateWindowExW(
        exStyle, windowClass, caption.c_str(), style, control_.Left(), control_.Top(),
        control_.Width(), control_.Height(), ParentHandle(),
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextCommandId())), Instance(), nullptr);
    if (!window) throw EComponentError("cannot create the window of " + control_.Name());
    Adopt(window);
    ApplyFont();
}

void ControlPeer::Place() {
    SetWindowPos(handle_, nullptr, control_.Left(), control_.Top(), control_.Width(),
                 control_.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

void ControlPeer::ApplyFont() {
    HFONT font = FontHandle(control_.Font());
    FallbackFont fallback =
        control_.ShowsCaption() ? FallbackFont(font, Wide(control_.Caption())) : FallbackFont();
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(fallback.Or(font)), TRUE);
    fallback_ = std::move(fallback); // the one it had is no longer the window's: it goes
}

void ControlPeer::Changed(TControlChange what) {
    if (!handle_) return;
    switch (what) {
    case TControlChange::Bounds:
        Place();
        break;
    case TControlChange::Caption:
        if (!control_.ShowsCaption()) break;
        SetWindowTextW(handle_, Wide(control_.Caption()).c_str());
        ApplyFont(); // another caption may want another face
        break;
    case TControlChange::Visible:
        ShowWindow(handle_, control_.Visible() ? SW_SHOWNA : SW_HIDE);
        break;
    case TControlChange::Enabled:
        EnableWindow(handle_, control_.Enabled());
        break;
    case TControlChange::Appearance:
        ApplyFont();
        InvalidateRect(handle_, nullptr, TRUE);
        break;
    case TControlChange::Focus:
        SetFocus(handle_);
        break;
    case TControlChange::BringToFront:
        SetWindowPos(handle_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
    }
}

} // namespace win32
