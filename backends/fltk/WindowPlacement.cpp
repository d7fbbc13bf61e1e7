#include "fltk/WindowPlacement.h"

#include <algorithm>
#include <utility>

namespace fltk {

WindowPlacement::Geometry WindowPlacement::Inside(const TRect& outer) const {
    // By gravity the window manager puts the frame where the window is asked to go.
    int x = outer.left + (pending_ ? 0 : frame_.left);
    int y = outer.top + (pending_ ? 0 : frame_.top);
    return {x, y, std::max(1, outer.width - frame_.Width()),
            std::max(1, outer.height - frame_.Height())};
}

WindowPlacement::Geometry WindowPlacement::Unmapped(const TRect& outer, const TFrameExtents& frame,
                                                    bool frameFinal) {
    outer_ = outer;
    frame_ = frame;
    pending_ = !frameFinal;
    reportedByGravity_ = false;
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
    bool byGravity = std::exchange(pending_, false);
    bool other = frame != frame_;
    frame_ = frame;
    // Placed by gravity and reported since: the window goes to its place unless it is there
    // already. Not reported yet, inside the frame it was sized for: the window manager put it
    // there by gravity, and asking again could take back a move made since. Placed inside a
    // frame that turned out to be another: the window manager may also have placed it by other
    // hints than ours, so it goes to its place again.
    if (byGravity && reportedByGravity_) return window_ != Inside(outer_);
    return other;
}

bool WindowPlacement::Current(unsigned long serial) const {
    // Serials wrap; what counts is which came first.
    return static_cast<long>(serial - lastRequest_) >= 0;
}

std::optional<TRect> WindowPlacement::Configured(const Geometry& window) {
    window_ = window;
    reportedByGravity_ = pending_;
    TRect outer{window.x - frame_.left, window.y - frame_.top, window.width + frame_.Width(),
                window.height + frame_.Height()};
    // Only a told frame says where the frame is; until then the form keeps its place.
    if (pending_) {
        outer.left = outer_.left;
        outer.top = outer_.top;
    }
    if (outer == outer_) return std::nullopt;
    outer_ = outer;
    return outer;
}

} // namespace fltk
