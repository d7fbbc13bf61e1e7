// The desktop on Win32: window classes, the message loop and the dialog keys it hands the form,
// the screen and its resolution, and the desktop's registration.
#include "win32/Win32Peers.h"

#include "win32/Dpi.h"

#include "toolkit/Form.h"
#include "toolkit/Names.h"

#include <optional>

namespace win32 {

const wchar_t* const kFormClass = L"RelaytapForm";
const wchar_t* const kContainerClass = L"RelaytapContainer";

HINSTANCE Instance() {
    return GetModuleHandleW(nullptr);
}

namespace {

// The control that has the keyboard focus, if it is one of ours.
TWinControl* FocusedControl() {
    ControlPeer* peer = ControlPeer::FromHandle(GetFocus());
    return peer ? dynamic_cast<TWinControl*>(&peer->Control()) : nullptr;
}

} // namespace

bool FormKey(const MSG& message) {
    // With Alt held a key arrives as a system key (WM_SYSKEYDOWN): the menu's, never the form's.
    if (message.message != WM_KEYDOWN) return false;
    ControlPeer* peer = ControlPeer::FromHandle(GetAncestor(message.hwnd, GA_ROOT));
    auto* form = peer ? dynamic_cast<TForm*>(&peer->Control()) : nullptr;
    if (!form) return false;
    TDialogKey key;
    switch (message.wParam) {
    case VK_TAB:
        key = TDialogKey::Tab;
        break;
    case VK_RETURN:
        key = TDialogKey::Enter;
        break;
    case VK_ESCAPE:
        key = TDialogKey::Escape;
        break;
    default:
        return false;
    }
    TModifierKeys held{.shift = GetKeyState(VK_SHIFT) < 0,
                       .ctrl = GetKeyState(VK_CONTROL) < 0,
                       .alt = GetKeyState(VK_MENU) < 0,
                       .meta = GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0};
    return form->DialogKey(key, held, FocusedControl());
}

TFrameExtents FrameExtentsAt(const TForm& form, int pixelsPerInch) {
    auto [style, exStyle] = FormStyles(form);
    RECT r = dpi::Frame(style, exStyle, pixelsPerInch);
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right),
            static_cast<int>(r.bottom)};
}

int MonitorPixelsPerInch(const TForm& form) {
    if (auto* peer = dynamic_cast<ControlPeer*>(form.Peer()); peer && peer->Handle())
        return dpi::ForWindow(peer->Handle());
    RECT place{form.Left(), form.Top(), form.Left() + form.Width(), form.Top() + form.Height()};
    return dpi::ForRect(place);
}

TFrameExtents FrameExtentsFor(const TForm& form) {
    return FrameExtentsAt(form, MonitorPixelsPerInch(form));
}

namespace {

class Win32Desktop : public IDesktop {
public:
    Win32Desktop() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);

        WNDCLASSEXW form{};
        form.cbSize = sizeof form;
        form.style = CS_DBLCLKS;
        form.lpfnWndProc = &WindowProc;
        form.hInstance = Instance();
        // The program's icon for every form; a program without one gets none.
        form.hIcon = LoadIconW(Instance(), L"MAINICON");
        form.hIconSm = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON),
                                                     GetSystemMetrics(SM_CYSMICON), 0));
        form.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
        form.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        form.lpszClassName = kFormClass;
        RegisterClassExW(&form);

        WNDCLASSEXW container = form;
        container.style = 0;
        container.hIcon = container.hIconSm = nullptr;
        container.lpszClassName = kContainerClass;
        RegisterClassExW(&container);
    }

    ~Win32Desktop() override {
        UnregisterClassW(kContainerClass, Instance());
        UnregisterClassW(kFormClass, Instance());
    }

    std::unique_ptr<IControlPeer> CreatePeer(TControl& control, TPeerKind kind) override {
        if (kind == TPeerKind::Form) return CreateFormPeer(static_cast<TForm&>(control));
        return CreateWidgetPeer(control, kind);
    }

    // GetMessage sleeps until there is something: no CPU while idle.
    void WaitAndDispatch() override {
        MSG message;
        BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            if (Application) Application->Terminate();
            return;
        }
        Dispatch(message);
    }

    void DispatchPending() override {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (Application) Application->Terminate();
                return;
            }
            Dispatch(message);
        }
    }

    // The primary monitor's, where the message box opens (centred on the screen); asked each
    // time, since the user may change the scaling while the program runs.
    int PixelsPerInch() const override { return dpi::Primary(); }
    int FormPixelsPerInch(const TForm& form) const override { return MonitorPixelsPerInch(form); }

    TExtent ScreenSize() const override {
        return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }

    TFrameExtents FrameExtents(const TForm& form) override { return FrameExtentsFor(form); }
    TFrameExtents FrameExtentsAt(const TForm& form, int pixelsPerInch) override {
        return win32::FrameExtentsAt(form, pixelsPerInch);
    }

    TExtent TextExtent(const TFont& font, std::string_view text) override {
        return MeasureText(font, text);
    }

    bool ShowMainForm(TForm& form) override {
        win32::ShowMainForm(form);
        return true;
    }

    FontCache& Fonts() { return fonts_; }
    int NextCommandId() { return nextCommandId_++; }

private:
    static void Dispatch(MSG& message) {
        bool used = false;
        if (!Guarded([&] { used = FormKey(message); }) || used) return;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    FontCache fonts_;
    int nextCommandId_ = 100;
};

std::unique_ptr<IDesktop> MakeDesktop() {
    return std::make_unique<Win32Desktop>();
}

// Peers exist only while the desktop that made them does.
Win32Desktop& TheDesktop() {
    return static_cast<Win32Desktop&>(*CurrentDesktop());
}

std::string ProgramFilePath() {
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (n == 0 || n >= sizeof path / sizeof path[0]) return {};
    return Utf8(std::wstring_view(path, n));
}

// The build links the program's data in as RCDATA resources of its own module.
std::optional<ResourceData> ModuleResource(std::string_view name) {
    if (!names::IsIdentifier(name)) return std::nullopt;
    std::wstring wide(name.begin(), name.end()); // identifiers are ASCII
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, wide.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!info) return std::nullopt;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return std::nullopt;
    return ResourceData(static_cast<const std::uint8_t*>(data), SizeofResource(module, info));
}

// A windowed program has no console to speak of: besides stderr, a system message box, which
// needs none of our own windows.
void ShowFatal(const std::string& program, const std::string& message) {
    MessageBoxW(nullptr, Wide(message).c_str(), Wide(program).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// Linking this library is what gives a program its desktop.
const bool registered = (RegisterDesktop({.create = &MakeDesktop,
                                          .programFile = &ProgramFilePath,
                                          .moduleResource = &ModuleResource,
                                          .showFatal = &ShowFatal}),
                         true);

} // namespace

HFONT FontHandle(const TFont& font) {
    return TheDesktop().Fonts().Handle(font);
}
int NextCommandId() {
    return TheDesktop().NextCommandId();
}

} // namespace win32
