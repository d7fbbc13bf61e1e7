// The peers: a form's top-level window (whose window rectangle is the form's Left/Top/Width/
// Height, as Win32 has it anyway), push buttons of the BUTTON class, the common-controls tool
// bar and its buttons, labels, and a plain container for any other windowed control.
#include "win32/Win32Peers.h"

#include <uxtheme.h>
#include <vssym32.h>

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/Label.h"
#include "toolkit/ToolBar.h"

#include <algorithm>
#include <map>

namespace win32 {

// ---- ControlPeer ----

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
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(control_.Font())), TRUE);
}

void ControlPeer::Changed(TControlChange what) {
    if (!handle_) return;
    switch (what) {
    case TControlChange::Bounds:
        Place();
        break;
    case TControlChange::Caption:
        if (control_.ShowsCaption()) SetWindowTextW(handle_, Wide(control_.Caption()).c_str());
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

namespace {

void ForEachChildPeer(const TWinControl& control, void (*action)(ControlPeer&)) {
    for (TControl* child : control.Controls())
        if (auto* peer = dynamic_cast<ControlPeer*>(child->Peer())) action(*peer);
}

// ---- Forms ----

class FormPeer : public ControlPeer {
public:
    explicit FormPeer(TForm& form) : ControlPeer(form), form_(form) {
        auto [style, exStyle] = Styles();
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
            if (form_.Visible()) {
                // Announced before its activation moves the focus into it.
                NotifyDialog(form_, window, true);
                ShowForm();
            } else {
                NotifyDialog(form_, window, false);
                ShowWindow(window, SW_HIDE);
            }
            break;
        case TControlChange::Enabled:
            EnableWindow(window, form_.Enabled());
            break;
        case TControlChange::Appearance: {
            auto [style, exStyle] = Styles();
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
    std::pair<DWORD, DWORD> Styles() const {
        if (form_.BorderStyle() == TFormBorderStyle::bsSizeable)
            return {WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0};
        return {WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, WS_EX_DLGMODALFRAME};
    }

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
};

// ---- Controls inside a form ----

class ButtonPeer : public ControlPeer {
public:
    explicit ButtonPeer(TButton& button) : ControlPeer(button) {
        CreateChild(L"BUTTON",
                    static_cast<DWORD>(button.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    }
};

class LabelPeer : public ControlPeer {
public:
    explicit LabelPeer(TLabel& label) : ControlPeer(label) {
        CreateChild(L"STATIC", SS_LEFT | SS_NOPREFIX);
    }
};

// Any other windowed control: a window of our own that holds its children.
class ContainerPeer : public ControlPeer {
public:
    explicit ContainerPeer(TWinControl& control) : ControlPeer(control) {
        CreateChild(kContainerClass, WS_CLIPCHILDREN);
    }
};

class ToolButtonPeer;

// The common-controls tool bar. Placed by the component tree (top-aligned by it), not by
// itself; its etched divider is the border along its top edge.
class ToolBarPeer : public ControlPeer {
public:
    explicit ToolBarPeer(TToolBar& bar) : ControlPeer(bar), bar_(bar) {
        DWORD style = TBSTYLE_FLAT | CCS_NORESIZE | CCS_NOPARENTALIGN |
                      (bar.Wrapable() ? TBSTYLE_WRAPABLE : 0);
        CreateChild(TOOLBARCLASSNAMEW, style);
        SendMessageW(Handle(), TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        SetButtonSize();
    }

    // The bar's custom draw: every button is drawn as a push button's frame, at rest too. A
    // flat bar would draw a button without a caption or an image as nothing at all until the
    // pointer is over it.
    bool CustomDraw(const NMCUSTOMDRAW& draw, LRESULT& result) const {
        switch (draw.dwDrawStage) {
        case CDDS_PREPAINT:
            result = CDRF_NOTIFYITEMDRAW;
            return true;
        case CDDS_ITEMPREPAINT:
            DrawButton(draw);
            result = CDRF_SKIPDEFAULT;
            return true;
        default:
            return false;
        }
    }

    // Tool buttons answer to the command id the bar sends with a click.
    void Add(int id, TToolButton& button) { buttons_[id] = &button; }
    void Remove(int id) { buttons_.erase(id); }
    TToolButton* ButtonById(int id) const {
        auto it = buttons_.find(id);
        return it == buttons_.end() ? nullptr : it->second;
    }

protected:
    void Place() override {
        SetButtonSize(); // scaled with the form, with the bar's bounds
        ControlPeer::Place();
    }

private:
    // No image list: the buttons are empty, of the bar's button size.
    void SetButtonSize() {
        SendMessageW(Handle(), TB_SETBUTTONSIZE, 0,
                     MAKELPARAM(bar_.ButtonWidth(), bar_.ButtonHeight()));
    }

    // The visual style's push button where there is one, the classic raised frame elsewhere;
    // pressed, hot and disabled as the bar reports the button.
    void DrawButton(const NMCUSTOMDRAW& draw) const {
        RECT r = draw.rc;
        bool pressed = draw.uItemState & (CDIS_SELECTED | CDIS_CHECKED);
        bool disabled = draw.uItemState & CDIS_DISABLED;
        if (HTHEME theme = OpenThemeData(Handle(), L"BUTTON")) {
            int state = disabled                       ? PBS_DISABLED
                        : pressed                      ? PBS_PRESSED
                        : (draw.uItemState & CDIS_HOT) ? PBS_HOT
                                                       : PBS_NORMAL;
            if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state))
                DrawThemeParentBackground(Handle(), draw.hdc, &r);
            DrawThemeBackground(theme, draw.hdc, BP_PUSHBUTTON, state, &r, nullptr);
            CloseThemeData(theme);
            return;
        }
        DrawFrameControl(draw.hdc, &r, DFC_BUTTON,
                         DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) |
                             (disabled ? DFCS_INACTIVE : 0));
    }

    TToolBar& bar_;
    std::map<int, TToolButton*> buttons_;
};

// A tool bar button is no window of its own: the bar draws it and reports its clicks.
class ToolButtonPeer : public IControlPeer {
public:
    ToolButtonPeer(TToolButton& button, ToolBarPeer& bar)
        : button_(button), bar_(bar), id_(NextCommandId()) {
        TBBUTTON b{};
        b.iBitmap = button.ImageIndex(); // with no image list, nothing is drawn
        b.idCommand = id_;
        b.fsState = static_cast<BYTE>((button.Enabled() ? TBSTATE_ENABLED : 0) |
                                      (button.Visible() ? 0 : TBSTATE_HIDDEN));
        b.fsStyle = BTNS_BUTTON;
        b.iString = -1;
        SendMessageW(bar_.Handle(), TB_ADDBUTTONSW, 1, reinterpret_cast<LPARAM>(&b));
        bar_.Add(id_, button);
    }

    HWND BarHandle() const { return bar_.Handle(); }
    int Id() const { return id_; }

    ~ToolButtonPeer() override {
        bar_.Remove(id_);
        LRESULT index = SendMessageW(bar_.Handle(), TB_COMMANDTOINDEX, static_cast<WPARAM>(id_), 0);
        if (index >= 0) SendMessageW(bar_.Handle(), TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
    }

    void Changed(TControlChange what) override {
        switch (what) {
        case TControlChange::Enabled:
            SendMessageW(bar_.Handle(), TB_ENABLEBUTTON, static_cast<WPARAM>(id_),
                         MAKELPARAM(button_.Enabled(), 0));
            NotifyToolButton(EVENT_OBJECT_STATECHANGE, bar_.Handle(), button_);
            break;
        case TControlChange::Visible:
            SendMessageW(bar_.Handle(), TB_HIDEBUTTON, static_cast<WPARAM>(id_),
                         MAKELPARAM(!button_.Visible(), 0));
            NotifyToolButton(button_.Visible() ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE,
                             bar_.Handle(), button_);
            break;
        case TControlChange::Caption:
            // Not shown, but read: screen readers hear of it as of a window's new text.
            NotifyToolButton(EVENT_OBJECT_NAMECHANGE, bar_.Handle(), button_);
            break;
        default:
            break; // the bar lays its buttons out; no image is shown
        }
    }

private:
    TToolButton& button_;
    ToolBarPeer& bar_;
    int id_;
};

// A click reported to the window that holds the control: a push button, or a tool bar with the
// command id of one of its buttons.
void Command(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED || !lParam) return;
    ControlPeer* peer = ControlPeer::FromHandle(reinterpret_cast<HWND>(lParam));
    if (!peer) return;
    if (auto* bar = dynamic_cast<ToolBarPeer*>(peer)) {
        if (TToolButton* button = bar->ButtonById(LOWORD(wParam))) button->Click();
    } else if (dynamic_cast<ButtonPeer*>(peer)) {
        peer->Control().Click();
    }
}

// A notification from a control to the window that holds it; true when it was answered.
bool Notify(const NMHDR& header, LRESULT& result) {
    if (header.code != static_cast<UINT>(NM_CUSTOMDRAW)) return false;
    auto* bar = dynamic_cast<ToolBarPeer*>(ControlPeer::FromHandle(header.hwndFrom));
    return bar && bar->CustomDraw(*reinterpret_cast<const NMCUSTOMDRAW*>(&header), result);
}

} // namespace

// ---- The window procedure of our own windows ----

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

std::unique_ptr<IControlPeer> CreateFormPeer(TForm& form) {
    return std::make_unique<FormPeer>(form);
}

std::unique_ptr<IControlPeer> CreateWidgetPeer(TControl& control, TPeerKind kind) {
    switch (kind) {
    case TPeerKind::Button:
        return std::make_unique<ButtonPeer>(static_cast<TButton&>(control));
    case TPeerKind::ToolBar:
        return std::make_unique<ToolBarPeer>(static_cast<TToolBar&>(control));
    case TPeerKind::ToolButton: {
        TWinControl* parent = control.Parent();
        auto* bar = parent ? dynamic_cast<ToolBarPeer*>(parent->Peer()) : nullptr;
        if (!bar) return nullptr; // a tool button shows only on a tool bar
        return std::make_unique<ToolButtonPeer>(static_cast<TToolButton&>(control), *bar);
    }
    case TPeerKind::Label:
        return std::make_unique<LabelPeer>(static_cast<TLabel&>(control));
    case TPeerKind::Container:
        return std::make_unique<ContainerPeer>(static_cast<TWinControl&>(control));
    case TPeerKind::Form:
    case TPeerKind::NoPeer:
        break;
    }
    return nullptr;
}

bool ToolButtonRect(const TControl& button, RECT& rect) {
    auto* peer = dynamic_cast<ToolButtonPeer*>(button.Peer());
    return peer && SendMessageW(peer->BarHandle(), TB_GETRECT, static_cast<WPARAM>(peer->Id()),
                                reinterpret_cast<LPARAM>(&rect));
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
