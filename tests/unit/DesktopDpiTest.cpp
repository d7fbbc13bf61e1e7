// The desktop's resolution as other clients publish it: the settings manager's blob, the
// resource string xrdb writes, and which of them decides.
#include "x11/DesktopDpi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using x11::DpiSetting;
using Kind = DpiSetting::Kind;
using Bytes = std::vector<unsigned char>;

const DpiSetting kAbsent{};
const DpiSetting kInvalid{Kind::Invalid};
DpiSetting Set(int dpi) {
    return {Kind::Set, dpi};
}

// Compared as text, so that a failure reads "Set 144" against "Invalid".
std::string Describe(DpiSetting s) {
    // A dpi left beside Absent or Invalid shows in the text, so a parser that refuses a value but
    // still hands out a number fails the comparison with plain "Invalid".
    switch (s.kind) {
    case Kind::Absent:
        return s.dpi ? "Absent with dpi " + std::to_string(s.dpi) : "Absent";
    case Kind::Invalid:
        return s.dpi ? "Invalid with dpi " + std::to_string(s.dpi) : "Invalid";
    case Kind::Set:
        return "Set " + std::to_string(s.dpi);
    }
    // Reached only if the kind holds none of the three values. With no default in the switch, a
    // compiler can still warn when a kind is added without a case.
    return "a kind that does not exist";
}

// 144 dots per inch are thus written as 147456.
constexpr std::int32_t kPerInch = 1024; // Xft/DPI counts 1024ths of a dot per inch

// An _XSETTINGS_SETTINGS blob as a settings manager writes it, in either byte order.
class SettingsWriter {
public:
    // The values are the blob's first byte, and the unsigned char beneath lets Blob put the order
    // into its list of bytes without a narrowing conversion.
    enum Order : unsigned char { LsbFirst = 0, MsbFirst = 1 };
    explicit SettingsWriter(Order order = LsbFirst) : order_(order) {}

    SettingsWriter& Integer(std::string_view name, std::int32_t value) {
        Bytes v;
        // The cast keeps the bit pattern of a negative value: -1 is written as four bytes of 0xFF.
        Card(v, 4, static_cast<std::uint32_t>(value));
        return Setting(0, name, v);
    }
    // `claimedLength` is the value's length as the blob states it, whatever its bytes.
    SettingsWriter& String(std::string_view name, std::string_view value,
                           std::optional<std::uint32_t> claimedLength = {}) {
        Bytes v;
        // Only the stated length changes with `claimedLength`; the bytes and padding that follow
        // are those of the real value.
        Card(v, 4, claimedLength.value_or(static_cast<std::uint32_t>(value.size())));
        Padded(v, value);
        return Setting(1, name, v);
    }
    SettingsWriter& Colour(std::string_view name) {
        Bytes v;
        // Four channels of two bytes make eight, so this value needs no padding to keep the next
        // setting on a multiple of four.
        for (std::uint32_t channel : {0x1111u, 0x2222u, 0x3333u, 0xFFFFu})
            Card(v, 2, channel);
        return Setting(2, name, v);
    }
    // Any type, and a name length as the blob states it.
    SettingsWriter& Setting(unsigned char type, std::string_view name, const Bytes& value,
                            std::optional<std::uint16_t> claimedNameLength = {}) {
        // Type, an unused byte and the name length fill four bytes, so the name starts on a
        // multiple of four, as Padded needs. The value goes in as it is: its length must be a
        // multiple of four, or the next setting is misaligned.
        body_.push_back(type);
        body_.push_back(0);
        Card(body_, 2, claimedNameLength.value_or(static_cast<std::uint16_t>(name.size())));
        Padded(body_, name);
        Card(body_, 4, 42); // the serial of its last change
        body_.insert(body_.end(), value.begin(), value.end());
        ++settings_;
        return *this;
    }

