// Changes made to the program's Form1 while it is shown, as the native controls have them (a
// console program), one line each: "STAGE WHAT VALUES". The Wine tests see the screen through X,
// where neither a button's style nor a tool bar's button size can be read.
//
//   changes.exe   reports showform2's default style and the tool bar's button size and second
//                 button's place ("before ..."); makes showform2 the default button and the tool
//                 bar's buttons 40 x 30 ("after ..."), then showform2 an ordinary button again
//                 ("undone ...").
#include "Unit1.h"
#include "toolkit/Application.h"

// The system's headers after the library's, whose names their macros would clash with.
#include "win32/Win32Peers.h"

#include <cstdio>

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

} // namespace

int main() {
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

    return 0;
}
