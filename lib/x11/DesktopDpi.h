// The desktop's resolution as other X clients publish it: the settings manager's XSETTINGS blob
// and the resource database xrdb writes. Pure parsing of bytes another process wrote, checked
// against every length; no Xlib here, so the fuzzer builds it alone and the binding reads the
// properties itself.
#pragma once

#include <span>
#include <string_view>

namespace x11 {

// What one source says of the desktop's resolution.
struct DpiSetting {
    enum class Kind { Absent, Invalid, Set };
    Kind kind = Kind::Absent;
    int dpi = 0; // dots per inch, when Set; 0 otherwise

    bool operator==(const DpiSetting&) const = default;
};

// The `_XSETTINGS_SETTINGS` property's bytes, as the settings manager wrote them: its integer
// `Xft/DPI` (in 1024ths of a dot per inch). Absent: no such setting, or -1 (unset), or no bytes
// at all (what reading a missing property gives, so no manager means no say). Invalid: a
// malformed blob, cut short included, or a value out of range or of the wrong type. Bytes after
// the last setting are ignored.
DpiSetting XSettingsDpi(std::span<const unsigned char> blob);

// The RESOURCE_MANAGER string (what xrdb writes): the value of `Xft.dpi`, the last one when it
// appears twice. Absent: not there. Invalid: not a number, or outside 24..1000 dpi.
DpiSetting ResourcesDpi(std::string_view resources);

// The desktop's resolution: the settings manager's when it sets one (it wins), else the
// resources', else 96. Where the source that decides is Invalid, `current` is kept: a bad value
// changes nothing.
int DesktopDpi(DpiSetting fromSettings, DpiSetting fromResources, int current);

} // namespace x11
