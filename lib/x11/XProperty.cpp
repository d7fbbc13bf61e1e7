/*
 * Copies window properties into standard C++ values, leaving callers no Xlib memory to free. Read
 * lends the data to a callback and frees it afterwards, so the callback has to copy what it keeps.
 * ReadLongs and ReadBytes do so, ReadWindow builds on ReadLongs, and Exists queries the server
 * itself because it wants no data.
 */
#include "x11/XProperty.h"

#include <X11/Xatom.h>

namespace x11 {

namespace {

// The property's data if it has the format asked for; the caller frees nothing.
template <class Use>
void Read(Display* display, Window window, Atom property, Atom type, long max, int format,
          Use use) {
    Atom actualType;
    int actualFormat;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The length is counted in 32-bit units, whatever the property's format.
    long units = format == 32 ? max : (max + 3) / 4;
    if (XGetWindowProperty(display, window, property, 0, units, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        data && actualFormat == format)
        use(data, count);
    // Outside the check above, because a property of the wrong format also comes back with memory
    // to free.
    if (data) XFree(data);
}

} // namespace

std::vector<long> ReadLongs(Display* display, Window window, Atom property, Atom type, long max) {
    std::vector<long> values;
    Read(display, window, property, type, max, 32, [&](unsigned char* data, unsigned long count) {
        // Xlib hands 32-bit items as longs, whatever the size of a long.
        auto* items = reinterpret_cast<long*>(data);
        values.assign(items, items + count);
    });
    return values;
}

std::string ReadBytes(Display* display, Window window, Atom property, Atom type, long max) {
    std::string bytes;
    Read(display, window, property, type, max, 8, [&](unsigned char* data, unsigned long count) {
        // Whole 32-bit units can bring more than was asked for: a max of 5 requests 2 units, up to
        // 8 bytes, of which 5 are kept.
        bytes.assign(reinterpret_cast<char*>(data), count < static_cast<unsigned long>(max)
                                                        ? count
                                                        : static_cast<unsigned long>(max));
    });
    return bytes;
}

bool Exists(Display* display, Window window, Atom property) {
    Atom type = None;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // A length of 0 transfers no data. An absent property shows as type None, so an empty one
    // still counts as present.
    bool present = XGetWindowProperty(display, window, property, 0, 0, False, AnyPropertyType,
                                      &type, &format, &count, &after, &data) == Success &&
                   type != None;
    if (data) XFree(data);
    return present;
}

std::optional<Window> ReadWindow(Display* display, Window window, Atom property) {
    std::vector<long> items = ReadLongs(display, window, property, XA_WINDOW, 1);
    if (items.size() != 1) return std::nullopt;
    return static_cast<Window>(items[0]);
}

} // namespace x11
