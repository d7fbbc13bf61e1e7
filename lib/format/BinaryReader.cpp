// Reads the binary form into an object tree, checking the format as it goes. The data may be
// hostile: every length is checked against what is left before it is used, and nesting is
// bounded, so a bad stream ends in a FormatError and never in a crash, a hang or a huge allocation.
#include "format/Definition.h"
#include "format/FormatDetail.h"

#include <cstdio>

namespace def {
namespace {

using detail::AppendUtf8;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size, const std::string& source)
        : data_(data), size_(size), source_(source) {}

    ObjectNode ReadStream() {
        if (!HasSignature(data_, size_)) Fail(0, "data does not start with \"TPF0\"");
        pos_ = 4;
        ObjectNode root = ReadComponent(1);
        if (pos_ != size_) Fail(pos_, "unexpected data after the root component");
        return root;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    const std::string& source_;
    std::size_t pos_ = 0;
    // What is being read, for messages: "ToolButton1" and "Caption" or "Columns[2].Width".
    std::string component_;
    std::string property_;

    [[noreturn]] void Fail(std::size_t at, const std::string& message) const {
        std::string where = component_;
        if (!property_.empty()) where += (where.empty() ? "" : ".") + property_;
        throw FormatError(source_ + ": offset " + std::to_string(at) + ": " +
                          (where.empty() ? "" : where + ": ") + message);
    }

    std::size_t Left() const { return size_ - pos_; }

    // `what` starting at `at` needs `count` more bytes from the current position.
    void Need(std::size_t count, std::size_t at, const char* what) const {
        if (Left() < count) Fail(at, std::string(what) + " runs past the end of the data");
    }

    std::uint64_t Unsigned(std::size_t bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
        pos_ += bytes;
        return v;
    }

    std::string Bytes(std::size_t count) {
        std::string s(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return s;
    }

    std::string ReadName(const char* what) {
        const std::size_t at = pos_;
        Need(1, at, what);
        const std::size_t length = data_[pos_];
        Need(1 + length, at, what);
        ++pos_;
        return Bytes(length);
    }

    void CheckDepth(int depth, std::size_t at) const {
        if (depth > MaxDepth)
            Fail(at, "nesting deeper than " + std::to_string(MaxDepth) + " levels");
    }

    ObjectNode ReadComponent(int depth) {
        ObjectNode node;
        node.offset = pos_;
        CheckDepth(depth, pos_);
        Need(1, pos_, "component");
        if ((data_[pos_] & 0xF0) == 0xF0) {
            node.flags = data_[pos_++] & 0x0F;
            if (node.flags & ~(Inherited | ChildPos | Inline)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", node.flags | 0xF0);
                Fail(node.offset, std::string("unknown flags in component prefix ") + hex);
            }
            if (node.flags & ChildPos) {
                Value position = ReadValue(depth);
                if (!position.IsInteger())
                    Fail(position.offset, "child position is not an integer");
                node.position = position.integer;
            }
            Need(1, pos_, "component");
            if ((data_[pos_] & 0xF0) == 0xF0) Fail(pos_, "second prefix byte in a component");
        }
        const std::size_t classAt = pos_;
        node.className = ReadName("class name");
        if (node.className.empty()) Fail(classAt, "empty class name");
        node.name = ReadName("component name");

        const std::string outer = component_;
        component_ = detail::DisplayName(node.name, node.className);
        while (true) {
            Need(1, pos_, "property list");
            if (data_[pos_] == 0) break;
            node.properties.push_back(ReadProperty(depth));
        }
        ++pos_;
        while (true) {
            Need(1, pos_, "child list");
            if (data_[pos_] == 0) break;
            node.children.push_back(ReadComponent(depth + 1));
        }
        ++pos_;
        component_ = outer;
        return node;
    }

    Property ReadProperty(int depth) {
        Property p;
        p.offset = pos_;
        p.name = ReadName("property name"); // never empty: a zero length byte ends the list
        const std::string outer = property_;
        property_ = outer.empty() ? p.name : outer + "." + p.name;
        p.value = ReadValue(depth);
        property_ = outer;
        return p;
    }

    std::size_t ReadLength32(std::size_t at, const char* what) {
        Need(4, at, what);
        const std::size_t length = static_cast<std::size_t>(Unsigned(4));
        Need(length, at, what);
        return length;
    }

    static std::string Latin1ToUtf8(const std::string& bytes) {
        std::string s;
        s.reserve(bytes.size());
        for (unsigned char c : bytes)
            AppendUtf8(s, c);
        return s;
    }

    std::string ReadWide(std::size_t at) {
        Need(4, at, "wide string");
        const std::size_t units = static_cast<std::size_t>(Unsigned(4));
        if (Left() / 2 < units) Fail(at, "wide string runs past the end of the data");
        std::string s;
        s.reserve(units);
        for (std::size_t i = 0; i < units; ++i) {
            char32_t cp = static_cast<char32_t>(Unsigned(2));
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
                const char32_t low = data_[pos_] | (data_[pos_ + 1] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    pos_ += 2, ++i;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) Fail(at, "unpaired surrogate in wide string");
            AppendUtf8(s, cp);
        }
        return s;
    }

    Value ReadValue(int depth) {
        Value v;
        v.offset = pos_;
        Need(1, pos_, "value");
        const std::uint8_t tag = data_[pos_++];
        v.kind = static_cast<ValueKind>(tag);
        switch (v.kind) {
        case ValueKind::Null:
            Fail(v.offset, "end-of-list marker where a value should be");
        case ValueKind::List:
            CheckDepth(depth + 1, v.offset);
            while (true) {
                Need(1, v.offset, "list");
                if (data_[pos_] == 0) break;
                v.list.push_back(ReadValue(depth + 1));
            }
            ++pos_;
            break;
        case ValueKind::Int8:
            Need(1, v.offset, "integer");
            v.integer = static_cast<std::int8_t>(Unsigned(1));
            break;
        case ValueKind::Int16:
            Need(2, v.offset, "integer");
            v.integer = static_cast<std::int16_t>(Unsigned(2));
            break;
        case ValueKind::Int32:
            Need(4, v.offset, "integer");
            v.integer = static_cast<std::int32_t>(Unsigned(4));
            break;
        case ValueKind::Int64:
            Need(8, v.offset, "integer");
            v.integer = static_cast<std::int64_t>(Unsigned(8));
            break;
        case ValueKind::Currency:
            Need(8, v.offset, "currency value");
            v.integer = static_cast<std::int64_t>(Unsigned(8));
            break;
        case ValueKind::Extended:
        case ValueKind::Single:
        case ValueKind::Date:
        case ValueKind::Double: {
            const std::size_t size = detail::FloatSize(tag);
            Need(size, v.offset, "floating-point value");
            v.text = Bytes(size);
            break;
        }
        case ValueKind::String: {
            Need(1, v.offset, "string");
            const std::size_t length = static_cast<std::size_t>(Unsigned(1));
            Need(length, v.offset, "string");
            v.text = Latin1ToUtf8(Bytes(length));
            break;
        }
        case ValueKind::LongString:
            v.text = Latin1ToUtf8(Bytes(ReadLength32(v.offset, "string")));
            break;
        case ValueKind::Utf8String:
            v.text = Bytes(ReadLength32(v.offset, "string"));
            if (detail::FindInvalidUtf8(v.text) != std::string::npos)
                Fail(v.offset, "UTF-8 string is not valid UTF-8");
            break;
        case ValueKind::WideString:
            v.text = ReadWide(v.offset);
            break;
        case ValueKind::Ident:
            v.text = ReadName("identifier");
            if (v.text.empty()) Fail(v.offset, "empty identifier");
            break;
        case ValueKind::False:
        case ValueKind::True:
        case ValueKind::Nil:
            break;
        case ValueKind::Binary:
            v.text = Bytes(ReadLength32(v.offset, "binary data"));
            break;
        case ValueKind::Set:
            while (true) {
                std::string element = ReadName("set");
                if (element.empty()) break;
                v.set.push_back(std::move(element));
            }
            break;
        case ValueKind::Collection:
            ReadCollection(v, depth + 1);
            break;
        default:
            Fail(v.offset, "unknown value tag " + std::to_string(tag));
        }
        return v;
    }

    void ReadCollection(Value& v, int depth) {
        CheckDepth(depth, v.offset);
        const std::string outer = property_;
        while (true) {
            Need(1, v.offset, "collection");
            if (data_[pos_] == 0) break;
            CollectionItem item;
            const auto tag = static_cast<ValueKind>(data_[pos_]);
            if (tag == ValueKind::Int8 || tag == ValueKind::Int16 || tag == ValueKind::Int32 ||
                tag == ValueKind::Int64) {
                item.order = ReadValue(depth).integer;
                Need(1, v.offset, "collection");
            }
            if (data_[pos_] != 1) Fail(pos_, "expected a collection item (0x01)");
            ++pos_;
            property_ = outer + "[" + std::to_string(v.items.size()) + "]";
            while (true) {
                Need(1, v.offset, "collection");
                if (data_[pos_] == 0) break;
                item.properties.push_back(ReadProperty(depth));
            }
            ++pos_;
            property_ = outer;
            v.items.push_back(std::move(item));
        }
        ++pos_;
    }
};

} // namespace

ObjectNode ReadBinary(const std::uint8_t* data, std::size_t size, const std::string& source) {
    return Reader(data, size, source).ReadStream();
}

} // namespace def
