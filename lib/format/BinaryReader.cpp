// Reads the binary form, checking the format as it goes, and tells a Visitor what it holds. The
// data may be hostile: every length is checked against what is left before it is used, and
// nesting is bounded, so a bad stream ends in a FormatError and never in a crash, a hang or a huge
// allocation. Names are told as views into the data; nothing is kept per component.
#include "format/Definition.h"
#include "format/FormatDetail.h"
#include "format/Visitor.h"

#include <cstdio>
#include <vector>

namespace def {
namespace {

using detail::AppendUtf8;

// Goes through the data once, front to back, with pos_ as its cursor. ReadStream starts at the
// root, ReadComponent calls itself for children, and ReadValue and ReadCollection do the same for
// nested values. The visitor is called as the reading goes on, so when a FormatError is thrown it
// may already have been told part of the tree. component_ and property_ follow the position so
// that Fail can say where the reader was.
class Reader {
public:
    // With `keepValues` false, values are checked but not copied out of the data: the visitor
    // is told only their kinds, integers and offsets.
    Reader(const std::uint8_t* data, std::size_t size, const std::string& source, Visitor& visitor,
           bool keepValues)
        : data_(data), size_(size), source_(source), visitor_(visitor), keep_(keepValues) {}

    void ReadStream() {
        if (!HasSignature(data_, size_)) Fail(0, "data does not start with \"TPF0\"");
        pos_ = 4;
        // Levels count from 1 at the root, so with MaxDepth at 64 a component on level 64 is read
        // and one on level 65 is refused.
        ReadComponent(1);
        if (pos_ != size_) Fail(pos_, "unexpected data after the root component");
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    // Held by reference, like the visitor, so both must outlive the reader. The functions below
    // use it as a temporary within one statement.
    const std::string& source_;
    Visitor& visitor_;
    const bool keep_;
    // Must stay at or below size_: Left() subtracts it without a sign and would wrap round to a
    // huge number, and every later bounds check would then pass.
    std::size_t pos_ = 0;
    // What is being read, for messages: "ToolButton1" and "Caption" or "Columns[2].Width". Kept
    // as views and item numbers; the words are put together only for a message.
    struct PathPart {
        std::string_view name; // empty for an item of a collection
        std::size_t item = 0;
    };
    std::string_view component_;
    std::vector<PathPart> property_;

    [[noreturn]] void Fail(std::size_t at, const std::string& message) const {
        std::string where(component_);
        for (const PathPart& part : property_) {
            // An empty part name can only mean a collection item, because a zero length byte ends
            // a property list and so never gets into property_.
            if (part.name.empty()) {
                where += "[" + std::to_string(part.item) + "]";
            } else {
                if (!where.empty()) where += ".";
                where += part.name;
            }
        }
        throw FormatError(source_ + ": offset " + std::to_string(at) + ": " +
                          (where.empty() ? "" : where + ": ") + message);
    }

    std::size_t Left() const { return size_ - pos_; }

    // `what` starting at `at` needs `count` more bytes from the current position.
    void Need(std::size_t count, std::size_t at, const char* what) const {
        // Compares with what is left instead of adding count to pos_, since a sum with a length
        // taken from the data could overflow.
        if (Left() < count) Fail(at, std::string(what) + " runs past the end of the data");
    }

    // Little-endian: the bytes 34 12 give 0x1234. Does no bounds check of its own, so the caller
    // must have called Need for the same count.
    std::uint64_t Unsigned(std::size_t bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            v |= std::uint64_t{data_[pos_ + i]} << (8 * i);
        pos_ += bytes;
        return v;
    }

    // Returns a view without copying and, like Unsigned, relies on the caller to have checked the
    // count.
    std::string_view Bytes(std::size_t count) {
        std::string_view s(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return s;
    }

    std::string_view ReadName(const char* what) {
        const std::size_t at = pos_;
        Need(1, at, what);
        const std::size_t length = data_[pos_];
        // The count takes in the length byte, as pos_ still stands on it: a length of 5 needs 6
        // bytes. A length of zero gives an empty name, which some callers refuse and the set loop
        // takes as its end.
        Need(1 + length, at, what);
        ++pos_;
        return Bytes(length);
    }

    void CheckDepth(int depth, std::size_t at) const {
        if (depth > MaxDepth)
            Fail(at, "nesting deeper than " + std::to_string(MaxDepth) + " levels");
    }

    // Stored order: an optional prefix byte, a position if the prefix asks for one, class name,
    // component name, properties up to a zero byte, then children up to another zero byte.
    void ReadComponent(int depth) {
        ComponentHeader header;
        header.offset = pos_;
        CheckDepth(depth, pos_);
        Need(1, pos_, "component");
        // A high nibble of 0xF marks a prefix; anything lower is already the length byte of the
        // class name. For example 0xF2 gives flags 2, which is ChildPos, so a position value comes
        // next.
        if ((data_[pos_] & 0xF0) == 0xF0) {
            header.flags = data_[pos_++] & 0x0F;
            // The known flags use bits 1, 2 and 4, so only bit 8 can be unknown: a prefix of 0xF9
            // leaves flags 9 and is refused. The message puts the high nibble back to show the
            // byte as stored.
            if (header.flags & ~(Inherited | ChildPos | Inline)) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "0x%02X", header.flags | 0xF0);
                Fail(header.offset, std::string("unknown flags in component prefix ") + hex);
            }
            if (header.flags & ChildPos) {
                // The position is an ordinary tagged value, so it may have any of the integer
                // widths.
                Value position = ReadValue(depth);
                if (!position.IsInteger())
                    Fail(position.offset, "child position is not an integer");
                header.position = position.integer;
            }
            Need(1, pos_, "component");
            // Without this check a second prefix such as 0xF1 would be taken as a class name of
            // 241 bytes.
            if ((data_[pos_] & 0xF0) == 0xF0) Fail(pos_, "second prefix byte in a component");
        }
        const std::size_t classAt = pos_;
        header.className = ReadName("class name");
        if (header.className.empty()) Fail(classAt, "empty class name");
        header.name = ReadName("component name");

        // Up to here messages name the parent, as this component's own name was not yet known. The
        // parent's name is put back at the end, so that an error after this child is not blamed on
        // it.
        const std::string_view outer = component_;
        component_ = header.name.empty() ? header.className : header.name;
        visitor_.BeginComponent(header);
        while (true) {
            Need(1, pos_, "property list");
            if (data_[pos_] == 0) break;
            const std::size_t at = pos_;
            const std::string_view name = EnterProperty();
            // The value is a temporary that ends with this call, so a visitor must copy what it
            // wants to keep. The path entry is removed only afterwards, so errors inside the value
            // still name the property.
            visitor_.Property(name, ReadValue(depth), at);
            property_.pop_back();
        }
        ++pos_;
        while (true) {
            Need(1, pos_, "child list");
            if (data_[pos_] == 0) break;
            // Children have no marker of their own: any byte other than zero starts the next one.
            ReadComponent(depth + 1);
        }
        ++pos_;
        visitor_.EndComponent();
        component_ = outer;
    }

