// Names of classes, components, properties and handlers: ASCII identifiers that compare
// case-insensitively, whatever the locale. The one place these rules are written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace names {

constexpr char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
constexpr char Upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

constexpr bool Equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Names are mostly written the same way everywhere: the case is looked at only where the
    // bytes differ.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

inline std::string ToUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = Upper(c);
    return out;
}

// A hash that agrees with Equal: FNV-1a over the bytes with their 0x20 bit set, which makes a
// capital letter its small one without a test per byte. (A few other bytes then hash alike, such
// as '@' and '`'; Equal still tells them apart.)
constexpr std::size_t Hash(std::string_view s) {
    std::uint64_t h = 14695981039346656037ull;
    for (char c : s)
        h = (h ^ (static_cast<unsigned char>(c) | 0x20u)) * 1099511628211ull;
    return static_cast<std::size_t>(h); // 32-bit programs keep the low half
}

constexpr bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
constexpr bool IsIdentChar(char c) {
    return IsIdentStart(c) || (c >= '0' && c <= '9');
}

// Letters, digits and underscores, not starting with a digit: what a field can be named after.
constexpr bool IsIdentifier(std::string_view s) {
    if (s.empty() || !IsIdentStart(s[0])) return false;
    for (char c : s)
        if (!IsIdentChar(c)) return false;
    return true;
}

} // namespace names
