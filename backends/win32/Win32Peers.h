// Shared by the Win32 desktop's own files; nothing outside backends/win32/ includes this.
#pragma once

#include "toolkit/Application.h"
#include "toolkit/Control.h"
#include "toolkit/Desktop.h"
#include "toolkit/Graphics.h"
#include "win32/FontFallback.h"
#include "win32/WindowsApi.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

class TForm;

namespace win32 {

HINSTANCE Instance();
// The window classes of our own windows: forms, and containers inside them.
extern const wchar_t* const kFormClass;
extern const wchar_t* const kContainerClass;
LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

// The fonts made for the component tree's fonts, one per name, height and style; freed with the
// cache.
class FontCache {
public:
    FontCache() = default;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;
    ~FontCache();
    HFONT Handle(const TFont& font);

private:
    using Key = std::tuple<std::string, int, bool, bool, bool, bool>;
    std::map<Key, HFONT> fonts_;
};
// The size `text` takes in `font`, as a control draws it.
TExtent MeasureText(const TFont& font, std::string_view text);

// The desktop's caches, which live as long as it does: the font made for a font of the
// component tree, and the command ids that controls report their clicks with.
HFONT FontHandle(const TFont& font);
int NextCommandId();

// What every peer shares: one window, placed inside its parent's window, mirroring the control.
class ControlPeer : public IControlPeer {
public:
    explicit ControlPeer(TControl& control) : control_(control) {}
    ~ControlPeer() override;

    TControl& Control() const { return control_; }
    HWND Handle() const { return handle_; }
    // The peer whose window this is, if it is one of ours.
    static ControlPeer* FromHandle(HWND window);

    void Changed(TControlChange what) override;
    bool Focused() const override { return handle_ && GetFocus() == handle_; }

    // Our own window classes' messages; false leaves a message to the default handling.
    virtual bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }
    // What the control's window reports to the window that holds it: a click (BN_CLICKED, with
    // the command id it came with) and a notification (WM_NOTIFY; true when answered).
    virtual void Clicked(int /*id*/) {}
    virtual bool Notified(const NMHDR&, LRESULT&) { return false; }
    // Gives the window the control's font, or a face that has its caption's glyphs.
    virtual void ApplyFont();

protected:
    // Makes the window as a child of the parent control's window, where the control says.
    void CreateChild(const wchar_t* windowClass, DWORD style, DWORD exStyle = 0);
    // Adopts a window made elsewhere (a form's) and links it back to this peer.
    void Adopt(HWND window);
    // The parent control's window (the form's client area or a container).
    HWND ParentHandle() const;
    virtual void Place();

private:
    TControl& control_;
    HWND handle_ = nullptr;
    // The face the caption is drawn in when the control's font lacks its glyphs; freed after
    // the window, which uses it till then.
    FallbackFont fallback_;
};

// The peers of each kind; which kind a control gets is the control's to say (PeerKind).
std::unique_ptr<IControlPeer> CreateFormPeer(TForm& form);
std::unique_ptr<IControlPeer> CreateWidgetPeer(TControl& control, TPeerKind kind);

// The window styles of a form's window: its border style's frame.
struct WindowStyles {
    DWORD style = 0, exStyle = 0;
};
WindowStyles FormStyles(const TForm& form);
// The frame Windows puts around a form of this border style: on the monitor that shows it, or
// at a given resolution.
TFrameExtents FrameExtentsFor(const TForm& form);
TFrameExtents FrameExtentsAt(const TForm& form, int pixelsPerInch);
// The resolution of the monitor that shows the form, or would show it at its place.
int MonitorPixelsPerInch(const TForm& form);
// Shows the main form in the show state the program was started with.
void ShowMainForm(TForm& form);
// Keys a form answers itself (Tab, Enter, Escape) before the focused control sees them; true
// when the message was used.
bool FormKey(const MSG& message);
// Makes the window answer screen readers from the control's accessible description; the first
// request also starts telling them of the changes the system cannot see.
void AnswerAccessibility(HWND window);
// Where a tool button is inside its bar's window; false when it is not on one.
bool ToolButtonRect(const TControl& button, RECT& rect);

} // namespace win32
