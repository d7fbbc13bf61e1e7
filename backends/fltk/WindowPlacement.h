// Where a form's window goes under an X11 window manager, and what the form learns from where it
// went, whatever order the server's answers come in. No X here: the form peer tells it what the
// server said and carries out what it decides, so every order can be played in a test.
//
// A form's rectangle is its outer frame. While the window manager has not told the frame of a
// window, the window goes where the frame should be, with NorthWest gravity, and the window
// manager puts the frame there; once told, the client area is placed inside the frame (static
// gravity) and corrected once. Two rules keep an answer from undoing a request:
// - what the server reports of the window before it has seen our last request is stale;
// - following the server never asks it for anything back.
#pragma once

#include "toolkit/Desktop.h"

#include <optional>

namespace fltk {

class WindowPlacement {
public:
    // The X window itself (the client area), in root coordinates.
    struct Geometry {
        int x = 0, y = 0, width = 1, height = 1;
        bool operator==(const Geometry&) const = default;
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
    Geometry Unmapped(const TRect& outer, const TFrameExtents& frame, FrameWord word);
    // The program changed the form's rectangle while the window is up: where to ask for it.
    // While the frame is pending the window keeps its place: a move would be read with the
    // gravity the window manager saw, and the correction places it anyway.
    Geometry Moved(const TRect& outer);
    // The window manager told this window's frame. True if the window must be put in its place
    // again (with static gravity from now on): it was placed by a guess or by another frame.
    bool FrameTold(const TFrameExtents& frame);
    // Our last request about the window reached the server as request `serial`.
    void Sent(unsigned long serial) { lastRequest_ = serial; }
    // Whether a report that the server made when it had seen our request `serial` can tell
    // anything: one from before our last request shows a state that request replaces.
    bool Current(unsigned long serial) const;
    // The server says the window is at `window`: the form's new outer rectangle when the user or
    // the window manager put it elsewhere, none when it is where we asked.
    std::optional<TRect> Configured(const Geometry& window);

    bool ByGravity() const { return pending_; }
    // Whether the window's own frame has been told since the map (or none will be).
    bool Told() const { return told_; }
    const TFrameExtents& Frame() const { return frame_; }
    const Geometry& Window() const { return window_; }

private:
    Geometry Inside(const TRect& outer) const;

    TRect outer_;
    TFrameExtents frame_;
    // Mapped by gravity, its frame not told yet: frame_ is a guess.
    bool pending_ = false;
    // The window's own frame told: reports of the window say where the frame is.
    bool told_ = false;
    Geometry window_;
    unsigned long lastRequest_ = 0;
};

} // namespace fltk
