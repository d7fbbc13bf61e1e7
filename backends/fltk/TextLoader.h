// The desktop's side of the text module: loads it on a thread of its own once the display is
// open, and hands its layout to the first text, which waits for it. Nothing else waits: the
// definitions are read and the windows made and mapped meanwhile.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace fltk {

class TextLayout;

// Owned by the desktop; the layout goes with it.
class TextLoader {
public:
    TextLoader();
    TextLoader(const TextLoader&) = delete;
    TextLoader& operator=(const TextLoader&) = delete;
    // Waits for the thread if nothing has yet.
    ~TextLoader();

    // Starts loading. Call it once the environment is as it will stay: the thread reads it
    // (fontconfig and GLib do), and a change made meanwhile would race with those reads. And
    // not while this thread may yet load a library itself: the module's loading holds the
    // dynamic linker's lock throughout, so that would wait for all of it.
    void Start();

    // The layout. The first call waits for the thread, which then ends; a module that is
    // missing or broken ends the program here, with one line that names the file.
    TextLayout& Layout();

private:
    // On the loading thread; the result is read only after joining it.
    void Load();

    std::thread thread_;
    std::unique_ptr<TextLayout> layout_;
    std::string error_;
};

} // namespace fltk
