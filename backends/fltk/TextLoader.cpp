#include "fltk/TextLoader.h"

#include "fltk/ModuleFile.h"
#include "fltk/TextLayout.h"
#include "fltk/TextModule.h"

#include "toolkit/Desktop.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <unistd.h>

#include <system_error>
#include <thread>

namespace fltk {

TextLoader::TextLoader() = default;

TextLoader::~TextLoader() {
    if (thread_.joinable()) thread_.join();
}

void TextLoader::Start() {
    if (thread_.joinable() || layout_) return;
    try {
        thread_ = std::thread([this] {
            // Named, as seen by a profiler or a debugger.
            pthread_setname_np(pthread_self(), "relaytap-text");
            Load();
        });
    } catch (const std::system_error&) {
        // No thread to be had: the first text loads it instead.
    }
}

void TextLoader::Load() {
    // fontconfig's set-up (the parse of its configuration, the largest single cost of any text)
    // needs nothing of the module, nor the module's loading of it: they run side by side.
    // fontconfig is in the process already (FLTK links it), and nothing else uses it before
    // this thread has joined this one.
    std::jthread fonts;
    try {
        fonts = std::jthread([] {
            pthread_setname_np(pthread_self(), "relaytap-fonts");
            FcInit();
        });
    } catch (const std::system_error&) {
        // The module sets it up itself.
    }
    std::string path = ModuleFile("relaytap-text.so");
    if (path.empty()) {
        error_ = "the text module relaytap-text.so cannot be found: the program's own file is "
                 "unknown";
        return;
    }
    // Never unloaded: GLib's types cannot be unregistered.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error_ = std::string("cannot load the text module: ") + dlerror();
        return;
    }
    auto entry = reinterpret_cast<RelaytapTextEntry>(dlsym(handle, kRelaytapTextEntry));
    if (!entry) {
        error_ = std::string("cannot load the text module: ") + dlerror();
        return;
    }
    const RelaytapTextModule* module = entry();
    if (!module || module->version != kRelaytapTextVersion) {
        error_ = "cannot load the text module: " + path + " is of another version than the program";
        return;
    }
    if (fonts.joinable()) fonts.join();
    layout_.reset(module->create());
    if (!layout_) error_ = "cannot load the text module: " + path + " could not set fontconfig up";
}

TextLayout& TextLoader::Layout() {
    if (thread_.joinable()) thread_.join();
    if (!layout_ && error_.empty()) Load();
    if (!layout_) {
        // As the desktop's other fatal errors: one line, and no destructors that would draw.
        PrintError(error_);
        _exit(1);
    }
    return *layout_;
}

} // namespace fltk
