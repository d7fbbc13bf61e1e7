// Turning a definition value into a property's C++ type. A value of the wrong kind is an error the
// reader reports with the resource, component and property in front of it.
#pragma once

#include "format/Definition.h"
#include "toolkit/Exceptions.h"
#include "toolkit/Names.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// Thrown by a conversion; the reader adds where it happened.
class EPropertyValue : public Exception {
public:
    using Exception::Exception;
};

int FromValue(const def::Value& value, std::type_identity<int>);
bool FromValue(const def::Value& value, std::type_identity<bool>);
std::string FromValue(const def::Value& value, std::type_identity<std::string>);

// What a value is, for messages: "an integer", "the identifier clRed".
std::string DescribeValue(const def::Value& value);

// A name <-> number table for identifier-valued properties (colours, charsets, alignments).
template <class T> struct IdentEntry {
    std::string_view name;
    T value;
};

namespace detail {
[[noreturn]] void ThrowNotIdent(const def::Value& value, std::string_view what);
} // namespace detail

// The entry named by an Ident value; anything else is an error naming `what` was expected.
template <class T>
T IdentFromValue(const def::Value& value, std::span<const IdentEntry<T>> table,
                 std::string_view what) {
    if (value.kind == def::ValueKind::Ident)
        for (const auto& entry : table)
            if (names::Equal(entry.name, value.text)) return entry.value;
    detail::ThrowNotIdent(value, what);
}
