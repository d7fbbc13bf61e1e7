// Reads a Windows icon file (.ico), such as the program's "MAINICON" resource, into plain RGBA
// pixels. It needs no display, so the desktop layer turns the result into whatever it shows.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace image {

// One decoded image: rows top-down, 4 bytes a pixel (R, G, B, A); A is 0 where the icon is
// transparent and 255 elsewhere, unless the image carries its own alpha channel.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// An icon file that is malformed, or uses a form of image this reader does not handle.
class IconError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest image in the file (the deepest colour among equals), decoded. The bytes are
// treated as untrusted: anything that does not add up throws IconError and nothing else.
// Images of 1, 4 and 8 bits a pixel (paletted) and of 24 and 32 bits are read; PNG-compressed
// images are not.
IconImage DecodeIcon(std::span<const std::uint8_t> file);

// Sides larger than this are refused: the format has no room for more.
inline constexpr int kMaxIconSide = 256;

} // namespace image
