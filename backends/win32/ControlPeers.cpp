// The peers of the controls inside a form: push buttons of the BUTTON class, the common-controls
// tool bar and its buttons, labels, and a plain container for any other windowed control.
#include "win32/Win32Peers.h"

#include <uxtheme.h>
#include <vssym32.h>

#include "toolkit/Button.h"
#include "toolkit/Label.h"
#include "toolkit/ToolBar.h"

#include <algorithm>
#include <map>

namespace win32 {

namespace {

// The default button has the default push button's style, which draws its heavier frame.
class ButtonPeer : public ControlPeer {
public:
    explicit ButtonPeer(TButton& button) : ControlPeer(button), button_(button) {
        CreateChild(L"BUTTON", Type());
    }

    void Changed(TControlChange what) override {
        if (what == TControlChange::Appearance && Handle()) {
            DWORD style = static_cast<DWORD>(GetWindowLongW(Handle(), GWL_STYLE));
            SendMessageW(Handle(), BM_SETSTYLE, (style & 0xFFFF & ~BS_TYPEMASK) | Type(), TRUE);
        }
        ControlPeer::Changed(what);
    }

    void Clicked(int) override { button_.Click(); }

private:
    DWORD Type() const {
        return static_cast<DWORD>(button_.Default() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    }

    TButton& button_;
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

    // A bar given a font measures its buttons anew: the bar's button size goes back after.
    void ApplyFont() override {
        ControlPeer::ApplyFont();
        SetButtonSize();
    }

    // The bar reports a click on a button with the button's command id.
    void Clicked(int id) override {
        auto it = buttons_.find(id);
        if (it != buttons_.end()) it->second->Click();
    }

    bool Notified(const NMHDR& header, LRESULT& result) override {
        return header.code == static_cast<UINT>(NM_CUSTOMDRAW) &&
               CustomDraw(*reinterpret_cast<const NMCUSTOMDRAW*>(&header), result);
    }

    // Tool buttons answer to the command id the bar sends with a click.
    void Add(int id, TToolButton& button) { buttons_[id] = &button; }
    void Remove(int id) { buttons_.erase(id); }

protected:
    void Place() override {
        SetButtonSize(); // scaled with the form, with the bar's bounds
        ControlPeer::Place();
    }

private:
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
            break;
        case TControlChange::Visible:
            SendMessageW(bar_.Handle(), TB_HIDEBUTTON, static_cast<WPARAM>(id_),
                         MAKELPARAM(!button_.Visible(), 0));
            break;
        default:
            break; // the bar lays its buttons out; no caption or image is shown
        }
    }

private:
    TToolButton& button_;
    ToolBarPeer& bar_;
    int id_;
};

} // namespace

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

} // namespace win32
