// Writes an object tree in the binary form, in one canonical way: integers and strings take the
// smallest tag that holds them whatever kind they were read as, so reading and writing again
// gives the same bytes. A tree the format cannot hold is refused rather than written wrongly.
#include "format/Definition.h"
#include "format/FormatDetail.h"

#include <limits>
#include <string_view>

namespace def {
namespace {

// Builds the bytes in out_ by walking the tree, with each check made close to the write it guards.
// Component writes a node and then its children, WriteProperty and WriteValue handle the nested
// values, and component_ and property_ hold the current place for messages. A failed check throws,
// and the part written so far is lost with the writer. An object serves for one Write, which moves
// its buffer out.
class Writer {
public:
    std::vector<std::uint8_t> Write(const ObjectNode& root) {
        for (char c : std::string_view("TPF0"))
            Byte(static_cast<std::uint8_t>(c));
        Component(root, 1);
        return std::move(out_);
    }

private:
    std::vector<std::uint8_t> out_;
    std::string component_;
    std::string property_;

    [[noreturn]] void Fail(const std::string& message) const {
        std::string where = component_;
        if (!property_.empty()) where += (where.empty() ? "" : ".") + property_;
        throw FormatError((where.empty() ? "" : where + ": ") + message);
    }

    void CheckDepth(int depth) const {
        if (depth > MaxDepth) Fail("nesting deeper than " + std::to_string(MaxDepth) + " levels");
    }

    void Byte(std::uint8_t b) { out_.push_back(b); }

