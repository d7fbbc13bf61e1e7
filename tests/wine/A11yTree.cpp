// What a screen reader finds in a program's windows through the system's accessibility functions:
// for each shown top-level window with one of the given titles, its window object and, below it,
// the tree of client objects, one line each: depth, role, name, states. Child windows are listed
// by their client objects (what a screen reader reads for a control), simple elements by the
// parent's answers for their child id.
// With --press, it then does the default action of the K-th element (in that order) of this role
// and name, and exits with 3 if that failed.
// With --until, it lists the events a screen reader hears from the program after that (as
// "event KIND ROLE NAME", or "event KIND" when the object is gone), until one reads as EVENT.
//   a11ytree.exe OUTPUT.TXT [--press ROLE NAME K] [--until EVENT] TITLE...
#include <windows.h>

#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// With length -1 the size counts the terminator, so the string is made one shorter, and the second
// call's terminator lands on the string's own. A size of 1 is an empty text and 0 a failed
// conversion; both give an empty string, as does null.
std::string Utf8(const wchar_t* text) {
    if (!text) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, s.data(), size, nullptr, nullptr);
    return s;
}

// These words are also what --press and --until are matched against, so renaming one changes the
// command line. A role outside the list keeps its number, as in "role33".
std::string RoleName(long role) {
    switch (role) {
    case ROLE_SYSTEM_WINDOW:
        return "window";
    case ROLE_SYSTEM_CLIENT:
        return "client";
    case ROLE_SYSTEM_DIALOG:
        return "dialog";
    case ROLE_SYSTEM_PUSHBUTTON:
        return "push_button";
    case ROLE_SYSTEM_TOOLBAR:
        return "tool_bar";
    case ROLE_SYSTEM_STATICTEXT:
        return "text";
    case ROLE_SYSTEM_TITLEBAR:
        return "title_bar";
    case ROLE_SYSTEM_MENUBAR:
        return "menu_bar";
    case ROLE_SYSTEM_SCROLLBAR:
        return "scroll_bar";
    case ROLE_SYSTEM_GROUPING:
        return "grouping";
    case ROLE_SYSTEM_GRIP:
        return "grip";
    default:
        return "role" + std::to_string(role);
    }
}

// Names come in table order, joined by commas: focusable and focused together give
// "focused,focusable". Bits outside the table are dropped, and "-" fills the column when nothing
// is left.
std::string StateNames(long state) {
    const struct {
        long bit;
        const char* name;
    } names[] = {{STATE_SYSTEM_UNAVAILABLE, "unavailable"}, {STATE_SYSTEM_FOCUSED, "focused"},
                 {STATE_SYSTEM_PRESSED, "pressed"},         {STATE_SYSTEM_DEFAULT, "default"},
                 {STATE_SYSTEM_INVISIBLE, "invisible"},     {STATE_SYSTEM_OFFSCREEN, "offscreen"},
                 {STATE_SYSTEM_FOCUSABLE, "focusable"}};
    std::string s;
    for (const auto& n : names)
        if (state & n.bit) s += std::string(s.empty() ? "" : ",") + n.name;
    return s.empty() ? "-" : s;
}

// CHILDID_SELF asks about the object itself, any other id about a simple element that its parent
// answers for. A role or state that fails, or comes back as something other than an integer, reads
// "?".
void Describe(IAccessible* acc, long child, std::string& roleText, std::string& nameText,
              std::string& stateText) {
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    id.lVal = child;
    VARIANT role;
    VariantInit(&role);
    roleText = "?";
    if (SUCCEEDED(acc->get_accRole(id, &role)) && role.vt == VT_I4) roleText = RoleName(role.lVal);
    VariantClear(&role);
    BSTR name = nullptr;
    nameText = "(none)";
    // Compares with S_OK because S_FALSE counts as success but means there is no name. Real names
    // are quoted, so an empty one ("") stays distinct from "(none)".
    if (acc->get_accName(id, &name) == S_OK) nameText = "\"" + Utf8(name) + "\"";
    SysFreeString(name);
    VARIANT state;
    VariantInit(&state);
    stateText = "?";
    if (SUCCEEDED(acc->get_accState(id, &state)) && state.vt == VT_I4)
        stateText = StateNames(state.lVal);
    VariantClear(&state);
}

// The events a screen reader hears from the program, in order, until one reads as `until`.
struct Events {
    std::vector<std::string> lines;
    // The whole line as Heard builds it, quotes around the name included, but without the "event "
    // prefix: focus push_button "OK".
    std::string until;
    // Set by Heard and polled by the wait loop in main. This state is global because the hook
    // callback takes no pointer of the caller's.
    bool done = false;
} events;

