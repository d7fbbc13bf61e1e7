// When assistive technology is on, loads the accessibility module, whose wait the desktop's loop
// then waits in.
// Until then nothing of it is loaded: GLib, ATK and the bridge stay out of the process.
//
// "On" is what the desktop says: the accessibility bus's address on the root window
// (AT_SPI_BUS, set by the bus launcher when the desktop starts its accessibility services) read
// over the X connection we already have, so there is nothing to wait on; it is watched, so a
// screen reader started later brings the module up then. RELAYTAP_ACCESSIBILITY=1 forces it on,
// =0 off; NO_AT_BRIDGE (the desktop-wide switch) keeps it off.
#include "fltk/AccessibilityLoader.h"

#include "fltk/Accessibility.h"
#include "fltk/FltkPeers.h"
#include "fltk/ModuleFile.h"

#include "toolkit/Desktop.h"
#include "x11/XProperty.h"

#include <FL/x.H>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace fltk {

AccessibilityLoader::Wanted AccessibilityLoader::FromEnvironment() {
    const char* forced = std::getenv("RELAYTAP_ACCESSIBILITY");
    if (forced && std::strcmp(forced, "0") == 0) return Wanted::Never;
    if (forced && std::strcmp(forced, "1") == 0) return Wanted::Forced;
    const char* off = std::getenv("NO_AT_BRIDGE");
    if (off && std::strcmp(off, "0") != 0 && *off) return Wanted::Never;
    return Wanted::AsDesktopSays;
}

bool AccessibilityLoader::BusAnnounced() const {
    return x11::Exists(fl_display, RootWindow(fl_display, fl_screen), busAtom_);
}

void AccessibilityLoader::Load() {
    if (module_ || failed_) return;
    failed_ = true; // until it works, and then once only
    std::string path = ModuleFile("relaytap-accessibility.so");
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        PrintError("accessibility: the module relaytap-accessibility.so is missing");
        return;
    }
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        PrintError(std::string("accessibility: ") + dlerror());
        return;
    }
    auto entry =
        reinterpret_cast<RelaytapAccessibilityEntry>(dlsym(handle_, kRelaytapAccessibilityEntry));
    const RelaytapAccessibilityModule* candidate = entry ? entry() : nullptr;
    if (!candidate || candidate->version != kRelaytapAccessibilityVersion || !candidate->start()) {
        PrintError("accessibility: the module could not start");
        return; // left loaded: it may have registered types that cannot be unloaded
    }
    module_ = candidate;
    failed_ = false;
}

void AccessibilityLoader::Start() {
    wanted_ = FromEnvironment();
    if (wanted_ == Wanted::Never) return;
    busAtom_ = XInternAtom(fl_display, "AT_SPI_BUS", False);
    if (wanted_ == Wanted::Forced || BusAnnounced()) Load();
}

void AccessibilityLoader::PropertyChanged(unsigned long window, unsigned long atom, int state) {
    if (wanted_ != Wanted::AsDesktopSays || module_ || failed_) return;
    if (atom == busAtom_ && state == PropertyNewValue &&
        window == RootWindow(fl_display, fl_screen))
        Load();
}

AccessibilityLoader::WaitFunction AccessibilityLoader::ModuleWait() const {
    return module_ ? module_->wait : nullptr;
}

void AccessibilityLoader::Stop() {
    if (module_) module_->stop();
    module_ = nullptr;
    // The module stays mapped: GLib's types cannot be unregistered.
}

} // namespace fltk
