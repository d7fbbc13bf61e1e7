// Classification of stream values.
#include "format/Definition.h"

#include <cstring>

namespace def {

bool Value::IsInteger() const {
    return kind == ValueKind::Int8 || kind == ValueKind::Int16 || kind == ValueKind::Int32 ||
           kind == ValueKind::Int64;
}

bool Value::IsString() const {
    return kind == ValueKind::String || kind == ValueKind::LongString ||
           kind == ValueKind::WideString || kind == ValueKind::Utf8String;
}

// Currency and Date count as floating point here too.
bool Value::IsFloat() const {
    return kind == ValueKind::Extended || kind == ValueKind::Single ||
           kind == ValueKind::Currency || kind == ValueKind::Date || kind == ValueKind::Double;
}

// The size test comes first, so memcmp never reads beyond a buffer of fewer than four bytes; an
// empty one gives false. Whatever follows the four bytes is not examined.
bool HasSignature(const std::uint8_t* data, std::size_t size) {
    return size >= 4 && std::memcmp(data, "TPF0", 4) == 0;
}

} // namespace def