    // The whole blob; `claimedCount` replaces the number of settings it states.
    Bytes Blob(std::optional<std::uint32_t> claimedCount = {}) const {
        // The header is twelve bytes, a multiple of four, so the padding worked out inside body_
        // stays right in the whole blob. A single Xft/DPI integer gives 12 + 4 + 8 + 4 + 4 = 32
        // bytes.
        Bytes out{order_, 0, 0, 0};
        Card(out, 4, 7); // serial
        Card(out, 4, claimedCount.value_or(settings_));
        out.insert(out.end(), body_.begin(), body_.end());
        return out;
    }

private:
    void Card(Bytes& out, int width, std::uint32_t value) const {
        for (int i = 0; i < width; ++i) {
            // The first byte out is the lowest with LsbFirst and the highest with MsbFirst: 147456
            // is 0x00024000, written 00 40 02 00 or 00 02 40 00.
            int shift = 8 * (order_ == MsbFirst ? width - 1 - i : i);
            out.push_back(static_cast<unsigned char>(value >> shift));
        }
    }
    static void Padded(Bytes& out, std::string_view text) {
        out.insert(out.end(), text.begin(), text.end());
        // Pads by the size of the whole buffer, not of the text, so the text must have started on
        // a multiple of four. Empty text then adds nothing.
        while (out.size() % 4)
            out.push_back(0);
    }

    Order order_;
    Bytes body_;
    std::uint32_t settings_ = 0;
};

using W = SettingsWriter;

// Settings of every kind and of every padding around the resolution, as a desktop has them.
W Busy(W::Order order, std::int32_t dpi) {
    // Names of 13, 2, 7 and 12 bytes take three, two, one and no bytes of padding, and settings
    // stand on both sides of the resolution. The chain yields a reference to the temporary, which
    // returning by value copies before it dies.
    return W(order)
        .String("Net/ThemeName", "Adwaita")
        .Colour("Gtk/Color")
        .String("A", "")
        .String("Ab", "xyz")
        .Integer("Gtk/CursorBlinkTime", 1200)
        .Integer("Xft/DPI", dpi)
        .String("Gtk/FontName", "Sans 10");
}

Bytes WithByte(Bytes blob, std::size_t at, unsigned char value) {
    blob.at(at) = value;
    return blob;
}

struct BlobCase {
    const char* what;
    Bytes blob;
    DpiSetting expected;
};