// Runs on the thread that set the hook, while that thread handles messages, so it needs no lock.
// It can be entered again during its own calls to the other program.
void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                    DWORD) {
    const char* kind = event == EVENT_SYSTEM_FOREGROUND    ? "foreground"
                       : event == EVENT_OBJECT_FOCUS       ? "focus"
                       : event == EVENT_SYSTEM_DIALOGSTART ? "dialog_start"
                       : event == EVENT_SYSTEM_DIALOGEND   ? "dialog_end"
                       : event == EVENT_SYSTEM_ALERT       ? "alert"
                                                           : nullptr;
    // The hook covers a range of event numbers, so kinds that are not listed above arrive here too
    // and are dropped.
    if (!kind) return;
    // Its place first: asking the object below lets later events in.
    size_t at = events.lines.size();
    // Kept by index, not by reference: a nested call may append a line and move the vector's
    // storage.
    events.lines.push_back(kind);
    IAccessible* acc = nullptr;
    VARIANT id;
    VariantInit(&id);
    // When the object is already gone, the line stays as the bare kind, and it can still match the
    // awaited text.
    if (SUCCEEDED(AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                            static_cast<DWORD>(child), &acc, &id)) &&
        acc) {
        std::string role, name, states;
        Describe(acc, id.vt == VT_I4 ? id.lVal : CHILDID_SELF, role, name, states);
        events.lines[at] += " " + role + " " + name;
        acc->Release();
    }
    VariantClear(&id);
    if (events.lines[at] == events.until) events.done = true;
}

// Walks depth first, printing each element before its children, and presses the wanted one in
// passing. Lines after the pressed element therefore show the program as it is after the action.
struct Printer {
    FILE* out;
    // The element to press, if any: the `pressCount`-th with this role and name.
    std::string pressRole, pressName;
    // Counts down at each match and presses on reaching 0. With 2, the first match leaves 1 and
    // the second is pressed. Starting at 0 means that nothing is to be pressed.
    int pressCount = 0;
    // Stays S_FALSE if no element matched, which main treats as a failed press.
    HRESULT pressed = S_FALSE;

    void Line(int depth, IAccessible* acc, long child) {
        std::string role, name, states;
        Describe(acc, child, role, name, states);
        std::fprintf(out, "%d %s %s %s\n", depth, role.c_str(), name.c_str(), states.c_str());
        // The order of the tests matters: the count goes down only once role and name both match.
        // Quotes are added because Describe returns names quoted, so an element shown as (none)
        // cannot match.
        if (pressCount > 0 && role == pressRole && name == "\"" + pressName + "\"" &&
            --pressCount == 0) {
            VARIANT id;
            VariantInit(&id);
            id.vt = VT_I4;
            id.lVal = child;
            pressed = acc->accDoDefaultAction(id);
        }
    }

    // A client object and what it holds.
    void Client(int depth, IAccessible* acc, HWND self) {
        // The window in self is the one this object belongs to; it tells child windows from
        // elements of the same window further down.
        Line(depth, acc, CHILDID_SELF);
        long count = 0;
        if (FAILED(acc->get_accChildCount(&count)) || count <= 0) return;
        std::vector<VARIANT> children(static_cast<size_t>(count));
        long got = 0;
        if (FAILED(AccessibleChildren(acc, 0, count, children.data(), &got))) {
            std::fprintf(out, "%d AccessibleChildren failed\n", depth + 1);
            return;
        }
        // Goes by the number delivered, which may be smaller than the number asked for.
        for (long i = 0; i < got; ++i) {
            VARIANT& c = children[static_cast<size_t>(i)];
            // A simple element has no object of its own, so the parent is asked with the child's
            // id.
            if (c.vt == VT_I4) {
                Line(depth + 1, acc, c.lVal);
            } else if (c.vt == VT_DISPATCH && c.pdispVal) {
                IAccessible* child = nullptr;
                if (SUCCEEDED(c.pdispVal->QueryInterface(__uuidof(IAccessible),
                                                         reinterpret_cast<void**>(&child)))) {
                    // Stays null if the lookup fails, and the element is then printed like one
                    // that shares this window: a single line, without going below it.
                    HWND window = nullptr;
                    WindowFromAccessibleObject(child, &window);
                    IAccessible* client = nullptr;
                    // A child window: read through its client object, as for a control.
                    if (window && window != self &&
                        SUCCEEDED(AccessibleObjectFromWindow(
                            window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                            reinterpret_cast<void**>(&client))) &&
                        client) {
                        Client(depth + 1, client, window);
                        client->Release();
                    } else {
                        Line(depth + 1, child, CHILDID_SELF);
                    }
                    // Gives back the reference from QueryInterface; the one held by the variant is
                    // given back by VariantClear below.
                    child->Release();
                }
            }
            VariantClear(&c);
        }
    }
};