    // Lowest byte first, the order in which the reader puts them together. Negative numbers arrive
    // as their two's complement bits, so -2 in two bytes is FE FF.
    void Unsigned(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    void Raw(const std::string& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

    void Name(const std::string& name, std::size_t max, const char* what) {
        // A longer name would have its length cut to one byte: 256 would be written as 0, which
        // reads back as an empty name.
        if (name.size() > max)
            Fail(std::string(what) + " is longer than " + std::to_string(max) + " bytes");
        Byte(static_cast<std::uint8_t>(name.size()));
        Raw(name);
    }

    void Length32(std::size_t size, const char* what) {
        // The length field has four bytes, so a larger size would be cut and the reader would lose
        // its place.
        if (size > std::numeric_limits<std::uint32_t>::max())
            Fail(std::string(what) + " is too long for the format");
        Unsigned(size, 4);
    }

    // Picks the narrowest signed range that holds v: 127 takes one byte, 128 already takes two (80
    // 00), because a single 0x80 would read back as -128.
    void Integer(std::int64_t v) {
        if (v >= std::numeric_limits<std::int8_t>::min() &&
            v <= std::numeric_limits<std::int8_t>::max()) {
            Byte(static_cast<std::uint8_t>(ValueKind::Int8));
            Unsigned(static_cast<std::uint64_t>(v), 1);
        } else if (v >= std::numeric_limits<std::int16_t>::min() &&
                   v <= std::numeric_limits<std::int16_t>::max()) {
            Byte(static_cast<std::uint8_t>(ValueKind::Int16));
            Unsigned(static_cast<std::uint64_t>(v), 2);
        } else if (v >= std::numeric_limits<std::int32_t>::min() &&
                   v <= std::numeric_limits<std::int32_t>::max()) {
            Byte(static_cast<std::uint8_t>(ValueKind::Int32));
            Unsigned(static_cast<std::uint64_t>(v), 4);
        } else {
            Byte(static_cast<std::uint8_t>(ValueKind::Int64));
            Unsigned(static_cast<std::uint64_t>(v), 8);
        }
    }

    void String(const std::string& s) {
        // The reader takes String and LongString bytes as Latin-1, so text that is not ASCII must
        // go out as Utf8String, with a four-byte length even when short. "é" becomes the tag, 02
        // 00 00 00, C3 A9.
        if (!detail::IsAscii(s)) {
            if (detail::FindInvalidUtf8(s) != std::string::npos) Fail("string is not valid UTF-8");
            Byte(static_cast<std::uint8_t>(ValueKind::Utf8String));
            Length32(s.size(), "string");
        } else if (s.size() <= 255) {
            Byte(static_cast<std::uint8_t>(ValueKind::String));
            Byte(static_cast<std::uint8_t>(s.size()));
        } else {
            Byte(static_cast<std::uint8_t>(ValueKind::LongString));
            Length32(s.size(), "string");
        }
        Raw(s);
    }

    void Component(const ObjectNode& node, int depth) {
        // Set before the first check, so that the messages below name this node and not its
        // parent.
        component_ = detail::DisplayName(node.name, node.className);
        CheckDepth(depth);
        if (node.flags & ~(Inherited | ChildPos | Inline)) Fail("unknown component flags");
        // The reader looks for a position only when the flag is set. A position without the flag
        // would be read as a class name, and a flag without a position would make the class name
        // be read as a value.
        if (((node.flags & ChildPos) != 0) != node.position.has_value())
            Fail("child position and its flag disagree");
        // A node without flags gets no prefix byte, although the reader would accept a bare 0xF0
        // too.
        if (node.flags != 0) Byte(static_cast<std::uint8_t>(0xF0 | node.flags));
        if (node.position) Integer(*node.position);
        if (node.className.empty()) Fail("empty class name");
        Name(node.className, detail::MaxClassNameLength, "class name");
        Name(node.name, detail::MaxNameLength, "component name");
        for (const Property& p : node.properties)
            WriteProperty(p, depth);
        // Ends the property list. It is written even when there are no properties, as is the zero
        // after the children.
        Byte(0);
        for (const ObjectNode& child : node.children) {
            Component(child, depth + 1);
            // The child has put its own name here, so this node's name must be set again.
            component_ = detail::DisplayName(node.name, node.className);
        }
        Byte(0);
    }

    void WriteProperty(const Property& p, int depth) {
        const std::string outer = property_;
        // Nested properties extend the path, as in "Columns[2].Width"; the outer path comes back
        // once the value is written.
        property_ = outer.empty() ? p.name : outer + "." + p.name;
        // An empty name would be written as a zero byte, which the reader takes as the end of the
        // list.
        if (p.name.empty()) Fail("empty property name");
        Name(p.name, detail::MaxNameLength, "property name");
        WriteValue(p.value, depth);
        property_ = outer;
    }

    void WriteValue(const Value& v, int depth) {
        const auto tag = static_cast<std::uint8_t>(v.kind);
        switch (v.kind) {
        case ValueKind::Null:
            Fail("null value outside a list");
        case ValueKind::List:
            // Counts levels as the reader does, so a tree accepted here is not refused for its
            // depth when read back.
            CheckDepth(depth + 1);
            Byte(tag);
            for (const Value& item : v.list)
                WriteValue(item, depth + 1);
            Byte(0);
            break;
        case ValueKind::Int8:
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64:
            Integer(v.integer);
            break;
        case ValueKind::Currency:
            // Keeps its own tag and all eight bytes however small the number is; going through
            // Integer would turn it into a plain integer.
            Byte(tag);
            Unsigned(static_cast<std::uint64_t>(v.integer), 8);
            break;
        case ValueKind::Extended:
        case ValueKind::Single:
        case ValueKind::Date:
        case ValueKind::Double:
            // The payload has no length of its own, so a wrong size would shift everything after
            // it. An Extended needs 10 bytes, a Single 4.
            if (v.text.size() != detail::FloatSize(tag))
                Fail("floating-point value must be " + std::to_string(detail::FloatSize(tag)) +
                     " bytes");
            Byte(tag);
            Raw(v.text);
            break;
        case ValueKind::String:
        case ValueKind::LongString:
        case ValueKind::WideString:
        case ValueKind::Utf8String:
            String(v.text);
            break;
        case ValueKind::Ident:
            if (v.text.empty()) Fail("empty identifier");
            Byte(tag);
            Name(v.text, detail::MaxNameLength, "identifier");
            break;
        case ValueKind::False:
        case ValueKind::True:
        case ValueKind::Nil:
            Byte(tag);
            break;
        case ValueKind::Binary:
            Byte(tag);
            Length32(v.text.size(), "binary data");
            Raw(v.text);
            break;
        case ValueKind::Set:
            Byte(tag);
            for (const std::string& element : v.set) {
                // A zero length ends the set, so an empty element would cut it short.
                if (element.empty()) Fail("empty set element");
                Name(element, detail::MaxNameLength, "set element");
            }
            Byte(0);
            break;
        case ValueKind::Collection: {
            CheckDepth(depth + 1);
            Byte(tag);
            const std::string outer = property_;
            for (std::size_t i = 0; i < v.items.size(); ++i) {
                const CollectionItem& item = v.items[i];
                property_ = outer + "[" + std::to_string(i) + "]";
                // The order, if there is one, comes before the 0x01 that opens the item. Its
                // integer tag is never 0 or 1, so the reader can tell it from the end of the
                // collection and from an item without an order.
                if (item.order) Integer(*item.order);
                Byte(1);
                for (const Property& p : item.properties)
                    WriteProperty(p, depth + 1);
                Byte(0);
            }
            property_ = outer;
            Byte(0);
            break;
        }
        default:
            Fail("unknown value kind " + std::to_string(tag));
        }
    }
};

} // namespace

std::vector<std::uint8_t> WriteBinary(const ObjectNode& root) {
    return Writer().Write(root);
}

} // namespace def