TEST(XSettingsDpi, ReadsTheResolutionOrRefusesTheBlob) {
    // The limits apply before rounding: 24 * 1024 - 1 is 24575, which would round to 24 yet is
    // refused, as is 1024001, just above 1000. Half a dot is 512, so 98816 gives 97 and 98815
    // gives 96. A malformed setting within the stated count spoils the blob even when a good
    // Xft/DPI came before it.
    const BlobCase cases[] = {
        {"LSB first", W().Integer("Xft/DPI", 144 * kPerInch).Blob(), Set(144)},
        {"MSB first", W(W::MsbFirst).Integer("Xft/DPI", 144 * kPerInch).Blob(), Set(144)},
        {"among others, LSB first", Busy(W::LsbFirst, 120 * kPerInch).Blob(), Set(120)},
        {"among others, MSB first", Busy(W::MsbFirst, 120 * kPerInch).Blob(), Set(120)},
        {"-1 is unset", Busy(W::MsbFirst, -1).Blob(), kAbsent},
        {"no bytes: nothing published", Bytes(), kAbsent},
        {"no settings at all", W().Blob(), kAbsent},
        {"other settings only", W().Integer("Gtk/DPI", 96).String("Xft/Hinting", "1").Blob(),
         kAbsent},
        {"only the exact name counts",
         W().Integer("xft/dpi", 144 * kPerInch)
             .Integer("Xft/DPIX", 144 * kPerInch)
             .Integer("Xft/DP", 144 * kPerInch)
             .Blob(),
         kAbsent},
        {"rounded to nearest, half up", W().Integer("Xft/DPI", 96 * kPerInch + 512).Blob(),
         Set(97)},
        {"rounded to nearest, below half", W().Integer("Xft/DPI", 96 * kPerInch + 511).Blob(),
         Set(96)},
        {"lowest", W().Integer("Xft/DPI", 24 * kPerInch).Blob(), Set(24)},
        {"highest", W().Integer("Xft/DPI", 1000 * kPerInch).Blob(), Set(1000)},
        {"just too low", W().Integer("Xft/DPI", 24 * kPerInch - 1).Blob(), kInvalid},
        {"just too high", W().Integer("Xft/DPI", 1000 * kPerInch + 1).Blob(), kInvalid},
        {"zero", W().Integer("Xft/DPI", 0).Blob(), kInvalid},
        {"negative, not -1", W().Integer("Xft/DPI", -2).Blob(), kInvalid},
        {"most negative", W(W::MsbFirst).Integer("Xft/DPI", INT32_MIN).Blob(), kInvalid},
        {"most positive", W().Integer("Xft/DPI", INT32_MAX).Blob(), kInvalid},
        {"a string", W().String("Xft/DPI", "96").Blob(), kInvalid},
        {"a colour", W().Colour("Xft/DPI").Blob(), kInvalid},
        {"the last of two wins",
         W().Integer("Xft/DPI", 96 * kPerInch).Integer("Xft/DPI", 144 * kPerInch).Blob(), Set(144)},
        {"bytes after the stated count are not settings",
         W().Integer("Xft/DPI", 144 * kPerInch).Integer("Xft/DPI", -1).Blob(1), Set(144)},
        {"byte order 2", WithByte(W().Integer("Xft/DPI", 96 * kPerInch).Blob(), 0, 2), kInvalid},
        {"byte order 'l'", WithByte(W().Integer("Xft/DPI", 96 * kPerInch).Blob(), 0, 'l'),
         kInvalid},
        {"an unknown type after it",
         W().Integer("Xft/DPI", 96 * kPerInch).Setting(3, "Gtk/New", Bytes(4)).Blob(), kInvalid},
        {"a name longer than the blob",
         W().Integer("Xft/DPI", 96 * kPerInch).Setting(0, "Gtk/X", Bytes(4), 0xFFFF).Blob(),
         kInvalid},
        {"a string longer than the blob",
         W().Integer("Xft/DPI", 96 * kPerInch).String("Gtk/FontName", "Sans", 0xFFFFFFFF).Blob(),
         kInvalid},
        // Padded in 32 bits, this length would wrap round to nothing and read the rest as a
        // setting.
        {"a string length that wraps when padded",
         W().String("Net/ThemeName", "", 0xFFFFFFFD).Integer("Xft/DPI", 144 * kPerInch).Blob(),
         kInvalid},
        {"one more setting stated than written", W().Integer("Xft/DPI", 96 * kPerInch).Blob(2),
         kInvalid},
        {"a million stated, one written", W().Integer("Xft/DPI", 96 * kPerInch).Blob(1'000'000),
         kInvalid},
        {"the most stated, none written", W().Blob(0xFFFFFFFF), kInvalid},
    };
    for (const BlobCase& c : cases)
        EXPECT_EQ(Describe(x11::XSettingsDpi(c.blob)), Describe(c.expected)) << c.what;
}

// Cut anywhere after its first byte, a blob is malformed, never half-read; each prefix is a buffer
// of its own, so a read past its end is one the sanitizers see.
TEST(XSettingsDpi, ABlobCutShortAtAnyByteIsInvalid) {
    for (W::Order order : {W::LsbFirst, W::MsbFirst}) {
        const Bytes whole = Busy(order, 120 * kPerInch).Blob();
        // Shows that the blob is good when whole, so each Invalid below is due to the cut.
        ASSERT_EQ(Describe(x11::XSettingsDpi(whole)), "Set 120");
        // Starts at 1, since an empty blob reads as Absent. The last of the 196 bytes is only the
        // padding of "Sans 10", yet a cut to 195 must be refused too; from 164 on, the resolution
        // itself is complete.
        for (std::size_t size = 1; size < whole.size(); ++size) {
            const Bytes cut(whole.begin(), whole.begin() + size);
            EXPECT_EQ(Describe(x11::XSettingsDpi(cut)), "Invalid")
                << "cut to " << size << " of " << whole.size() << " bytes, byte order "
                << int(order);
        }
    }
}

struct ResourcesCase {
    std::string_view resources;
    DpiSetting expected;
};

