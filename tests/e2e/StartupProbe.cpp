// Opens the desktop, then runs printenv DESKTOP_STARTUP_ID as a program it started, and ends with
// its status: whether a program started after the desktop opened would still see the launcher's
// token (0) or not (1). Started, not exec'd in its place: the desktop's threads may still be at
// work, and a program does not replace itself under them.
#include "toolkit/Desktop.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int main() {
    if (!CurrentDesktop()) return 2;
    char name[] = "printenv", variable[] = "DESKTOP_STARTUP_ID";
    char* argv[] = {name, variable, nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "printenv", nullptr, nullptr, argv, environ) != 0) return 3;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 3;
    return WEXITSTATUS(status);
}
