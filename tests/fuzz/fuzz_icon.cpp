// Icon files from untrusted bytes: refused with an EIconError, or decoded into an image whose
// size is within the format's bounds and whose pixels are all there.
#include "Check.h"

#include "toolkit/IconFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IconImage image;
    try {
        image = DecodeIcon(std::span<const std::uint8_t>(data, size));
    } catch (const EIconError&) {
        return 0;
    }
    fuzz::Require(image.width >= 1 && image.width <= kMaxIconSide && image.height >= 1 &&
                      image.height <= kMaxIconSide,
                  "a decoded image has sides in 1..256");
    fuzz::Require(image.rgba.size() == static_cast<std::size_t>(image.width) * image.height * 4,
                  "a decoded image has four bytes for each pixel");
    return 0;
}
