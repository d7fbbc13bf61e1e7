// The text module's entry point, shared by the module and the desktop that loads it. The module
// holds the text stack (Pango, Cairo, HarfBuzz and their libraries), whose loading and fontconfig's
// set-up are the slowest part of a start: the desktop loads it on a thread of its own while the
// display opens and the forms are made (TextLoader.h).
#pragma once

namespace fltk {
class TextLayout;
}

extern "C" {

struct RelaytapTextModule {
    // Bumped whenever this struct, TextLayout or what the module expects of the program changes.
    int version;
    // Sets fontconfig up where the caller has not, makes the layout and lays a caption out in
    // the toolkit's default font, so that the program's first text finds its font loaded; the
    // caller owns the result. Null if fontconfig could not be set up. Never touches the X
    // connection: it runs beside the thread that talks to the server.
    fltk::TextLayout* (*create)();
};

inline constexpr int kRelaytapTextVersion = 1;
inline constexpr const char* kRelaytapTextEntry = "relaytap_text_module";

using RelaytapTextEntry = const RelaytapTextModule* (*)();
}
