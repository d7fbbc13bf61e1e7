// The form's peer: a top-level window whose window rectangle is the form's Left/Top/Width/Height,
// as Win32 has it anyway.
#include "win32/Win32Peers.h"

#include "toolkit/Form.h"

namespace win32 {

WindowStyles FormStyles(const TForm& form) {
    if (form.BorderStyle() == TFormBorderStyle::bsSizeable)
        return {WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0};
    return {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_DLGMODALFRAME};
}

namespace {

// Under Wine (Wine 8's X11 driver), a window of ours becomes active only when the driver handles
// the window manager's WM_TAKE_FOCUS. The driver handles the last X event of each batch it reads
// after its reading loop, and some of those handlers ask the server something (a ConfigureNotify
// or a WM_STATE change, both of which a window manager sends as it maps a window): a
// WM_TAKE_FOCUS that arrives meanwhile is read into Xlib's queue and left there while the thread
// sleeps on the connection, until the next input. Waking the thread now and then while the
// window manager takes the window on has the driver read its queue again.
constexpr UINT_PTR kWakeTimer = 0x5257;
constexpr UINT kWakeEvery = 100; // ms
constexpr int kWakes = 30;       // 3 s: a busy window manager maps and focuses well within it

bool UnderWine() {
    static const bool wine = [] {
        HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

void ForEachChildPeer(const TWinControl& control, void (*action)(ControlPeer&)) {
    for (TControl* child : control.Controls())
        if (auto* peer = dynamic_cast<ControlPeer*>(child->Peer())) action(*peer);
}

class FormPeer : public ControlPeer {
public:
    explicit FormPeer(TForm& form) : ControlPeer(form), form_(form) {
        auto [style, exStyle] = FormStyles(form);
        HWND window = CreateWindowExW(exStyle, kFormClass, Wide(form.Caption()).c_str(), style,
                                      form.Left(), form.Top(), form.Width(), form.Height(), nullptr,
                                      nullptr, Instance(), nullptr);
        if (!window) throw EComponentError("cannot create the window of " + form.Name());
        Adopt(window);
        UpdateClientArea();
    }

    TForm& Form() const { return form_; }

    // Used once, for the main form as the loop starts: how the program was started.
    void SetFirstShow(int command) { firstShow_ = command; }

    void Changed(TControlChange what) override {
        HWND window = Handle();
        switch (what) {
        case TControlChange::Visible:
            if (form_.Visible())
                ShowForm();
            else
                ShowWindow(window, SW_HIDE);
            break;
        case TControlChange::Enabled:
            EnableWindow(window, form_.Enabled());
            break;
        case TControlChange::Caption:
            // The title is the system's to draw, in its own font: the controls' keep theirs.
            SetWindowTextW(window, Wide(form_.Caption()).c_str());
            break;
        case TControlChange::Appearance: {
            auto [style, exStyle] = FormStyles(form_);
            DWORD visible = GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE;
            SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(style | visible));
            SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(exStyle));
            SetWindowPos(window, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE |
                             SWP_FRAMECHANGED);
            ForEachChildPeer(form_, [](ControlPeer& p) { p.Changed(TControlChange::Appearance); });
            break;
        }
        case TControlChange::Focus:
        case TControlChange::BringToFront:
            if (!form_.Visible()) break;
            if (noActivate_) break;
            if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            SetActiveWindow(window);
            WakeWhileTheWindowManagerAnswers();
            break;
        default:
            ControlPeer::Changed(what);
        }
    }

    bool Focused() const override { return GetActiveWindow() == Handle(); }

    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        switch (message) {
        case WM_CLOSE:
            // None is ever destroyed by the system: closing hides, ends the application or
            // cancels, as the form decides.
            form_.CloseRequested();
            result = 0;
            return true;
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) return false;
            form_.Activated();
            if (HIWORD(wParam)) return false; // minimised: nothing to focus
            FocusInside();
            result = 0;
            return true;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED && !placing_) SyncFromWindow();
            return false;
        case WM_MOVE:
            if (!placing_) SyncFromWindow();
            return false;
        case WM_TIMER:
            if (wParam != kWakeTimer) return false;
            if (--wakes_ <= 0) KillTimer(Handle(), kWakeTimer);
            result = 0;
            return true;
        case WM_DPICHANGED:
            // On a monitor of another resolution: the contents follow it, and the window takes
            // the place the system suggests (which keeps it under the pointer in a drag).
            form_.ScaleToPixelsPerInch(HIWORD(wParam));
            if (lParam) {
                const RECT& r = *reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            UpdateClientArea();
            result = 0;
            return true;
        default:
            return false;
        }
    }

protected:
    void Place() override {
        HWND window = Handle();
        if (IsIconic(window) || IsZoomed(window)) return; // the system's place until restored
        placing_ = true;
        SetWindowPos(window, nullptr, form_.Left(), form_.Top(), form_.Width(), form_.Height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        placing_ = false;
        UpdateClientArea();
    }

    void ApplyFont() override {
        ForEachChildPeer(form_, [](ControlPeer& p) { p.ApplyFont(); });
    }

private:
    void ShowForm() {
        HWND window = Handle();
        if (form_.Modal()) {
            // Owned by the form that was active: it stays above that one and goes with it.
            TForm* ownerForm = form_.ModalOwner();
            auto* owner = ownerForm ? dynamic_cast<ControlPeer*>(ownerForm->Peer()) : nullptr;
            SetWindowLongPtrW(window, GWLP_HWNDPARENT,
                              reinterpret_cast<LONG_PTR>(owner ? owner->Handle() : nullptr));
        }
        int command = firstShow_ ? firstShow_ : SW_SHOW;
        firstShow_ = 0;
        noActivate_ = command == SW_SHOWMINNOACTIVE;
        ShowWindow(window, command);
        noActivate_ = noActivate_ && IsIconic(window);
        WakeWhileTheWindowManagerAnswers();
    }

    void WakeWhileTheWindowManagerAnswers() {
        if (!UnderWine()) return;
        wakes_ = kWakes;
        SetTimer(Handle(), kWakeTimer, kWakeEvery, nullptr);
    }

    // The window moved or changed size by the user's or the system's hand.
    void SyncFromWindow() {
        HWND window = Handle();
        if (IsIconic(window)) return;
        RECT r;
        GetWindowRect(window, &r);
        placing_ = true;
        form_.SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        placing_ = false;
        UpdateClientArea();
    }

    void UpdateClientArea() {
        RECT client;
        GetClientRect(Handle(), &client);
        form_.SetClientArea(client.right, client.bottom);
    }

    // The window became active: the form says which control gets the focus; with none to take
    // it, the form's window keeps it.
    void FocusInside() {
        TWinControl* target = form_.FocusOnActivation();
        auto* peer = target ? dynamic_cast<ControlPeer*>(target->Peer()) : nullptr;
        SetFocus(peer ? peer->Handle() : Handle());
    }

    TForm& form_;
    int firstShow_ = 0;
    bool noActivate_ = false;
    bool placing_ = false;
    int wakes_ = 0;
};

} // namespace

std::unique_ptr<IControlPeer> CreateFormPeer(TForm& form) {
    return std::make_unique<FormPeer>(form);
}

// The show state the program was started with counts for the main form only, and only once:
// maximised maximises it as it is shown; minimised without activation minimises it instead of
// showing it normally (there is no separate application window here: the main form's window
// stands for the application); anything else shows it normally.
void ShowMainForm(TForm& form) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    int command = SW_SHOWNORMAL;
    if (startup.dwFlags & STARTF_USESHOWWINDOW) {
        if (startup.wShowWindow == SW_SHOWMAXIMIZED)
            command = SW_SHOWMAXIMIZED;
        else if (startup.wShowWindow == SW_SHOWMINNOACTIVE)
            command = SW_SHOWMINNOACTIVE;
    }
    form.PeerNeeded();
    if (auto* peer = dynamic_cast<FormPeer*>(form.Peer())) peer->SetFirstShow(command);
    form.Show();
}

} // namespace win32
