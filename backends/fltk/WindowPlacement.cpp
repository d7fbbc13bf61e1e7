#include "fltk/WindowPlacement.h"

#include <algorithm>
#include <utility>

namespace fltk {

WindowPlacement::Geometry WindowPlacement::Inside(const TRect& outer) const {
    // By gravity the window manager puts the frame where the window is asked to go.
    int x = outer.left + (byGravity_ ? 0 : frame_.left);
    int y = outer.top + (byGravity_ ? 0 : frame_.top);
    return {x, y, std::max(1, outer.width - frame_.Width()),
            std::max(1, outer.height - frame_.Height())};
}

WindowPlacement::Request WindowPlacement::Unmapped(const TRect& outer, const TFrameExtents& frame,
                                                   FrameWord word) {
    outer_ = outer;
    frame_ = frame;
    // An answer of no frame at all is placed as a guess is: where a window manager honours
    // gravity the two come to the same, and where it puts the frame where the window asked to
    // be (Enlightenment, which answers so) the frame lands in its place at once.
    byGravity_ = word == FrameWord::Guess || (word == FrameWord::Said && frame == TFrameExtents{});
    told_ = word == FrameWord::Final;
    window_ = Inside(outer);
    return {window_, true};
}

WindowPlacement::Request WindowPlacement::Moved(const TRect& outer) {
    outer_ = outer;
    Geometry next = Inside(outer);
    // A request that keeps the place carries none: one that did could reach the window manager
    // after a move by the user and take it back.
    bool move = next.x != window_.x || next.y != window_.y;
    window_ = next;
    return {window_, move};
}

WindowPlacement::Correction WindowPlacement::FrameTold(const TFrameExtents& frame) {
    // A frame equal to the one the window was sized for changes nothing: the window manager put
    // it where it was asked to go, and a report of it on the way there is no reason to ask again
    // (asking could take back a move the user made meanwhile: xfwm4, metacity).
    bool changed = frame != frame_;
    bool first = !std::exchange(told_, true);
    frame_ = frame;
    if (!changed) return Correction::Nothing;
    // The first frame of a window placed by gravity was put where the window asked; a frame that
    // changes later (a new title font) may grow around the window instead (metacity).
    return byGravity_ && first ? Correction::Size : Correction::Place;
}

bool WindowPlacement::Current(unsigned long serial) const {
    // Serials wrap; what counts is which came first.
    return static_cast<long>(serial - lastRequest_) >= 0;
}

std::optional<TRect> WindowPlacement::Configured(const Geometry& window) {
    TRect outer{window.x - frame_.left, window.y - frame_.top, window.width + frame_.Width(),
                window.height + frame_.Height()};
    // Only the frame told on the window says where the frame is; until then the form keeps its
    // place. (Enlightenment reports the window inside its frame before it tells the frame, and
    // a form taking that for a move by the user would come up lower at each showing.)
    if (!told_) {
        outer.left = outer_.left;
        outer.top = outer_.top;
    }
    window_ = Inside(outer);
    if (outer == outer_) return std::nullopt;
    outer_ = outer;
    return outer;
}

} // namespace fltk
