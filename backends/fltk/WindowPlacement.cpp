#include "fltk/WindowPlacement.h"

#include <algorithm>

namespace fltk {

WindowPlacement::Geometry WindowPlacement::Inside(const TRect& outer) const {
    // By gravity the window manager puts the frame where the window is asked to go.
    int x = outer.left + (pending_ ? 0 : frame_.left);
    int y = outer.top + (pending_ ? 0 : frame_.top);
    return {x, y, std::max(1, outer.width - frame_.Width()),
            std::max(1, outer.height - frame_.Height())};
}

WindowPlacement::Geometry WindowPlacement::Unmapped(const TRect& outer, const TFrameExtents& frame,
                                                    FrameWord word) {
    outer_ = outer;
    frame_ = frame;
    // An answer of no frame at all is placed as a guess is: where a window manager honours
    // gravity the two come to the same, and where it puts the frame where the window asked to
    // be (Enlightenment, which answers so) the frame lands in its place at once.
    pending_ = word == FrameWord::Guess || (word == FrameWord::Said && frame == TFrameExtents{});
    told_ = word == FrameWord::Final;
    window_ = Inside(outer);
    return window_;
}

WindowPlacement::Geometry WindowPlacement::Moved(const TRect& outer) {
    outer_ = outer;
    Geometry next = Inside(outer);
    if (pending_) {
        next.x = window_.x;
        next.y = window_.y;
    }
    window_ = next;
    return window_;
}

bool WindowPlacement::FrameTold(const TFrameExtents& frame) {
    // Placed by a guess, or by a frame that turned out to be another: the window manager may
    // also have placed it by other hints than ours, so it goes to its place again. Otherwise it
    // is where it was asked to go: a report of it on the way there is no reason to ask again,
    // and asking again could take back a move the user made meanwhile (xfwm4, metacity).
    bool again = pending_ || frame != frame_;
    pending_ = false;
    told_ = true;
    frame_ = frame;
    return again;
}

bool WindowPlacement::Current(unsigned long serial) const {
    // Serials wrap; what counts is which came first.
    return static_cast<long>(serial - lastRequest_) >= 0;
}

std::optional<TRect> WindowPlacement::Configured(const Geometry& window) {
    window_ = window;
    TRect outer{window.x - frame_.left, window.y - frame_.top, window.width + frame_.Width(),
                window.height + frame_.Height()};
    // Only the frame told on the window says where the frame is; until then the form keeps its
    // place. (Enlightenment reports the window inside its frame before it tells the frame, and
    // a form taking that for a move by the user would come up lower at each showing.)
    if (!told_) {
        outer.left = outer_.left;
        outer.top = outer_.top;
    }
    if (outer == outer_) return std::nullopt;
    outer_ = outer;
    return outer;
}

} // namespace fltk
