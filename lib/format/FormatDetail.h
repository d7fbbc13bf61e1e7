// Helpers shared by the readers and writers of the definition format; not part of its API.
#pragma once

#include "format/Names.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace def::detail {

// Longest names the binary form can hold: an sstr has a one-byte length, and a class name whose
// length byte had 0xF in its high nibble would read as a component prefix.
inline constexpr std::size_t MaxNameLength = 255;
inline constexpr std::size_t MaxClassNameLength = 0xEF;

inline void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at `pos` and advances past it. Strict: no overlong forms, no
// surrogates, nothing above U+10FFFF. Returns false (pos unchanged) on a malformed sequence.
inline bool NextUtf8(std::string_view s, std::size_t& pos, char32_t& cp) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = byte(pos);
    std::size_t count;
    char32_t min;
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        count = 1, min = 0x80, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        count = 2, min = 0x800, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        count = 3, min = 0x10000, cp = lead & 0x07;
    } else {
        return false;
    }
    if (s.size() - pos <= count) return false;
    for (std::size_t i = 1; i <= count; ++i) {
        const unsigned char b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    pos += count + 1;
    return true;
}

// Offset of the first malformed UTF-8 sequence, or npos when the whole text is valid.
inline std::size_t FindInvalidUtf8(std::string_view s) {
    std::size_t pos = 0;
    char32_t cp;
    while (pos < s.size()) {
        if (!NextUtf8(s, pos, cp)) return pos;
    }
    return std::string_view::npos;
}

inline bool IsAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

using names::IsIdentChar;
using names::IsIdentStart;

// An ASCII identifier; with `dotted`, also a path of them ("Font.Height").
inline bool IsIdentifier(std::string_view s, bool dotted) {
    bool atStart = true;
    for (char c : s) {
        if (atStart) {
            if (!IsIdentStart(c)) return false;
            atStart = false;
        } else if (c == '.' && dotted) {
            atStart = true;
        } else if (!IsIdentChar(c)) {
            return false;
        }
    }
    return !atStart;
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return names::Equal(a, b);
}

// The words that the text form reads as False/True/nil rather than as identifiers.
inline bool IsReservedValueWord(std::string_view s) {
    return EqualsNoCase(s, "false") || EqualsNoCase(s, "true") || EqualsNoCase(s, "nil");
}

// Size of the raw payload of a floating-point kind, or 0 for any other kind.
inline std::size_t FloatSize(std::uint8_t tag) {
    switch (tag) {
    case 5:
        return 10; // extended
    case 15:
        return 4; // single
    case 16:
        return 8; // currency
    case 17:
        return 8; // date
    case 21:
        return 8; // double
    default:
        return 0;
    }
}

// "Name" of a component in messages: its name, or its class when it has none.
inline const std::string& DisplayName(const std::string& name, const std::string& className) {
    return name.empty() ? className : name;
}

} // namespace def::detail
