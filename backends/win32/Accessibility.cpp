// What screen readers read through the system's accessibility API (IAccessible): the system's
// own objects for our windows, with role, name and states answered from the toolkit's accessible
// description, so that they read as on any other desktop. A tool bar's buttons are no windows:
// the bar's object answers for them as its simple elements. What the system cannot see happen is
// told from the toolkit's accessible events. Nothing of this runs until a client asks a window for
// its object.
#include "win32/Win32Peers.h"

#include <oleacc.h>

#include "toolkit/Accessible.h"
#include "toolkit/AccessibleEvents.h"
#include "toolkit/Form.h"
#include "toolkit/ToolBar.h"

#include <algorithm>
#include <new>

namespace win32 {

namespace {

// Posted to a window of ours after a client asked for an action: runs it from the loop.
constexpr UINT kRunAccessibleActions = WM_APP + 0x2a;

long SystemRole(TAccessibleRole role) {
    switch (role) {
    case TAccessibleRole::Frame:
        return ROLE_SYSTEM_CLIENT;
    case TAccessibleRole::Dialog:
    // The system's own message boxes are dialogs (ROLE_SYSTEM_ALERT is for an alert that is no
    // window of its own), and screen readers read a dialog's text as it opens.
    case TAccessibleRole::Alert:
        return ROLE_SYSTEM_DIALOG;
    case TAccessibleRole::PushButton:
        return ROLE_SYSTEM_PUSHBUTTON;
    case TAccessibleRole::ToolBar:
        return ROLE_SYSTEM_TOOLBAR;
    case TAccessibleRole::Label:
        return ROLE_SYSTEM_STATICTEXT;
    case TAccessibleRole::Panel:
        break;
    }
    return ROLE_SYSTEM_CLIENT;
}

// The states the description decides, over those the system found (offscreen, say).
long SystemState(const TControl& control, long system) {
    TAccessibleStates s = AccessibleStates(control);
    long state = system & ~(STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE |
                            STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_DEFAULT);
    if (!s.enabled) state |= STATE_SYSTEM_UNAVAILABLE;
    if (!s.showing) state |= STATE_SYSTEM_INVISIBLE;
    if (s.focusable) state |= STATE_SYSTEM_FOCUSABLE;
    if (s.focused) state |= STATE_SYSTEM_FOCUSED;
    if (s.isDefault) state |= STATE_SYSTEM_DEFAULT;
    if (dynamic_cast<const TForm*>(&control) && !control.Parent())
        // A form's window holds the focus when no control inside has it.
        state |= system & (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_FOCUSABLE);
    return state;
}

BSTR Bstr(const std::string& text) {
    std::wstring wide = Wide(text);
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

// The object of one of our windows: the system's object for it (`inner_`) with the answers the
// description gives. It holds the window, never the control: a client may keep it after the
// control is gone, and then it answers that it is disconnected.
class Proxy final : public IAccessible, public IOleWindow {
public:
    Proxy(HWND window, IAccessible* inner, bool windowObject)
        : window_(window), inner_(inner), windowObject_(windowObject) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible))
            *out = static_cast<IAccessible*>(this);
        else if (iid == __uuidof(IOleWindow))
            *out = static_cast<IOleWindow*>(this);
        else if (iid == __uuidof(IEnumVARIANT) && !Bar())
            // The child windows, as the system lists them; a bar's buttons are listed by id.
            return inner_->QueryInterface(iid, out);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG left = InterlockedDecrement(&references_);
        if (left == 0) {
            inner_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // IDispatch: the IAccessible methods are called directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
        if (!window) return E_POINTER;
        *window = window_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return inner_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count) return E_POINTER;
        TToolBar* bar = Bar();
        if (!bar) return inner_->get_accChildCount(count);
        *count = static_cast<long>(AccessibleChildren(*bar).size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!Bar()) return inner_->get_accChild(child, out);
        return Element(child) ? S_FALSE : E_INVALIDARG; // simple elements
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        TControl* control = Target(child);
        if (!control) return Missing(child);
        return Answer(name, Bstr(AccessibleName(*control)));
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (IsSelf(child)) return inner_->get_accValue(child, value);
        return Element(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        if (IsSelf(child)) return inner_->get_accDescription(child, text);
        return Element(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role) return E_POINTER;
        VariantInit(role);
        TControl* control = Target(child);
        if (!control) return Missing(child);
        role->vt = VT_I4;
        role->lVal = windowObject_ ? ROLE_SYSTEM_WINDOW : SystemRole(AccessibleRole(*control));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state) return E_POINTER;
        VariantInit(state);
        TControl* control = Target(child);
        if (!control) return Missing(child);
        long system = 0;
        VARIANT found;
        VariantInit(&found);
        if (IsSelf(child) && SUCCEEDED(inner_->get_accState(child, &found)) && found.vt == VT_I4)
            system = found.lVal;
        VariantClear(&found);
        state->vt = VT_I4;
        state->lVal = SystemState(*control, system);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        if (IsSelf(child)) return inner_->get_accHelp(child, help);
        return Element(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        if (IsSelf(child)) return inner_->get_accHelpTopic(file, child, topic);
        return Element(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
        if (IsSelf(child)) return inner_->get_accKeyboardShortcut(child, keys);
        return Element(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return inner_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return inner_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        if (!action) return E_POINTER;
        *action = nullptr;
        TControl* control = Target(child);
        if (!control) return Missing(child);
        if (windowObject_ || AccessibleActions(*control).empty())
            return IsSelf(child) ? inner_->get_accDefaultAction(child, action)
                                 : DISP_E_MEMBERNOTFOUND;
        return Answer(action, SysAllocString(L"Press"));
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        if (IsSelf(child)) return inner_->accSelect(flags, child);
        return Element(child) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        if (IsSelf(child)) return inner_->accLocation(left, top, width, height, child);
        TControl* control = Element(child);
        if (!control) return E_INVALIDARG;
        if (!left || !top || !width || !height) return E_POINTER;
        RECT r;
        if (!ToolButtonRect(*control, r)) return S_FALSE;
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&r), 2);
        *left = r.left, *top = r.top, *width = r.right - r.left, *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (IsSelf(start)) return inner_->accNavigate(direction, start, end);
        return Element(start) ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override {
        if (!hit) return E_POINTER;
        TToolBar* bar = Bar();
        if (bar) {
            POINT p{x, y};
            ScreenToClient(window_, &p);
            long id = 0;
            for (TControl* button : AccessibleChildren(*bar)) {
                ++id;
                RECT r;
                if (ToolButtonRect(*button, r) && PtInRect(&r, p)) {
                    VariantInit(hit);
                    hit->vt = VT_I4;
                    hit->lVal = id;
                    return S_OK;
                }
            }
        }
        return inner_->accHitTest(x, y, hit);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        TControl* control = Target(child);
        if (!control) return Missing(child);
        if (windowObject_ || AccessibleActions(*control).empty())
            return IsSelf(child) ? inner_->accDoDefaultAction(child) : DISP_E_MEMBERNOTFOUND;
        // Queued, and answered at once: the click may open a modal box.
        if (!AccessibleDoAction(*control, 0)) return E_FAIL;
        PostMessageW(window_, kRunAccessibleActions, 0, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    virtual ~Proxy() = default;

    static bool IsSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }

    // The control of the window, while it has one.
    TControl* Self() const {
        ControlPeer* peer = IsWindow(window_) ? ControlPeer::FromHandle(window_) : nullptr;
        return peer ? &peer->Control() : nullptr;
    }

    TToolBar* Bar() const { return windowObject_ ? nullptr : dynamic_cast<TToolBar*>(Self()); }

    // A tool bar's button by its child id (1 on).
    TControl* Element(const VARIANT& child) const {
        TToolBar* bar = Bar();
        if (!bar || child.vt != VT_I4 || child.lVal < 1) return nullptr;
        std::vector<TControl*> buttons = AccessibleChildren(*bar);
        if (static_cast<size_t>(child.lVal) > buttons.size()) return nullptr;
        return buttons[static_cast<size_t>(child.lVal) - 1];
    }

    TControl* Target(const VARIANT& child) const { return IsSelf(child) ? Self() : Element(child); }

    HRESULT Missing(const VARIANT& child) const {
        return IsSelf(child) ? CO_E_OBJNOTCONNECTED : E_INVALIDARG;
    }

    static HRESULT Answer(BSTR* out, BSTR text) {
        *out = text;
        return text ? S_OK : E_OUTOFMEMORY;
    }

    LONG references_ = 1;
    HWND window_;
    IAccessible* inner_;
    bool windowObject_;
};

// Once, on the first request: the objects handed out live in this thread's apartment.
bool ComReady() {
    static const bool ready = [] {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
    }();
    return ready;
}

// A form's window object and the client object of each of our windows.
bool AnswerGetObject(HWND window, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    auto id = static_cast<LONG>(static_cast<DWORD>(lParam));
    ControlPeer* peer = ControlPeer::FromHandle(window);
    if (!peer) return false;
    bool form = dynamic_cast<TForm*>(&peer->Control()) && !peer->Control().Parent();
    bool windowObject = id == OBJID_WINDOW;
    if (id != OBJID_CLIENT && !(windowObject && form)) return false;
    if (!ComReady()) return false;
    IAccessible* inner = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, id, __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&inner))) ||
        !inner)
        return false;
    auto* proxy = new (std::nothrow) Proxy(window, inner, windowObject);
    if (!proxy) {
        inner->Release();
        return false;
    }
    LRESULT answer =
        LresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(proxy));
    proxy->Release();
    if (FAILED(static_cast<HRESULT>(answer))) return false;
    result = answer;
    return true;
}