    // Reads a property's name and makes it the innermost part of the place in messages.
    std::string_view EnterProperty() {
        const std::string_view name = ReadName("property name"); // a zero length ends the list
        property_.push_back({name});
        return name;
    }

    // A property of a collection item: part of its value, kept with it.
    Property ReadItemProperty(int depth) {
        Property p;
        p.offset = pos_;
        const std::string_view name = EnterProperty();
        p.value = ReadValue(depth);
        Keep(name, p.name);
        property_.pop_back();
        return p;
    }

    // Leaves pos_ on the first byte of the payload, with the whole payload known to be there, so
    // the result can go straight to Bytes. A length of 4 GB in a short stream fails here, before
    // anything is allocated.
    std::size_t ReadLength32(std::size_t at, const char* what) {
        Need(4, at, what);
        const std::size_t length = static_cast<std::size_t>(Unsigned(4));
        Need(length, at, what);
        return length;
    }

    void Keep(std::string_view bytes, std::string& s) const {
        if (keep_) s = bytes;
    }

    // Takes each byte as the code point of the same number and stores it as UTF-8, so 0xE9 becomes
    // C3 A9. No byte needs more than two, hence the reserve of twice the size.
    void KeepLatin1(std::string_view bytes, std::string& s) const {
        if (!keep_) return;
        if (detail::IsAscii(bytes)) {
            s = bytes;
            return;
        }
        s.reserve(bytes.size() * 2);
        for (unsigned char c : bytes)
            AppendUtf8(s, c);
    }

