// The icon reader: what it makes of well-formed files, and how it refuses bytes it cannot trust.
#include "image/IconFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using image::DecodeIcon;
using image::IconError;
using image::IconImage;
using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

void Patch(Bytes& b, std::size_t at, int width, std::uint32_t v) {
    for (int i = 0; i < width; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The sixteen colours every display can show, in the order icon palettes list them.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// A 3 x 2 image at 4 bits a pixel, laid out byte by byte. Top row: maroon (clear), navy, white;
// bottom row: lime, black, aqua (clear). The unused bits of each padded row are set, so a reader
// that looks past the image's width shows up.
Bytes FourBitIcon() {
    Bytes b;
    Put16(b, 0), Put16(b, 1), Put16(b, 1);      // reserved, type icon, one image
    b.insert(b.end(), {3, 2, 16, 0});           // width, height, colours, reserved
    Put16(b, 1), Put16(b, 4);                   // planes, bits a pixel
    Put32(b, 40 + 64 + 8 + 8), Put32(b, 22);    // size and offset of the image
    Put32(b, 40), Put32(b, 3), Put32(b, 2 * 2); // header size, width, height of both bitmaps
    Put16(b, 1), Put16(b, 4), Put32(b, 0);      // planes, bits a pixel, no compression
    Put32(b, 16), Put32(b, 0), Put32(b, 0);     // image size, resolution
    Put32(b, 0), Put32(b, 0);                   // colours used (0: all 16), important
    for (std::uint32_t c : kVga)
        Put32(b, c);                             // 0x00RRGGBB is B, G, R, 0 in memory
    b.insert(b.end(), {0xA0, 0xE5, 0xFF, 0xFF}); // colour, bottom row: 10 0 14 | padding
    b.insert(b.end(), {0x14, 0xF3, 0xFF, 0xFF}); // colour, top row: 1 4 15 | padding
    b.insert(b.end(), {0x3F, 0xFF, 0xFF, 0xFF}); // mask, bottom row: x=2 clear | padding
    b.insert(b.end(), {0x9F, 0xFF, 0xFF, 0xFF}); // mask, top row: x=0 clear | padding
    return b;
}

// Where FourBitIcon keeps its fields.
constexpr std::size_t kCount = 4, kEntrySize = 14, kEntryOffset = 18, kHeaderSize = 22, kWidth = 26,
                      kHeight = 30, kBits = 36, kCompression = 38, kColoursUsed = 54;

std::array<std::uint8_t, 4> Rgba(std::uint32_t rgb, std::uint8_t a) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), a};
}

