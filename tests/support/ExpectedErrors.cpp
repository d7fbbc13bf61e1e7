/*
 * Installs one process-wide Xlib error handler that drops errors from registered displays and
 * hands the rest to the handler it displaced.
 */
#include "ExpectedErrors.h"

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace xharness {

namespace {

std::mutex errorMutex;
std::set<Display*> ourDisplays;
XErrorHandler previousHandler = nullptr;

// The lock ends before the chained call, so the mutex is not held in foreign code.
int OnXError(Display* display, XErrorEvent* event) {
    {
        std::lock_guard lock(errorMutex);
        if (ourDisplays.count(display)) return 0;
    }
    return previousHandler ? previousHandler(display, event) : 0;
}

} // namespace

void EnsureErrorHandler() {
    XErrorHandler previous = XSetErrorHandler(&OnXError);
    // Saving our own handler as the previous one would make OnXError call itself endlessly.
    if (previous != &OnXError) {
        std::lock_guard lock(errorMutex);
        previousHandler = previous;
    }
}

void ExpectErrorsOn(void* display) {
    {
        std::lock_guard lock(errorMutex);
        ourDisplays.insert(static_cast<Display*>(display));
    }
    EnsureErrorHandler();
}

void ForgetErrorsOn(void* display) {
    std::lock_guard lock(errorMutex);
    ourDisplays.erase(static_cast<Display*>(display));
}

} // namespace xharness
