// Starts a program as a shell would with a chosen show state (STARTUPINFO's wShowWindow), waits
// for it and exits with its exit status: how the Wine tests start the program maximised or
// minimised.   launch.exe maximized|minnoactive|minimized|normal PROGRAM.EXE
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    struct {
        const char* name;
        WORD show;
    } const states[] = {{"maximized", SW_SHOWMAXIMIZED},
                        {"minnoactive", SW_SHOWMINNOACTIVE},
                        {"minimized", SW_SHOWMINIMIZED},
                        {"normal", SW_SHOWNORMAL}};
    const WORD* show = nullptr;
    for (const auto& s : states)
        if (argc == 3 && std::strcmp(argv[1], s.name) == 0) show = &s.show;
    if (!show) {
        std::fprintf(stderr, "usage: launch maximized|minnoactive|minimized|normal PROGRAM\n");
        return 2;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = *show;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(argv[2], nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::fprintf(stderr, "launch: cannot start %s (error %lu)\n", argv[2], GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