    void ReadWide(std::size_t at, std::string& s) {
        Need(4, at, "wide string");
        const std::size_t units = static_cast<std::size_t>(Unsigned(4));
        // Halves what is left instead of doubling units, which could overflow where size_t has 32
        // bits. With 5 bytes left and 3 units, 5 / 2 is 2, so it fails. The loop needs no further
        // checks.
        if (Left() / 2 < units) Fail(at, "wide string runs past the end of the data");
        if (keep_) s.reserve(units);
        for (std::size_t i = 0; i < units; ++i) {
            char32_t cp = static_cast<char32_t>(Unsigned(2));
            // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The second unit counts towards units too, so both pos_ and i move on. If
            // the next unit is no low surrogate, nothing is consumed and the check below refuses
            // the lone one.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units) {
                const char32_t low = data_[pos_] | (data_[pos_ + 1] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    pos_ += 2, ++i;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
            }
            if (cp >= 0xD800 && cp <= 0xDFFF) Fail(at, "unpaired surrogate in wide string");
            if (keep_) AppendUtf8(s, cp);
        }
    }

    // Reads one tag byte and its payload, and leaves pos_ just after them. Any byte can be cast to
    // ValueKind, so unknown tags reach the default case.
    Value ReadValue(int depth) {
        Value v;
        v.offset = pos_;
        Need(1, pos_, "value");
        const std::uint8_t tag = data_[pos_++];
        v.kind = static_cast<ValueKind>(tag);
        switch (v.kind) {
        case ValueKind::Null:
            // The loops that end at a zero byte look for it before they call ReadValue, so a zero
            // seen here stands where a value is required.
            Fail(v.offset, "end-of-list marker where a value should be");
        case ValueKind::List:
            CheckDepth(depth + 1, v.offset);
            while (true) {
                Need(1, v.offset, "list");
                if (data_[pos_] == 0) break;
                // Read even when values are not kept, since reading is what checks the item and
                // moves past it.
                Value item = ReadValue(depth + 1);
                if (keep_) v.list.push_back(std::move(item));
            }
            ++pos_;
            break;
        case ValueKind::Int8:
            Need(1, v.offset, "integer");
            // The cast to the stored width brings back the sign: the byte 0xFF becomes -1, not
            // 255.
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
            // Kept as raw bytes, not converted, so the ten bytes of an Extended lose no precision.
            Keep(Bytes(size), v.text);
            break;
        }
        case ValueKind::String: {
            Need(1, v.offset, "string");
            const std::size_t length = static_cast<std::size_t>(Unsigned(1));
            Need(length, v.offset, "string");
            KeepLatin1(Bytes(length), v.text);
            break;
        }
        case ValueKind::LongString:
            KeepLatin1(Bytes(ReadLength32(v.offset, "string")), v.text);
            break;
        case ValueKind::Utf8String: {
            const std::string_view text = Bytes(ReadLength32(v.offset, "string"));
            // Value promises that its string text is UTF-8, so bad bytes must not get through. The
            // offset told is that of the value, not of the bad byte.
            if (detail::FindInvalidUtf8(text) != std::string::npos)
                Fail(v.offset, "UTF-8 string is not valid UTF-8");
            Keep(text, v.text);
            break;
        }
        case ValueKind::WideString:
            ReadWide(v.offset, v.text);
            break;
        case ValueKind::Ident: {
            const std::string_view name = ReadName("identifier");
            if (name.empty()) Fail(v.offset, "empty identifier");
            Keep(name, v.text);
            break;
        }
        case ValueKind::False:
        case ValueKind::True:
        // The tag alone is the value; no payload follows.
        case ValueKind::Nil:
            break;
        case ValueKind::Binary:
            Keep(Bytes(ReadLength32(v.offset, "binary data")), v.text);
            break;
        case ValueKind::Set:
            while (true) {
                // ReadName consumes the zero length that ends the set, so no extra step over it is
                // needed, unlike in the list loop.
                const std::string_view element = ReadName("set");
                if (element.empty()) break;
                if (keep_) v.set.emplace_back(element);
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

    // The caller passes a depth already raised by one. The item properties are read at that same
    // depth, so a collection adds one level, not two.
    void ReadCollection(Value& v, int depth) {
        CheckDepth(depth, v.offset);
        for (std::size_t index = 0;; ++index) {
            Need(1, v.offset, "collection");
            if (data_[pos_] == 0) break;
            CollectionItem item;
            const auto tag = static_cast<ValueKind>(data_[pos_]);
            // An item may start with an integer value, its order. The byte 0x01 that must come
            // next would mean a list elsewhere, but here it opens the item.
            if (tag == ValueKind::Int8 || tag == ValueKind::Int16 || tag == ValueKind::Int32 ||
                tag == ValueKind::Int64) {
                item.order = ReadValue(depth).integer;
                Need(1, v.offset, "collection");
            }
            if (data_[pos_] != 1) Fail(pos_, "expected a collection item (0x01)");
            ++pos_;
            property_.push_back({{}, index});
            while (true) {
                Need(1, v.offset, "collection");
                if (data_[pos_] == 0) break;
                Property p = ReadItemProperty(depth);
                if (keep_) item.properties.push_back(std::move(p));
            }
            ++pos_;
            property_.pop_back();
            if (keep_) v.items.push_back(std::move(item));
        }
        ++pos_;
    }
};

// Keeps what it is told as a tree.
class TreeBuilder final : public Visitor {
public:
    // Complete only after the outermost EndComponent; ReadBinary then moves it out.
    ObjectNode root;

    void BeginComponent(const ComponentHeader& c) override {
        // Only the open components are pointed at: a child added to the innermost one may move
        // its closed siblings, never an open component.
        ObjectNode& node = open_.empty() ? root : open_.back()->children.emplace_back();
        node.flags = c.flags;
        node.position = c.position;
        node.className = c.className;
        node.name = c.name;
        node.offset = c.offset;
        open_.push_back(&node);
    }
    void Property(std::string_view name, const Value& value, std::size_t offset) override {
        // Copies the name and value, which are views and temporaries of the caller.
        open_.back()->properties.push_back({std::string(name), value, offset});
    }
    void EndComponent() override { open_.pop_back(); }

private:
    std::vector<ObjectNode*> open_;
};

// Told nothing: what is left is the checking.
class Ignorer final : public Visitor {
public:
    void BeginComponent(const ComponentHeader&) override {}
    void Property(std::string_view, const Value&, std::size_t) override {}
    void EndComponent() override {}
};

// Tells a finished tree in the same order as Reader does: begin, properties, children, end. A
// visitor can thus serve both sources.
void VisitNode(const ObjectNode& node, Visitor& visitor) {
    visitor.BeginComponent({node.flags, node.position, node.className, node.name, node.offset});
    for (const def::Property& p : node.properties)
        visitor.Property(p.name, p.value, p.offset);
    for (const ObjectNode& child : node.children)
        VisitNode(child, visitor);
    visitor.EndComponent();
}

} // namespace

void VisitBinary(const std::uint8_t* data, std::size_t size, const std::string& source,
                 Visitor& visitor) {
    Reader(data, size, source, visitor, true).ReadStream();
}

// Returns quietly if the data is well formed and throws FormatError if not, without building a
// tree.
void CheckBinary(const std::uint8_t* data, std::size_t size, const std::string& source) {
    Ignorer ignorer;
    Reader(data, size, source, ignorer, false).ReadStream();
}

ObjectNode ReadBinary(const std::uint8_t* data, std::size_t size, const std::string& source) {
    TreeBuilder builder;
    VisitBinary(data, size, source, builder);
    // A member of a local is not moved by a plain return, so without std::move the whole tree
    // would be copied.
    return std::move(builder.root);
}

void Visit(const ObjectNode& root, Visitor& visitor) {
    VisitNode(root, visitor);
}

} // namespace def