// A control that is no window of its own (a tool bar's button) told as its parent window's
// simple element.
void NotifyElement(DWORD event, const TControl& control) {
    TControl* parent = control.Parent();
    if (!control.HasPeer() || dynamic_cast<ControlPeer*>(control.Peer()) || !parent) return;
    auto* parentPeer = dynamic_cast<ControlPeer*>(parent->Peer());
    if (!parentPeer || !IsWinEventHookInstalled(event)) return;
    std::vector<TControl*> elements = AccessibleChildren(*parent);
    auto at = std::find(elements.begin(), elements.end(), &control);
    if (at == elements.end()) return;
    NotifyWinEvent(event, parentPeer->Handle(), OBJID_CLIENT,
                   static_cast<LONG>(at - elements.begin()) + 1);
}

// The window of a form that reads as a dialog, a message box included, which the system
// announces only for its own dialog windows (its message boxes with dialog start too, no alert
// event); null for any other control.
HWND DialogWindow(const TControl& control) {
    auto* form = dynamic_cast<const TForm*>(&control);
    if (!form || form->Parent()) return nullptr;
    TAccessibleRole role = AccessibleRole(*form);
    if (role != TAccessibleRole::Dialog && role != TAccessibleRole::Alert) return nullptr;
    auto* peer = dynamic_cast<ControlPeer*>(form->Peer());
    return peer ? peer->Handle() : nullptr;
}

