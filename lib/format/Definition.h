// The parsed form of a window definition: an object tree of named properties whose values keep
// the stream's own kinds. Both the binary and the text form read into and write from this tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace def {

// The value tags of the binary format; the numbers are the bytes on disk.
enum class ValueKind : std::uint8_t {
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    String = 6,
    Ident = 7,
    False = 8,
    True = 9,
    Binary = 10,
    Set = 11,
    LongString = 12,
    Nil = 13,
    Collection = 14,
    Single = 15,
    Currency = 16,
    Date = 17,
    WideString = 18,
    Int64 = 19,
    Utf8String = 20,
    Double = 21,
};

struct Property;
struct CollectionItem;

struct Value {
    ValueKind kind = ValueKind::Null;
    std::int64_t integer = 0;     // Int8/16/32/64; Currency as its raw int64 (units of 1/10000)
    std::string text;             // strings (always UTF-8), Ident, Binary bytes, raw float bytes
    std::vector<Value> list;      // List
    std::vector<std::string> set; // Set: the element identifiers in stored order
    std::vector<CollectionItem> items; // Collection
    std::size_t offset = 0;            // byte offset of its tag in the binary form (0 from text)

    bool IsInteger() const;
    bool IsString() const;
    bool IsFloat() const; // Extended, Single, Currency, Date, Double
    bool IsBoolean() const { return kind == ValueKind::False || kind == ValueKind::True; }
};

struct Property {
    std::string name; // may be dotted: "Font.Height"
    Value value;
    std::size_t offset = 0;
};

struct CollectionItem {
    std::optional<std::int64_t> order;
    std::vector<Property> properties;
};

// Prefix flags of a component record.
enum ObjectFlags : std::uint8_t { Inherited = 1, ChildPos = 2, Inline = 4 };

struct ObjectNode {
    std::uint8_t flags = 0;
    std::optional<std::int64_t> position; // present exactly when flags has ChildPos
    std::string className;
    std::string name;
    std::vector<Property> properties;
    std::vector<ObjectNode> children;
    std::size_t offset = 0;
};

// Deepest nesting of objects and values that a definition may have; nothing a window holds comes
// close, and it bounds the reader's recursion on hostile data.
inline constexpr int MaxDepth = 64;

// A malformed definition. what() is the whole user-facing message, with its location.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Binary form ("TPF0" ...). `source` names the data in messages: "source: offset N: message".
ObjectNode ReadBinary(const std::uint8_t* data, std::size_t size, const std::string& source);
std::vector<std::uint8_t> WriteBinary(const ObjectNode& root);

// Text form (its syntax is described in TextParser.cpp). Errors read "file:line:column: message".
// WriteText refuses what the text form cannot say (floating-point values, names that are not
// identifiers) with "offset N: Component.Property: message", the offset present when the tree was
// read from the binary form.
ObjectNode ParseText(const std::string& text, const std::string& file);
std::string WriteText(const ObjectNode& root);

// "TPF0" at the start of the data.
bool HasSignature(const std::uint8_t* data, std::size_t size);

} // namespace def
