// The desktop's resolution from untrusted bytes, read both as a settings manager's blob and as a
// resource string: either way a resolution is in range and nothing else carries one, bytes past
// a blob's last setting change nothing, a later Xft.dpi line overrides whatever came before, and
// the desktop's figure is one the sources or the rule gave.
#include "Check.h"

#include "x11/DesktopDpi.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::Require;
using x11::DpiSetting;

std::string Describe(DpiSetting s) {
    const char* kind = s.kind == DpiSetting::Kind::Set       ? "Set"
                       : s.kind == DpiSetting::Kind::Invalid ? "Invalid"
                                                             : "Absent";
    return std::string(kind) + " " + std::to_string(s.dpi);
}

void RequireSane(DpiSetting s, const char* source) {
    const bool ok = s.kind == DpiSetting::Kind::Set ? s.dpi >= 24 && s.dpi <= 1000 : s.dpi == 0;
    Require(ok, "a resolution is within 24..1000 dpi, and only a set one has a figure",
            std::string(source) + ": " + Describe(s));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const unsigned char> blob(data, size);
    const DpiSetting fromSettings = x11::XSettingsDpi(blob);
    RequireSane(fromSettings, "blob");
    // No bytes at all is nothing published, not a blob with nothing after it.
    if (size > 0 && fromSettings.kind != DpiSetting::Kind::Invalid) {
        std::vector<unsigned char> longer(blob.begin(), blob.end());
        longer.insert(longer.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x02});
        Require(x11::XSettingsDpi(longer) == fromSettings,
                "bytes after the last setting change nothing", Describe(fromSettings));
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const DpiSetting fromResources = x11::ResourcesDpi(text);
    RequireSane(fromResources, "resources");
    const std::string overridden = std::string(text) + "\nXft.dpi:\t144\n";
    const DpiSetting last = x11::ResourcesDpi(overridden);
    Require(last == DpiSetting{DpiSetting::Kind::Set, 144}, "the last Xft.dpi line wins",
            Describe(last));

    constexpr int kCurrent = 101;
    const int dpi = x11::DesktopDpi(fromSettings, fromResources, kCurrent);
    Require(dpi == kCurrent || dpi == 96 || dpi == fromSettings.dpi || dpi == fromResources.dpi,
            "the desktop's figure comes from a source, the current one or the default",
            std::to_string(dpi));
    return 0;
}
