// Where a form's window goes under an X11 window manager, and what the form learns from where it
// went, whatever order the server's answers come in. No X here: the form peer tells it what the
// server said and carries out what it decides, so every order can be played in a test.
//
// A form's rectangle is its outer frame. A window placed inside a frame the window manager said
// before the map is asked for its own place (static gravity), and a frame told otherwise moves it
// inside once. A window whose frame was not known at the map is asked for the frame's place for
// its whole life (NorthWest gravity), so that its first frame told only corrects its size: a
// request carrying a place could take back a move the user made before the program heard of the
// frame.
// Two rules keep an answer from undoing a request:
// - what the server reports of the window before it has seen our last request is stale;
// - following the server never asks it for anything back.
#pragma once

#include "toolkit/Desktop.h"

#include <optional>

namespace fltk {

class WindowPlacement {
public:
    // A window's place and size: in root coordinates, the window's own for a window placed inside
    // its frame, the frame's for one placed by gravity.
    struct Geometry {
        int x = 0, y = 0, width = 1, height = 1;
        bool operator==(const Geometry&) const = default;
    };
    // What to ask of the server: the size, and the place too where it changes.
    struct Request {
        Geometry to;
        bool move = true;
    };

    // What the frame a window is placed by before its map is worth.
    enum class FrameWord {
        // Nothing said yet: the window goes by gravity, where the frame should be.
        Guess,
        // The window manager's answer to a request: the window goes inside it (by gravity if
        // it is no frame at all), but only the frame told on the window itself is the word
        // (Enlightenment answers with no frame, then frames the window).
        Said,
        // No window manager: nothing will tell another.
        Final,
    };
    // Where the window goes for the form's outer rectangle, before it is mapped; `frame` is
    // what a window of its kind gets, worth `word`. Mapping `ByGravity()` asks for NorthWest
    // gravity.
    Request Unmapped(const TRect& outer, const TFrameExtents& frame, FrameWord word);
    // The program changed the form's rectangle while the window is up: what to ask for.
    Request Moved(const TRect& outer);

    // What a frame told on the window calls for.
    enum class Correction {
        // It is the frame the window was sized for.
        Nothing,
        // The form works its client area out again; the window manager put the frame of a
        // window placed by gravity where it was asked to go, and it stays there.
        Size,
        // The form works its client area out again, and the window goes inside the new frame,
        // asked even where it seems to be there already: the window manager may have placed it
        // by other hints than ours.
        Place,
    };
    Correction FrameTold(const TFrameExtents& frame);
    // Our last request about the window reached the server as request `serial`.
    void Sent(unsigned long serial) { lastRequest_ = serial; }
    // Whether a report that the server made when it had seen our request `serial` can tell
    // anything: one from before our last request shows a state that request replaces.
    bool Current(unsigned long serial) const;
    // The server says the window itself is at `window` (root coordinates): the form's new outer
    // rectangle when the user or the window manager put it elsewhere, none when it is where we
    // asked.
    std::optional<TRect> Configured(const Geometry& window);

    bool ByGravity() const { return byGravity_; }
    // Whether the window's own frame has been told since the map (or none will be).
    bool Told() const { return told_; }
    // Where the window is, as last asked or reported (see Geometry).
    const Geometry& Window() const { return window_; }

private:
    Geometry Inside(const TRect& outer) const;

    TRect outer_;
    TFrameExtents frame_;
    // Asked for the frame's place (NorthWest gravity) since the map.
    bool byGravity_ = false;
    // The window's own frame told: reports of the window say where the frame is.
    bool told_ = false;
    Geometry window_;
    unsigned long lastRequest_ = 0;
};

} // namespace fltk
