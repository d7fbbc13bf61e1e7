// Opens the desktop, then becomes printenv DESKTOP_STARTUP_ID: its status says whether a program
// started after the desktop opened would still see the launcher's token (0) or not (1).
#include "toolkit/Desktop.h"

#include <unistd.h>

int main() {
    if (!CurrentDesktop()) return 2;
    execlp("printenv", "printenv", "DESKTOP_STARTUP_ID", static_cast<char*>(nullptr));
    return 3;
}
