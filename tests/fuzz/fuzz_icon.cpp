// Icon files from untrusted bytes: refused with an IconError, or decoded into an image whose
// size is within the format's bounds and whose pixels are all there.
#include "Check.h"

#include "image/IconFile.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image::IconImage decoded;
    try {
        decoded = image::DecodeIcon(std::span<const std::uint8_t>(data, size));
    } catch (const image::IconError&) {
        return 0;
    }
    fuzz::Require(decoded.width >= 1 && decoded.width <= image::kMaxIconSide &&
                      decoded.height >= 1 && decoded.height <= image::kMaxIconSide,
                  "a decoded image has sides in 1..256");
    fuzz::Require(decoded.rgba.size() ==
                      static_cast<std::size_t>(decoded.width) * decoded.height * 4,
                  "a decoded image has four bytes for each pixel");
    return 0;
}
