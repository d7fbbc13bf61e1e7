#include "x11/DesktopDpi.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace x11 {

namespace {

using Kind = DpiSetting::Kind;
using Bytes = std::span<const unsigned char>;

constexpr DpiSetting kInvalid{Kind::Invalid};

// The range the binding has always accepted: beyond it a value is a mistake, not a desktop.
DpiSetting FromInches(double dpi) {
    if (!(dpi >= 24 && dpi <= 1000)) return kInvalid; // NaN fails too
    return {Kind::Set, static_cast<int>(std::lround(dpi))};
}

// The front of a blob, taken a field at a time; a field that would run past the end fails and
// takes nothing.
class Reader {
public:
    explicit Reader(Bytes bytes) : rest_(bytes) {}

    bool msbFirst = false;

    bool Take(std::uint64_t count, Bytes& taken) {
        if (count > rest_.size()) return false;
        taken = rest_.first(count);
        rest_ = rest_.subspan(count);
        return true;
    }

    bool Skip(std::uint64_t count) {
        Bytes skipped;
        return Take(count, skipped);
    }

    // An unsigned field of 1, 2 or 4 bytes in the blob's byte order.
    bool Card(std::size_t width, std::uint32_t& value) {
        Bytes field;
        if (!Take(width, field)) return false;
        value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value = value << 8 | field[msbFirst ? i : width - 1 - i];
        return true;
    }

private:
    Bytes rest_;
};

// Names and string values are padded to a multiple of four bytes; 64 bits so that a length
// near 2^32 cannot wrap round to a small one.
constexpr std::uint64_t Padded(std::uint64_t length) {
    return (length + 3) & ~std::uint64_t{3};
}

DpiSetting FromXSettings(std::int32_t value) {
    if (value == -1) return {}; // the manager's way of saying it has no opinion
    return FromInches(value / 1024.0);
}

} // namespace

DpiSetting XSettingsDpi(Bytes blob) {
    enum Type : std::uint32_t { Integer = 0, String = 1, Colour = 2 };
    // An Invalid source keeps the current resolution whatever the resources say: nothing published
    // must not count as a bad blob.
    if (blob.empty()) return {};
    Reader in(blob);
    Bytes order;
    std::uint32_t count = 0;
    if (!in.Take(1, order) || order[0] > 1) return kInvalid; // LSBFirst 0, MSBFirst 1
    in.msbFirst = order[0] == 1;
    if (!in.Skip(3 + 4) || !in.Card(4, count)) return kInvalid; // pad, serial

    // Each setting takes at least twelve bytes, so a count larger than the data holds ends at the
    // blob's end: the work is bounded by the blob, not by what it claims.
    DpiSetting found;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0, nameLength = 0, integer = 0, length = 0;
        Bytes name;
        if (!in.Card(1, type) || !in.Skip(1) || !in.Card(2, nameLength) ||
            !in.Take(Padded(nameLength), name) || !in.Skip(4)) // last-change serial
            return kInvalid;
        switch (type) {
        case Integer:
            if (!in.Card(4, integer)) return kInvalid;
            break;
        case String:
            if (!in.Card(4, length) || !in.Skip(Padded(length))) return kInvalid;
            break;
        case Colour:
            if (!in.Skip(4 * 2)) return kInvalid;
            break;
        default:
            return kInvalid;
        }
        constexpr std::string_view kDpi = "Xft/DPI";
        name = name.first(nameLength);
        if (std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) != kDpi)
            continue;
        found = type == Integer ? FromXSettings(static_cast<std::int32_t>(integer)) : kInvalid;
    }
    return found;
}

DpiSetting ResourcesDpi(std::string_view resources) {
    constexpr std::string_view kBlank = " \t";
    auto trim = [&](std::string_view s) {
        s.remove_prefix(std::min(s.find_first_not_of(kBlank), s.size()));
        return s.substr(0, s.find_last_not_of(kBlank) + 1);
    };

    // Lines "name:<blanks>value"; a comment ("!...") or a pattern ("*Xft.dpi") never has the
    // exact name, and a later line overrides an earlier one, as in Xrm.
    std::optional<std::string_view> value;
    while (!resources.empty()) {
        std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources.remove_prefix(end == std::string_view::npos ? resources.size() : end + 1);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && trim(line.substr(0, colon)) == "Xft.dpi")
            value = trim(line.substr(colon + 1));
    }
    if (!value) return {};

    // Locale-independent, and the whole value must be the number: "96dpi" is no resolution.
    double dpi = 0;
    const char* last = value->data() + value->size();
    auto [stop, error] = std::from_chars(value->data(), last, dpi);
    if (error != std::errc() || stop != last) return kInvalid;
    return FromInches(dpi);
}

int DesktopDpi(DpiSetting fromSettings, DpiSetting fromResources, int current) {
    const DpiSetting& decides = fromSettings.kind != Kind::Absent ? fromSettings : fromResources;
    switch (decides.kind) {
    case Kind::Set:
        return decides.dpi;
    case Kind::Invalid:
        return current;
    case Kind::Absent:
        break;
    }
    return 96;
}

} // namespace x11