TEST(ResourcesDpi, ReadsXftDpiOrRefusesItsValue) {
    using namespace std::string_view_literals;
    // The limits come before rounding here too: 23.9 and 1000.1 are refused, while 96.5 gives 97.
    // The last Xft.dpi line decides alone, so a bad one after a good one gives Invalid instead of
    // falling back. Near misses of the name, wildcards and a line without a colon count as no
    // entry. The case with a zero byte needs the sv suffix, or its text would end there, and is
    // split in two so that the 6 does not join the escape.
    const ResourcesCase cases[] = {
        {"Xft.dpi:\t144\n", Set(144)},
        {"Xft.dpi:\t144.0\n", Set(144)},
        {"Xft.dpi: 120 \n", Set(120)},
        {"Xft.dpi:120", Set(120)},
        {"  Xft.dpi \t:\t96\n", Set(96)},
        {"Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t192\nXft.rgba:\trgb\n", Set(192)},
        {"Xft.dpi:\t96.5\n", Set(97)},
        {"Xft.dpi:\t96.49\n", Set(96)},
        {"Xft.dpi:\t24\n", Set(24)},
        {"Xft.dpi:\t1000\n", Set(1000)},
        {"Xft.dpi:\t23.9\n", kInvalid},
        {"Xft.dpi:\t1000.1\n", kInvalid},
        {"Xft.dpi:\tabc\n", kInvalid},
        {"Xft.dpi:\n", kInvalid},
        {"Xft.dpi:   \t\n", kInvalid},
        {"Xft.dpi:\t0\n", kInvalid},
        {"Xft.dpi:\t-5\n", kInvalid},
        {"Xft.dpi:\t100000\n", kInvalid},
        {"Xft.dpi:\tnan\n", kInvalid},
        {"Xft.dpi:\tinf\n", kInvalid},
        {"Xft.dpi:\t1e400\n", kInvalid},
        {"Xft.dpi:\t144dpi\n", kInvalid},
        {"Xft.dpi:\t14 4\n", kInvalid},
        {"Xft.dpi:\t0x90\n", kInvalid},
        {"Xft.dpi:\t9\0"
         "6\n"sv,
         kInvalid},
        {"", kAbsent},
        {"\n\n", kAbsent},
        {"Xft.antialias:\t1\nXft.hinting:\t1\n", kAbsent},
        {"*Xft.dpi:\t144\n", kAbsent},
        {"*dpi:\t144\n", kAbsent},
        {"XTerm*Xft.dpi:\t144\n", kAbsent},
        {"xft.dpi:\t144\n", kAbsent},
        {"Xft.dpiX:\t144\n", kAbsent},
        {"!Xft.dpi:\t144\n", kAbsent},
        {"Xft.dpi\t144\n", kAbsent},
        {"Xft.dpi:\t96\nXft.dpi:\t144\n", Set(144)},
        {"Xft.dpi:\tabc\nXft.dpi:\t144\n", Set(144)},
        {"Xft.dpi:\t144\nXft.dpi:\tabc\n", kInvalid},
    };
    // PrintToString writes tabs, newlines and the zero byte as escapes, so a failing case can be
    // read.
    for (const ResourcesCase& c : cases)
        EXPECT_EQ(Describe(x11::ResourcesDpi(c.resources)), Describe(c.expected))
            << testing::PrintToString(std::string(c.resources));
}

TEST(DesktopDpi, TheSettingsManagerWinsAndABadValueChangesNothing) {
    // Unlike the other numbers in the table, so a result of 110 can only be the value passed in.
    constexpr int kCurrent = 110;
    const struct {
        // A refused value from the settings manager keeps the current resolution even beside good
        // resources. The resources count only when the settings are Absent, and 96 stands when
        // both are.
        DpiSetting settings, resources;
        int expected;
    } cases[] = {
        {Set(144), Set(120), 144},      {Set(144), kInvalid, 144},
        {Set(144), kAbsent, 144},       {kInvalid, Set(120), kCurrent},
        {kInvalid, kInvalid, kCurrent}, {kInvalid, kAbsent, kCurrent},
        {kAbsent, Set(120), 120},       {kAbsent, kInvalid, kCurrent},
        {kAbsent, kAbsent, 96},
    };
    for (const auto& c : cases)
        EXPECT_EQ(x11::DesktopDpi(c.settings, c.resources, kCurrent), c.expected)
            << "settings " << Describe(c.settings) << ", resources " << Describe(c.resources);
}

} // namespace
