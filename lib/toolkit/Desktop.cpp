#include "toolkit/Desktop.h"

#include <cstdio>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

constinit TDesktopBinding binding;
// Not a unique_ptr: nothing may run at exit on its own; the application frees it in order.
constinit IDesktop* desktop = nullptr;
constinit bool desktopTried = false;

} // namespace

void RegisterDesktop(const TDesktopBinding& b) {
    binding = b;
    // Asked for before there was a binding: the next call may make one now.
    if (!desktop) desktopTried = false;
}

const TDesktopBinding& RegisteredBinding() {
    return binding;
}

IDesktop* CurrentDesktop() {
    if (!desktopTried) {
        desktopTried = true;
        if (binding.create) desktop = binding.create().release();
    }
    return desktop;
}

bool DesktopMade() {
    return desktop != nullptr;
}

void ReleaseDesktop() {
    delete desktop;
    desktop = nullptr;
    desktopTried = false;
}

std::string ProgramFile() {
    if (binding.programFile) return binding.programFile();
#ifndef _WIN32
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) return std::string(path, static_cast<std::size_t>(n));
#endif
    return {};
}

std::string ProgramName() {
#if defined(__GLIBC__)
    // The name it was run by, as users see it in their shell.
    return program_invocation_short_name;
#else
    std::string file = ProgramFile();
    std::string name = file.substr(file.find_last_of("/\\") + 1);
    return name.substr(0, name.rfind('.'));
#endif
}

void PrintError(std::string_view message) {
    std::string name = ProgramName();
    std::fprintf(stderr, "%s: %.*s\n", name.c_str(), static_cast<int>(message.size()),
                 message.data());
    std::fflush(stderr);
}