// Handed to Collect through the LPARAM of EnumWindows, so it has to outlive that call.
struct Search {
    std::vector<std::wstring> titles;
    std::vector<HWND> found;
};

// Returns TRUE in every case, since FALSE would end the enumeration. Titles must match exactly,
// and one longer than 255 characters is cut before it is compared.
BOOL CALLBACK Collect(HWND window, LPARAM data) {
    auto& search = *reinterpret_cast<Search*>(data);
    if (!IsWindowVisible(window)) return TRUE;
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    for (const std::wstring& t : search.titles)
        if (t == title) search.found.push_back(window);
    return TRUE;
}

} // namespace

int main() {
    int argc = 0;
    // Takes the arguments as UTF-16, so titles and names outside the ANSI code page arrive whole.
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc < 3) {
        std::fprintf(stderr, "usage: a11ytree OUTPUT TITLE...\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Search search;
    // Index of the first title. Each option moves it on: 6 after --press with its three values,
    // then 2 more for --until, so with both the titles start at 8 and --press has to come first.
    int first = 2;
    std::string pressRole, pressName;
    int pressCount = 0;
    if (argc >= 6 && std::wstring(argv[2]) == L"--press") {
        pressRole = Utf8(argv[3]);
        pressName = Utf8(argv[4]);
        pressCount = _wtoi(argv[5]);
        first = 6;
    }
    if (argc >= first + 3 && std::wstring(argv[first]) == L"--until") {
        events.until = Utf8(argv[first + 1]);
        first += 2;
    }
    for (int i = first; i < argc; ++i)
        search.titles.emplace_back(argv[i]);
    // Windows are gathered before anything is pressed, so one that the press opens is not listed
    // as a tree; it can show up only among the events.
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
    HWINEVENTHOOK hook = nullptr;
    if (!events.until.empty() && !search.found.empty()) {
        DWORD process = 0;
        GetWindowThreadProcessId(search.found.front(), &process);
        // Set before the tree is walked, because the press happens during the walk and its events
        // would otherwise be missed. It listens only to the process of the first window found.
        hook = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_OBJECT_FOCUS, nullptr, Heard, process, 0,
                               WINEVENT_OUTOFCONTEXT);
    }
    // Binary mode keeps line ends as a single \n.
    FILE* out = _wfopen(argv[1], L"wb");
    if (!out) return 2;
    Printer printer{out, pressRole, pressName, pressCount};
    // Looping over titles first puts the output in command-line order and not in the order the
    // windows were enumerated. The title is read again, so a window renamed since then is skipped.
    for (const std::wstring& title : search.titles) {
        for (HWND window : search.found) {
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (title != text) continue;
            IAccessible* acc = nullptr;
            HRESULT hr =
                AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_WINDOW),
                                           __uuidof(IAccessible), reinterpret_cast<void**>(&acc));
            if (FAILED(hr) || !acc) {
                std::fprintf(out, "0 no window object for \"%s\" (%08lx)\n", Utf8(text).c_str(),
                             static_cast<unsigned long>(hr));
                continue;
            }
            printer.Line(0, acc, CHILDID_SELF);
            acc->Release();
            IAccessible* client = nullptr;
            if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                  __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&client))) ||
                !client) {
                std::fprintf(out, "1 no client object\n");
                continue;
            }
            printer.Client(1, client, window);
            client->Release();
        }
    }
    if (hook) {
        // The signed difference stays right when the tick count wraps: from FFFFF000 the deadline
        // is 2A98, and subtracting still gives 15000.
        DWORD deadline = GetTickCount() + 15000;
        while (!events.done && static_cast<LONG>(deadline - GetTickCount()) > 0) {
            // Wakes at least every 100 ms, so the deadline is checked even when no message comes.
            // Draining the queue below is what lets the hook call Heard.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
        }
        UnhookWinEvent(hook);
        for (const std::string& line : events.lines)
            std::fprintf(out, "event %s\n", line.c_str());
        // A wait that runs out shows in the output only; the exit code does not depend on it.
        if (!events.done) std::fprintf(out, "event none heard as awaited\n");
    }
    std::fclose(out);
    CoUninitialize();
    // This pressCount is the number asked for, not the Printer's copy that counts down, so 0 means
    // no press was requested. Otherwise only an action that returned S_OK gives exit code 0.
    return printer.pressed == S_OK || pressCount == 0 ? 0 : 3;
}