// What the system cannot tell screen readers itself. The toolkit tells a showing before the peer
// shows the window, so that a dialog is announced before its activation moves the focus into it.
class Observer final : public IAccessibleObserver {
public:
    void Notify(TControl& control, TAccessibleEvent event, TControl*) override {
        switch (event) {
        case TAccessibleEvent::Shown:
        case TAccessibleEvent::Hidden: {
            bool shown = event == TAccessibleEvent::Shown;
            if (HWND dialog = DialogWindow(control))
                NotifyWinEvent(shown ? EVENT_SYSTEM_DIALOGSTART : EVENT_SYSTEM_DIALOGEND, dialog,
                               OBJID_WINDOW, CHILDID_SELF);
            else
                NotifyElement(shown ? EVENT_OBJECT_SHOW : EVENT_OBJECT_HIDE, control);
            break;
        }
        case TAccessibleEvent::NameChanged:
            // A tool button's caption is not shown, but read: told as a window's new text is.
            NotifyElement(EVENT_OBJECT_NAMECHANGE, control);
            break;
        case TAccessibleEvent::StateChanged:
            NotifyElement(EVENT_OBJECT_STATECHANGE, control);
            break;
        default:
            break; // the system tells of our windows' focus, activation and the rest
        }
    }

    // The object that queued the action posts the run to its window (accDoDefaultAction): a
    // window's message is dispatched by any loop, the system's own too.
    void ActionQueued() override {}
};

Observer observer;

LRESULT CALLBACK AccessibilitySubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR, DWORD_PTR) {
    if (message == WM_GETOBJECT) {
        // From the first request on, a client is there to hear of changes.
        SetAccessibleObserver(&observer);
        LRESULT result = 0;
        bool answered = false;
        Guarded([&] { answered = AnswerGetObject(window, wParam, lParam, result); });
        if (answered) return result;
    } else if (message == kRunAccessibleActions) {
        RunQueuedAccessibleActions();
        return 0;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

} // namespace

void AnswerAccessibility(HWND window) {
    SetWindowSubclass(window, AccessibilitySubclass, 0, 0);
}

} // namespace win32