std::array<std::uint8_t, 4> Pixel(const IconImage& img, int x, int y) {
    const auto* p = &img.rgba[static_cast<std::size_t>(y * img.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// The message a clean refusal carries, or "decoded". Any other exception fails the test.
std::string ErrorOf(const Bytes& file) {
    try {
        const IconImage img = DecodeIcon(file);
        EXPECT_EQ(img.rgba.size(), static_cast<std::size_t>(img.width * img.height * 4));
        return "decoded";
    } catch (const IconError& e) {
        return e.what();
    }
}

TEST(IconFile, DecodesAHandBuiltFourBitIcon) {
    const IconImage img = DecodeIcon(FourBitIcon());
    ASSERT_EQ(img.width, 3);
    ASSERT_EQ(img.height, 2);
    ASSERT_EQ(img.rgba.size(), 3u * 2 * 4);
    EXPECT_EQ(Pixel(img, 0, 0), Rgba(0x800000, 0));
    EXPECT_EQ(Pixel(img, 1, 0), Rgba(0x000080, 255));
    EXPECT_EQ(Pixel(img, 2, 0), Rgba(0xFFFFFF, 255));
    EXPECT_EQ(Pixel(img, 0, 1), Rgba(0x00FF00, 255));
    EXPECT_EQ(Pixel(img, 1, 1), Rgba(0x000000, 255));
    EXPECT_EQ(Pixel(img, 2, 1), Rgba(0x00FFFF, 0));
}

// An image for the builder below: pixels top-down, each a palette index for paletted depths
// and 0xAARRGGBB otherwise.
struct Picture {
    int width = 0, height = 0, bits = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<bool> clear;           // top-down; empty means all opaque
    std::uint8_t directoryBits = 0xFF; // what the directory claims; 0xFF: the real depth
};

Bytes Dib(const Picture& p) {
    Bytes b;
    Put32(b, 40), Put32(b, p.width), Put32(b, 2 * p.height);
    Put16(b, 1), Put16(b, p.bits), Put32(b, 0);
    for (int i = 0; i < 5; ++i)
        Put32(b, 0);
    if (p.bits <= 8)
        for (int i = 0; i < (1 << p.bits); ++i)
            Put32(b, i < 16 ? kVga[i] : 0);
    auto rows = [&](int bits, auto value) {
        const std::size_t stride = (p.width * bits + 31) / 32 * 4;
        for (int y = p.height - 1; y >= 0; --y) {
            Bytes row(stride);
            for (int x = 0; x < p.width; ++x) {
                const std::uint32_t v = value(y * p.width + x);
                if (bits >= 8)
                    for (int i = 0; i < bits / 8; ++i)
                        row[x * bits / 8 + i] = v >> (8 * i);
                else
                    row[x * bits / 8] |= v << (8 - bits - x * bits % 8);
            }
            b.insert(b.end(), row.begin(), row.end());
        }
    };
    rows(p.bits, [&](int i) { return p.pixels[i]; });
    rows(1, [&](int i) { return !p.clear.empty() && p.clear[i] ? 1u : 0u; });
    return b;
}

// A file of the given images; a picture with bits 0 stands for a PNG-compressed entry.
Bytes Ico(const std::vector<Picture>& pictures) {
    std::vector<Bytes> data;
    for (const Picture& p : pictures) {
        data.push_back(p.bits ? Dib(p) : Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    }
    Bytes b;
    Put16(b, 0), Put16(b, 1), Put16(b, pictures.size());
    std::uint32_t offset = 6 + 16 * pictures.size();
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        b.push_back(p.width & 0xFF), b.push_back(p.height & 0xFF), b.push_back(0), b.push_back(0);
        Put16(b, 1), Put16(b, p.directoryBits == 0xFF ? p.bits : p.directoryBits);
        Put32(b, data[i].size()), Put32(b, offset);
        offset += data[i].size();
    }
    for (const Bytes& d : data)
        b.insert(b.end(), d.begin(), d.end());
    return b;
}

// Nine pixels a row makes every depth's rows and the mask cross a byte boundary and need padding.
TEST(IconFile, DecodesEachDepth) {
    const struct {
        int bits;
        std::vector<std::uint32_t> pixels; // 9 x 2, top-down
        std::vector<std::uint32_t> rgb;    // what each should come out as
    } cases[] = {
        {1,
         {0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0},
         {0x000000, 0x800000, 0x800000, 0, 0, 0, 0, 0, 0x800000, 0x800000, 0, 0, 0, 0, 0, 0,
          0x800000, 0}},
        {8,
         {15, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0, 9},
         {0xFFFFFF, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
          0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0, 0xFF0000}},
        {24,
         {0x123456, 0xABCDEF, 1, 2, 3, 4, 5, 6, 0xFEDCBA, 7, 8, 9, 10, 11, 12, 13, 14, 0x010203},
         {0x123456, 0xABCDEF, 1, 2, 3, 4, 5, 6, 0xFEDCBA, 7, 8, 9, 10, 11, 12, 13, 14, 0x010203}},
    };
    std::vector<bool> clear(18);
    clear[0] = clear[8] = clear[17] = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        const IconImage img = DecodeIcon(Ico({{9, 2, c.bits, c.pixels, clear}}));
        ASSERT_EQ(img.width, 9);
        ASSERT_EQ(img.height, 2);
        for (int i = 0; i < 18; ++i)
            EXPECT_EQ(Pixel(img, i % 9, i / 9), Rgba(c.rgb[i], clear[i] ? 0 : 255))
                << "pixel " << i;
    }
}

TEST(IconFile, ThirtyTwoBitImagesUseTheirAlphaUnlessItIsAllZero) {
    const std::vector<bool> clear = {true, false, false, true};
    const IconImage withAlpha =
        DecodeIcon(Ico({{2, 2, 32, {0xFF102030, 0x80405060, 0x00708090, 0x01A0B0C0}, clear}}));
    EXPECT_EQ(Pixel(withAlpha, 0, 0), Rgba(0x102030, 0xFF));
    EXPECT_EQ(Pixel(withAlpha, 1, 0), Rgba(0x405060, 0x80));
    EXPECT_EQ(Pixel(withAlpha, 0, 1), Rgba(0x708090, 0x00));
    EXPECT_EQ(Pixel(withAlpha, 1, 1), Rgba(0xA0B0C0, 0x01));

    // Only the last row carries alpha: the first row must not have fallen back to the mask.
    const IconImage lateAlpha = DecodeIcon(Ico({{2, 2, 32, {0, 0, 0, 0x40000000}, clear}}));
    EXPECT_EQ(Pixel(lateAlpha, 0, 0)[3], 0);
    EXPECT_EQ(Pixel(lateAlpha, 1, 0)[3], 0);
    EXPECT_EQ(Pixel(lateAlpha, 1, 1)[3], 0x40);

    const IconImage maskOnly = DecodeIcon(Ico({{2, 2, 32, {0x102030, 0x405060, 0, 0}, clear}}));
    EXPECT_EQ(Pixel(maskOnly, 0, 0), Rgba(0x102030, 0));
    EXPECT_EQ(Pixel(maskOnly, 1, 0), Rgba(0x405060, 255));
    EXPECT_EQ(Pixel(maskOnly, 1, 1)[3], 0);
}

// Each size is filled with its own colour, so the chosen one can be told apart.
Picture Filled(int side, int bits, std::uint32_t value, std::uint8_t directoryBits = 0xFF) {
    return {side, side, bits, std::vector<std::uint32_t>(side * side, value), {}, directoryBits};
}

TEST(IconFile, ChoosesTheLargestThenTheDeepestImage) {
    const IconImage img =
        DecodeIcon(Ico({Filled(16, 32, 0x111111), Filled(32, 1, 1), Filled(32, 8, 12),
                        Filled(32, 4, 9), Filled(24, 24, 0x222222)}));
    EXPECT_EQ(img.width, 32);
    EXPECT_EQ(Pixel(img, 5, 5), Rgba(0x0000FF, 255)); // the 8-bit one's colour 12

    // Directories often leave the depth zero; the image's own header then decides.
    const IconImage zeroDepth = DecodeIcon(Ico({Filled(8, 4, 9, 0), Filled(8, 24, 0x333333, 0)}));
    EXPECT_EQ(Pixel(zeroDepth, 0, 0), Rgba(0x333333, 255));
}

TEST(IconFile, PassesOverPngImagesWhileABitmapIsThere) {
    const IconImage img = DecodeIcon(Ico({Filled(0, 0, 0), Filled(16, 4, 10)})); // 0 wide: 256
    EXPECT_EQ(img.width, 16);
    EXPECT_EQ(Pixel(img, 0, 0), Rgba(0x00FF00, 255));

    EXPECT_EQ(ErrorOf(Ico({Filled(0, 0, 0)})),
              "icon: offset 22: PNG-compressed icon images are not supported");
}

TEST(IconFile, RefusesMalformedFilesCleanly) {
    const struct {
        const char* name;
        std::size_t at;
        int width; // bytes patched, little-endian
        std::uint32_t value;
        const char* message;
    } cases[] = {
        {"reserved field set", 0, 2, 1, "icon: offset 0: not an icon file"},
        {"cursor, not icon", 2, 2, 2, "icon: offset 0: not an icon file"},
        {"no images", kCount, 2, 0, "icon: offset 4: the file holds no images"},
        {"more entries than the file holds", kCount, 2, 9,
         "icon: offset 6: the image directory runs past the end of the file"},
        {"most entries possible", kCount, 2, 0xFFFF,
         "icon: offset 6: the image directory runs past the end of the file"},
        {"huge offset", kEntryOffset, 4, 0xFFFFFFF0,
         "icon: offset 4294967280: image data runs past the end of the file"},
        {"offset just past the data", kEntryOffset, 4, 23,
         "icon: offset 23: image data runs past the end of the file"},
        {"huge size", kEntrySize, 4, 0xFFFFFFFF,
         "icon: offset 22: image data runs past the end of the file"},
        {"size smaller than a header", kEntrySize, 4, 39,
         "icon: offset 22: the bitmap header runs past the end of the image data"},
        {"size cuts off the mask", kEntrySize, 4, 119,
         "icon: offset 134: the transparency mask runs past the end of the image data"},
        {"header too small", kHeaderSize, 4, 12,
         "icon: offset 22: bitmap header size 12 is too small"},
        {"header larger than the image", kHeaderSize, 4, 0x80000000,
         "icon: offset 22: the bitmap header runs past the end of the image data"},
        {"header swallows the bitmaps", kHeaderSize, 4, 100,
         "icon: offset 122: the colour table runs past the end of the image data"},
        {"zero width", kWidth, 4, 0, "icon: offset 26: image width 0 is outside 1..256"},
        {"negative width", kWidth, 4, 0xFFFFFFFD,
         "icon: offset 26: image width -3 is outside 1..256"},
        {"width past the limit", kWidth, 4, 257,
         "icon: offset 26: image width 257 is outside 1..256"},
        {"width larger than the data", kWidth, 4, 200,
         "icon: offset 126: the colour bitmap runs past the end of the image data"},
        {"odd height field", kHeight, 4, 3,
         "icon: offset 30: image height field 3 is not twice a height in 1..256"},
        {"zero height", kHeight, 4, 0,
         "icon: offset 30: image height field 0 is not twice a height in 1..256"},
        {"top-down height", kHeight, 4, 0xFFFFFFFC,
         "icon: offset 30: image height field -4 is not twice a height in 1..256"},
        {"height past the limit", kHeight, 4, 514,
         "icon: offset 30: image height field 514 is not twice a height in 1..256"},
        {"sixteen bits a pixel", kBits, 2, 16, "icon: offset 36: 16 bits a pixel is not supported"},
        {"zero bits a pixel", kBits, 2, 0, "icon: offset 36: 0 bits a pixel is not supported"},
        {"more bits than the data holds", kBits, 2, 8,
         "icon: offset 62: the colour table runs past the end of the image data"},
        {"run-length compressed", kCompression, 4, 2,
         "icon: offset 38: compressed bitmaps are not supported (compression 2)"},
        {"palette too large for the depth", kColoursUsed, 4, 17,
         "icon: offset 54: a palette of 17 colours is too large for 4 bits a pixel"},
        // Ten colours end the table early, so the pixels are read from where its tail was.
        {"index past a short palette", kColoursUsed, 4, 10,
         "icon: offset 107: colour index 15 is outside the 10-colour palette"},
    };
    for (const auto& c : cases) {
        Bytes file = FourBitIcon();
        Patch(file, c.at, c.width, c.value);
        EXPECT_EQ(ErrorOf(file), c.message) << c.name;
    }

    // A 24-bit image has no palette, but a colour count still moves the pixels along.
    Bytes deep = Ico({Filled(2, 24, 0)});
    Patch(deep, kColoursUsed, 4, 0xFFFFFFFF);
    EXPECT_EQ(ErrorOf(deep),
              "icon: offset 62: the colour table runs past the end of the image data");
}

// Every prefix of a good file is refused, both as it stands (the directory still promising the
// full image) and with the image's size cut to match, which reaches each check inside it.
TEST(IconFile, RefusesEveryTruncation) {
    const Bytes full = FourBitIcon();
    for (std::size_t n = 0; n < full.size(); ++n) {
        Bytes cut(full.begin(), full.begin() + n);
        EXPECT_NE(ErrorOf(cut), "decoded") << n << " bytes";
        if (n < kHeaderSize) continue;
        Patch(cut, kEntrySize, 4, static_cast<std::uint32_t>(n - kHeaderSize));
        EXPECT_NE(ErrorOf(cut), "decoded") << n << " bytes, size field matching";
    }
}

// Random damage either decodes to a consistent image or is refused; the sanitizer build is
// what makes this one bite.
TEST(IconFile, SurvivesRandomDamage) {
    const Bytes good = Ico({Filled(9, 4, 3), Filled(5, 32, 0x80FFFFFF), Filled(7, 1, 1)});
    std::mt19937 random(12345);
    std::set<std::string> outcomes;
    for (int round = 0; round < 20000; ++round) {
        Bytes file = good;
        const int hits = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < hits; ++i)
            file[random() % file.size()] = static_cast<std::uint8_t>(random());
        outcomes.insert(ErrorOf(file));
    }
    EXPECT_TRUE(outcomes.count("decoded"));
    EXPECT_GT(outcomes.size(), 5u); // the damage reached more than one check
}

TEST(IconFile, TheProgramsOwnIconIsThirtyTwoPixelsInTheSixteenColours) {
    std::ifstream in(RELAYTAP_ICON_FILE, std::ios::binary);
    ASSERT_TRUE(in) << RELAYTAP_ICON_FILE;
    const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const IconImage img = DecodeIcon(file);
    ASSERT_EQ(img.width, 32);
    ASSERT_EQ(img.height, 32);
    int clear = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const auto p = Pixel(img, x, y);
            if (p[3] == 0) {
                ++clear;
                continue;
            }
            const std::uint32_t rgb = p[0] << 16 | p[1] << 8 | p[2];
            EXPECT_NE(std::find(kVga.begin(), kVga.end(), rgb), kVga.end()) << x << "," << y;
        }
    }
    EXPECT_GT(clear, 0);       // the corners show the desktop through
    EXPECT_LT(clear, 32 * 24); // and there is a picture
}

} // namespace
