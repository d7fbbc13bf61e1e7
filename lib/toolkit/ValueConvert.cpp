/*
 * Checks a definition value's kind before taking its content, so each FromValue overload either
 * returns the C++ value or throws EPropertyValue. The unnamed type_identity argument carries no
 * data and only selects the overload. Error texts share DescribeValue, which the reader also uses
 * when an event is given something other than a handler name.
 */
#include "toolkit/ValueConvert.h"

#include "toolkit/Graphics.h"

#include <limits>

using def::ValueKind;

std::string DescribeValue(const def::Value& value) {
    switch (value.kind) {
    case ValueKind::Int8:
    case ValueKind::Int16:
    case ValueKind::Int32:
    case ValueKind::Int64:
        return "the integer " + std::to_string(value.integer);
    case ValueKind::Ident:
        return "the identifier " + value.text;
    case ValueKind::False:
        return "False";
    case ValueKind::True:
        return "True";
    case ValueKind::Nil:
        return "nil";
    case ValueKind::List:
        return "a list";
    case ValueKind::Set:
        return "a set";
    case ValueKind::Binary:
        return "binary data";
    case ValueKind::Collection:
        return "a collection";
    default:
        // Strings and floats are recognised by predicate rather than by kind; whatever matches
        // neither is reported as null.
        if (value.IsString()) return "a string";
        if (value.IsFloat()) return "a floating-point number";
        return "a null value";
    }
}

void detail::ThrowNotIdent(const def::Value& value, std::string_view what) {
    // An identifier missing from the caller's table also ends here, giving for example "expected a
    // colour, found the identifier clFoo".
    throw EPropertyValue("expected " + std::string(what) + ", found " + DescribeValue(value));
}

int FromValue(const def::Value& value, std::type_identity<int>) {
    if (!value.IsInteger())
        throw EPropertyValue("expected an integer, found " + DescribeValue(value));
    // The range is tested before the cast, which would otherwise silently change the number: with
    // a 32-bit int, 2147483648 throws instead of becoming -2147483648.
    if (value.integer < std::numeric_limits<int>::min() ||
        value.integer > std::numeric_limits<int>::max())
        throw EPropertyValue(std::to_string(value.integer) + " is out of range");
    return static_cast<int>(value.integer);
}

bool FromValue(const def::Value& value, std::type_identity<bool>) {
    if (!value.IsBoolean())
        throw EPropertyValue("expected True or False, found " + DescribeValue(value));
    return value.kind == ValueKind::True;
}

std::string FromValue(const def::Value& value, std::type_identity<std::string>) {
    if (!value.IsString()) throw EPropertyValue("expected a string, found " + DescribeValue(value));
    return value.text;
}
