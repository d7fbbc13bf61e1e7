// Places on the screen as the harness speaks of them, free of Xlib's headers (whose macros clash
// with everything).
#pragma once

#include <ostream>
#include <string>

namespace xharness {

// An X window id.
using WindowId = unsigned long;

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Extents {
    int left = 0, right = 0, top = 0, bottom = 0;
    bool operator==(const Extents&) const = default;
};

// "WxH+X+Y", as X geometry is written.
inline std::string ToString(const Rect& r) {
    return std::to_string(r.width) + "x" + std::to_string(r.height) + "+" + std::to_string(r.x) +
           "+" + std::to_string(r.y);
}
inline std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << ToString(r);
}
inline std::ostream& operator<<(std::ostream& out, const Size& s) {
    return out << s.width << "x" << s.height;
}
inline std::ostream& operator<<(std::ostream& out, const Extents& e) {
    return out << "{left " << e.left << ", right " << e.right << ", top " << e.top << ", bottom "
               << e.bottom << "}";
}

} // namespace xharness
