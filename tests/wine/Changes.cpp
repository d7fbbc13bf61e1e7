// Changes made to the program's Form1 while it is shown, as the native controls and a screen
// reader have them (a console program), one line each: "STAGE WHAT VALUES". The Wine tests see
// the screen through X, where neither a button's style, a tool bar's button size nor the events
// about a tool bar's buttons can be read.
//
//   changes.exe   reports showform2's default style and the tool bar's button size and second
//                 button's place ("before ..."); makes showform2 the default button and the tool
//                 bar's buttons 40 x 30 ("after ..."), then showform2 an ordinary button again
//                 ("undone ..."). Then, as a screen reader hears them, ToolButton2 disabled,
//                 enabled, renamed, hidden and shown: "STAGE EVENT NAME STATES" for each event
//                 about a button of the bar.
#include "Unit1.h"
#include "toolkit/Application.h"

// The system's headers after the library's, whose names their macros would clash with.
#include "win32/Win32Peers.h"

#include <oleacc.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace {

HWND HandleOf(const TControl& control) {
    auto* peer = dynamic_cast<win32::ControlPeer*>(control.Peer());
    return peer ? peer->Handle() : nullptr;
}

void Report(const char* stage) {
    Application->ProcessMessages();
    LONG style = GetWindowLongW(HandleOf(*Form1->showform2), GWL_STYLE);
    std::printf("%s showform2.default %d\n", stage, (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    HWND bar = HandleOf(*Form1->ToolBar1);
    auto size = static_cast<DWORD>(SendMessageW(bar, TB_GETBUTTONSIZE, 0, 0));
    RECT second{};
    SendMessageW(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second));
    std::printf("%s ToolBar1.buttons %d %d %ld\n", stage, LOWORD(size), HIWORD(size), second.left);
    std::fflush(stdout);
}

struct Event {
    DWORD kind;
    HWND window;
    LONG object, child;
};
std::vector<Event> heard;

void CALLBACK Hear(HWINEVENTHOOK, DWORD kind, HWND window, LONG object, LONG child, DWORD, DWORD) {
    heard.push_back({kind, window, object, child});
}

const char* KindName(DWORD kind) {
    switch (kind) {
    case EVENT_OBJECT_SHOW:
        return "show";
    case EVENT_OBJECT_HIDE:
        return "hide";
    case EVENT_OBJECT_STATECHANGE:
        return "state_change";
    case EVENT_OBJECT_NAMECHANGE:
        return "name_change";
    default:
        return "other";
    }
}

// The events about the bar's buttons since the last report, each read through the object the
// event names, as a screen reader does.
void ReportHeard(const char* stage) {
    Application->ProcessMessages();
    HWND bar = HandleOf(*Form1->ToolBar1);
    for (const Event& e : std::exchange(heard, {})) {
        if (e.window != bar || e.child == CHILDID_SELF) continue;
        IAccessible* object = nullptr;
        VARIANT child;
        VariantInit(&child);
        std::string name = "(none)", states = "?";
        if (SUCCEEDED(AccessibleObjectFromEvent(e.window, static_cast<DWORD>(e.object),
                                                static_cast<DWORD>(e.child), &object, &child)) &&
            object) {
            BSTR text = nullptr;
            if (object->get_accName(child, &text) == S_OK) name = win32::Utf8(text);
            SysFreeString(text);
            VARIANT state;
            VariantInit(&state);
            if (SUCCEEDED(object->get_accState(child, &state)) && state.vt == VT_I4)
                states = state.lVal & STATE_SYSTEM_UNAVAILABLE ? "unavailable"
                         : state.lVal & STATE_SYSTEM_INVISIBLE ? "invisible"
                                                               : "-";
            object->Release();
        }
        VariantClear(&child);
        std::printf("%s %s %s %s\n", stage, KindName(e.kind), name.c_str(), states.c_str());
    }
    std::fflush(stdout);
}

} // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->Show();
    Report("before");
    Form1->showform2->SetDefault(true);
    Form1->ToolBar1->SetButtonWidth(40);
    Form1->ToolBar1->SetButtonHeight(30);
    Report("after");
    Form1->showform2->SetDefault(false);
    Report("undone");

    // A screen reader asks for the bar's object first: from then on it hears of changes.
    IAccessible* bar = nullptr;
    if (SUCCEEDED(
            AccessibleObjectFromWindow(HandleOf(*Form1->ToolBar1), static_cast<DWORD>(OBJID_CLIENT),
                                       __uuidof(IAccessible), reinterpret_cast<void**>(&bar))))
        bar->Release();
    HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_NAMECHANGE, nullptr, Hear,
                                         GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    TToolButton& button = *Form1->ToolButton2;
    button.SetEnabled(false);
    ReportHeard("disabled");
    button.SetEnabled(true);
    ReportHeard("enabled");
    button.SetCaption("renamed");
    ReportHeard("renamed");
    button.SetVisible(false);
    ReportHeard("hidden");
    button.SetVisible(true);
    ReportHeard("shown");
    UnhookWinEvent(hook);
    return 0;
}
