/*
 * Turns the bytes of an icon file into one RGBA image. DecodeIcon reads the header and directory,
 * makes an Entry from each record, keeps the best by Worse and hands it to DecodeBitmap, which
 * reads the palette, colour rows and mask. Ranges taken from the file go through Region::Take,
 * which throws IconError with an absolute offset when one does not fit; the raw integer reads rely
 * on such a check having come first. Only the chosen image is checked in full, so damage in the
 * others goes unreported.
 */
#include "image/IconFile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace image {

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kMinDibHeaderSize = 40;
constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void Fail(std::uint64_t offset, const std::string& what) {
    throw IconError("icon: offset " + std::to_string(offset) + ": " + what);
}

// Little-endian reads; callers have already checked that the bytes are there.
std::uint16_t U16(Bytes b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t U32(Bytes b, std::size_t at) {
    return static_cast<std::uint32_t>(U16(b, at)) | static_cast<std::uint32_t>(U16(b, at + 2))
                                                        << 16;
}

// Keeps the sign: stored 0xFFFFFFFF becomes -1, so a negative width or height reaches the range
// checks as negative and is refused there.
std::int32_t I32(Bytes b, std::size_t at) {
    return static_cast<std::int32_t>(U32(b, at));
}

// A stretch of the file that every read is checked against, so that an error can name the
// absolute offset of what was missing and which boundary it crossed.
class Region {
public:
    // The region owns neither the bytes nor the name, so both must outlive it. `base` is where its
    // first byte lies in the whole file.
    Region(Bytes bytes, std::uint64_t base, const char* name)
        : bytes_(bytes), base_(base), name_(name) {}

    // The n bytes at `at`; sizes are 64-bit so that values read from the file cannot wrap.
    Bytes Take(std::uint64_t at, std::uint64_t n, const char* what) const {
        // Testing `at` first keeps the subtraction from wrapping below zero, and comparing n with
        // what is left avoids the sum at + n. With 100 bytes, at 90 and n 20, 20 > 10 fails.
        if (at > bytes_.size() || n > bytes_.size() - at)
            Fail(base_ + at, std::string(what) + " runs past the end of the " + name_);
        return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    }

    std::uint64_t Offset(std::uint64_t at) const { return base_ + at; }

private:
    Bytes bytes_;
    std::uint64_t base_;
    const char* name_;
};

// What the choice between images needs. Size and offset are as the directory states them and stay
// unchecked until DecodeBitmap takes that range.
struct Entry {
    std::uint64_t area = 0;
    int bits = 0;
    bool png = false;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

Entry ReadEntry(Bytes file, Bytes raw) {
    Entry e;
    // One byte cannot hold 256, so a stored 0 stands for it.
    const int width = raw[0] == 0 ? 256 : raw[0];
    const int height = raw[1] == 0 ? 256 : raw[1];
    e.area = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    e.size = U32(raw, 8);
    e.offset = U32(raw, 12);

    // The offset may point anywhere. A bad one is no error here: the entry just is not recognised
    // as PNG, and DecodeBitmap refuses it if it is chosen.
    const std::uint64_t at = e.offset;
    if (at <= file.size() && file.size() - at >= kPngSignature.size())
        e.png = std::equal(kPngSignature.begin(), kPngSignature.end(), file.begin() + at);

    // The directory's own depth fields are often left zero; the bitmap header knows better.
    e.bits = U16(raw, 6);
    // Sixteen bytes are enough to cover the two-byte depth at offset 14. Without a readable bitmap
    // header the directory's depth stands, and if that is zero the colour count decides: 2 gives 1
    // bit, 16 gives 4, anything else 8.
    if (!e.png && at <= file.size() && file.size() - at >= 16)
        e.bits = U16(file, static_cast<std::size_t>(at) + 14);
    else if (e.bits == 0)
        e.bits = raw[2] == 2 ? 1 : raw[2] == 16 ? 4 : 8;
    return e;
}

// Prefers an image we can decode, then size, then colour depth.
bool Worse(const Entry& a, const Entry& b) {
    // A PNG loses to a bitmap whatever their sizes. On a full tie the result is false, so
    // DecodeIcon keeps the earlier entry.
    if (a.png != b.png) return a.png;
    if (a.area != b.area) return a.area < b.area;
    return a.bits < b.bits;
}

// Rows are padded to whole 32-bit words. For 33 pixels of 1 bit, (33 + 31) / 32 * 4 gives 8 bytes;
// for 3 pixels of 24 bits, 103 / 32 * 4 gives 12.
std::uint64_t RowBytes(std::uint64_t width, std::uint64_t bits) {
    return (width * bits + 31) / 32 * 4;
}

IconImage DecodeBitmap(Bytes file, const Entry& entry) {
    // From here on offsets count from the start of the image, while entry.offset as base keeps
    // those in error messages absolute.
    const Region image(Region(file, 0, "file").Take(entry.offset, entry.size, "image data"),
                       entry.offset, "image data");

    const Bytes header = image.Take(0, kMinDibHeaderSize, "the bitmap header");
    const std::uint32_t headerSize = U32(header, 0);
    if (headerSize < kMinDibHeaderSize)
        Fail(image.Offset(0), "bitmap header size " + std::to_string(headerSize) + " is too small");
    // The header may be longer than the 40 bytes read here. The whole of it must be present,
    // because the colour table is looked for right after it.
    image.Take(0, headerSize, "the bitmap header");

    const std::int64_t width = I32(header, 4);
    const std::int64_t doubledHeight = I32(header, 8);
    const int bits = U16(header, 14);
    const std::uint32_t compression = U32(header, 16);
    const std::uint32_t coloursUsed = U32(header, 32);

    // These limits also bound the memory used: at most 256 * 256 * 4 = 262144 bytes of pixels,
    // whatever the file claims.
    if (width < 1 || width > kMaxIconSide)
        Fail(image.Offset(4), "image width " + std::to_string(width) + " is outside 1.." +
                                  std::to_string(kMaxIconSide));
    // The stored height covers the colour bitmap and the mask stacked on it.
    if (doubledHeight < 2 || doubledHeight % 2 != 0 || doubledHeight / 2 > kMaxIconSide)
        Fail(image.Offset(8), "image height field " + std::to_string(doubledHeight) +
                                  " is not twice a height in 1.." + std::to_string(kMaxIconSide));
    if (compression != 0)
        Fail(image.Offset(16), "compressed bitmaps are not supported (compression " +
                                   std::to_string(compression) + ")");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        Fail(image.Offset(14), std::to_string(bits) + " bits a pixel is not supported");

    // A stored 64 means 32 rows of colour and 32 of mask.
    const std::uint64_t height = static_cast<std::uint64_t>(doubledHeight / 2);
    const bool paletted = bits <= 8;
    std::uint64_t paletteSize = coloursUsed;
    if (paletted) {
        // At 4 bits at most 16 colours can be indexed, and a stored count of 0 means all 16.
        const std::uint64_t most = std::uint64_t{1} << bits;
        if (coloursUsed > most)
            Fail(image.Offset(32), "a palette of " + std::to_string(coloursUsed) +
                                       " colours is too large for " + std::to_string(bits) +
                                       " bits a pixel");
        if (paletteSize == 0) paletteSize = most;
    }

    const std::uint64_t paletteAt = headerSize;
    const Bytes palette = image.Take(paletteAt, paletteSize * 4, "the colour table");
    const std::uint64_t colourAt = paletteAt + palette.size();
    const std::uint64_t colourStride = RowBytes(static_cast<std::uint64_t>(width), bits);
    const Bytes colour = image.Take(colourAt, colourStride * height, "the colour bitmap");
    const std::uint64_t maskAt = colourAt + colour.size();
    const std::uint64_t maskStride = RowBytes(static_cast<std::uint64_t>(width), 1);
    // The mask must be present even when the image's own alpha ends up being used.
    const Bytes mask = image.Take(maskAt, maskStride * height, "the transparency mask");

    IconImage out;
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgba.resize(static_cast<std::size_t>(width) * height * 4);

    bool anyAlpha = false;
    for (std::size_t y = 0; y < height; ++y) {
        // Both bitmaps are stored bottom row first.
        const std::size_t row = static_cast<std::size_t>(height) - 1 - y;
        const Bytes colourRow = colour.subspan(row * colourStride, colourStride);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            std::uint8_t* px = &out.rgba[(y * static_cast<std::size_t>(width) + x) * 4];
            if (paletted) {
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12: byte
                // 1, shifted by 8 - 4 - 4 = 0, so its low half.
                const std::size_t bit = x * bits;
                const unsigned index =
                    (colourRow[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A palette may hold fewer colours than the depth can index; without this test the
                // subspan below could reach past it.
                if (index >= paletteSize)
                    Fail(image.Offset(colourAt + row * colourStride + bit / 8),
                         "colour index " + std::to_string(index) + " is outside the " +
                             std::to_string(paletteSize) + "-colour palette");
                // Palette entries take four bytes, stored blue, green, red; the fourth is ignored.
                const Bytes bgr = palette.subspan(index * 4, 3);
                px[0] = bgr[2], px[1] = bgr[1], px[2] = bgr[0];
            } else {
                const Bytes bgr = colourRow.subspan(x * (bits / 8), bits / 8);
                px[0] = bgr[2], px[1] = bgr[1], px[2] = bgr[0];
                if (bits == 32) {
                    px[3] = bgr[3];
                    anyAlpha = anyAlpha || bgr[3] != 0;
                }
            }
        }
    }
    // A 32-bit image with all-zero alpha was written by a tool that only knew the mask.
    if (bits == 32 && anyAlpha) return out;
    // Sets alpha for each pixel from the mask, replacing any zero alpha copied above. A set bit
    // means transparent; x = 10 is in byte 1, shifted by 7 - 2 = 5.
    for (std::size_t y = 0; y < height; ++y) {
        const Bytes maskRow = mask.subspan((height - 1 - y) * maskStride, maskStride);
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            const bool clear = (maskRow[x / 8] >> (7 - x % 8)) & 1;
            out.rgba[(y * static_cast<std::size_t>(width) + x) * 4 + 3] = clear ? 0 : 255;
        }
    }
    return out;
}

} // namespace

IconImage DecodeIcon(std::span<const std::uint8_t> file) {
    const Region whole(file, 0, "file");
    const Bytes header = whole.Take(0, kHeaderSize, "the icon header");
    if (U16(header, 0) != 0 || U16(header, 2) != 1) Fail(0, "not an icon file");
    const std::size_t count = U16(header, 4);
    if (count == 0) Fail(4, "the file holds no images");
    const Bytes directory = whole.Take(kHeaderSize, count * kEntrySize, "the image directory");

    // The count is known to be at least 1 here, so the first record exists.
    Entry best = ReadEntry(file, directory.first(kEntrySize));
    for (std::size_t i = 1; i < count; ++i) {
        const Entry e = ReadEntry(file, directory.subspan(i * kEntrySize, kEntrySize));
        if (Worse(best, e)) best = e;
    }
    // Since Worse ranks PNG below any bitmap, this is reached only when no entry was taken for a
    // bitmap.
    if (best.png) Fail(best.offset, "PNG-compressed icon images are not supported");
    return DecodeBitmap(file, best);
}

} // namespace image
