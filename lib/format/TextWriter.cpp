// Writes an object tree in the text form that TextParser reads (the syntax is described there),
// laid out for people: two spaces per level, long strings and binary data broken into lines.
// Anything the text form cannot say (floating-point values, names that are not identifiers) is
// refused with a FormatError naming the property, and with its byte offset when the tree came
// from the binary form.
#include "format/Definition.h"
#include "format/FormatDetail.h"

namespace def {
namespace {

// Longest run of string characters on one line, and bytes of binary data per row.
constexpr std::size_t StringWidth = 64;
constexpr std::size_t BinaryRow = 32;

// Walks the tree and appends to out_. component_ and property_ record where the walk is, purely
// for error messages. An exception leaves them and the output half done, and Write moves the
// result out, so each tree needs a fresh writer.
class TextWriter {
public:
    std::string Write(const ObjectNode& root) {
        Object(root, 0, 1);
        return std::move(out_);
    }

private:
    std::string out_;
    std::string component_;
    std::string property_;

    // Builds messages like `offset 120: Form1.Columns[0].Width: ...`. An offset of 0 means that
    // none is known and is left out, as are an empty component or property.
    [[noreturn]] void Fail(std::size_t offset, const std::string& message) const {
        std::string where = component_;
        if (!property_.empty()) where += (where.empty() ? "" : ".") + property_;
        throw FormatError((offset ? "offset " + std::to_string(offset) + ": " : std::string()) +
                          (where.empty() ? "" : where + ": ") + message);
    }

    void CheckDepth(int depth, std::size_t offset) const {
        if (depth > MaxDepth)
            Fail(offset, "nesting deeper than " + std::to_string(MaxDepth) + " levels");
    }

    void Indent(int level) { out_.append(2 * static_cast<std::size_t>(level), ' '); }

    // `level` is the indentation and `depth` the nesting count; they differ because lists and
    // collections indent and count in their own ways. component_ is set before the first check so
    // that each failure names this object.
    void Object(const ObjectNode& node, int level, int depth) {
        component_ = detail::DisplayName(node.name, node.className);
        CheckDepth(depth, node.offset);
        const char* keyword = "object";
        // The child position is masked out because it is written as a number in brackets, not as a
        // keyword. One keyword can express one flag, so Inherited and Inline together fall to the
        // default case and are refused.
        switch (node.flags & ~ChildPos) {
        case 0:
            break;
        case Inherited:
            keyword = "inherited";
            break;
        case Inline:
            keyword = "inline";
            break;
        default:
            Fail(node.offset, "component flags have no text form");
        }
        if (!detail::IsIdentifier(node.className, false))
            Fail(node.offset, "class name '" + node.className + "' has no text form");
        if (!node.name.empty() && !detail::IsIdentifier(node.name, false))
            Fail(node.offset, "component name '" + node.name + "' has no text form");
        // Either one alone would be changed by a round trip: the parser sets the flag whenever it
        // sees brackets, and without a position there is nothing to write in them.
        if (node.position.has_value() != ((node.flags & ChildPos) != 0))
            Fail(node.offset, "child position and its flag disagree");

        Indent(level);
        out_ += keyword;
        out_ += ' ';
        if (!node.name.empty()) out_ += node.name + ": ";
        out_ += node.className;
        if (node.position) out_ += " [" + std::to_string(*node.position) + "]";
        out_ += '\n';
        // Properties have to go first, as the parser refuses one that follows a child object.
        for (const Property& p : node.properties)
            WriteProperty(p, level + 1, depth);
        for (const ObjectNode& child : node.children) {
            Object(child, level + 1, depth + 1);
            component_ = detail::DisplayName(node.name, node.className);
        }
        Indent(level);
        out_ += "end\n";
    }

    // Extends the path in property_ for the time of this property and then puts the old one back.
    // Inside a collection the path grows to something like `Columns[0].Width`; back in Object it
    // is empty again, so a child's errors do not carry its parent's property.
    void WriteProperty(const Property& p, int level, int depth) {
        const std::string outer = property_;
        property_ = outer.empty() ? p.name : outer + "." + p.name;
        if (!detail::IsIdentifier(p.name, true))
            Fail(p.offset, "property name '" + p.name + "' has no text form");
        Indent(level);
        out_ += p.name;
        out_ += " = ";
        WriteValue(p.value, level, depth);
        out_ += '\n';
        property_ = outer;
    }

    // A bare value reading True, False or nil would come back as that kind; inside a set's
    // brackets every word is an element, so there those three are words like any other.
    void Identifier(const std::string& word, std::size_t offset, bool inSet = false) {
        if (!detail::IsIdentifier(word, false) || (!inSet && detail::IsReservedValueWord(word)))
            Fail(offset, "identifier '" + word + "' has no text form");
        out_ += word;
    }

    // `level` is the indentation of the line the value starts on; continuation lines go deeper.
    void WriteValue(const Value& v, int level, int depth) {
        switch (v.kind) {
        case ValueKind::Int8:
        case ValueKind::Int16:
        case ValueKind::Int32:
        case ValueKind::Int64:
            // The width of the integer is not written. The parser picks the smallest kind again,
            // so an Int32 holding 5 comes back as Int8.
            out_ += std::to_string(v.integer);
            break;
        case ValueKind::String:
        case ValueKind::LongString:
        case ValueKind::WideString:
        case ValueKind::Utf8String:
            // The four string kinds look alike in the text; the parser chooses the kind anew from
            // the contents and length.
            String(v, level);
            break;
        case ValueKind::Ident:
            Identifier(v.text, v.offset);
            break;
        case ValueKind::False:
            out_ += "False";
            break;
        case ValueKind::True:
            out_ += "True";
            break;
        case ValueKind::Nil:
            out_ += "nil";
            break;
        case ValueKind::Set:
            out_ += '[';
            for (std::size_t i = 0; i < v.set.size(); ++i) {
                if (i) out_ += ", ";
                Identifier(v.set[i], v.offset, true);
            }
            out_ += ']';
            break;
        case ValueKind::List:
            // Counted as ParseList does it, one level more than the property around it, so both
            // directions refuse the same nesting.
            CheckDepth(depth + 1, v.offset);
            out_ += '(';
            for (const Value& item : v.list) {
                // The line break is also the separator between elements: strings next to each
                // other without a '+' are read as separate values.
                out_ += '\n';
                Indent(level + 1);
                WriteValue(item, level + 1, depth + 1);
            }
            out_ += ')';
            break;
        case ValueKind::Binary:
            Binary(v.text, level);
            break;
        case ValueKind::Collection:
            Collection(v, level, depth + 1);
            break;
        case ValueKind::Extended:
        case ValueKind::Single:
        case ValueKind::Currency:
        case ValueKind::Date:
        case ValueKind::Double:
            // Refused rather than rounded or rewritten. The parser does not produce any of these
            // kinds, so such a value did not come from the text form.
            Fail(v.offset, "floating-point values have no text form");
        case ValueKind::Null:
            Fail(v.offset, "null value outside a list");
        default:
            Fail(v.offset, "unknown value kind " + std::to_string(static_cast<int>(v.kind)));
        }
    }

    // The same ranges as in Parser::Describe: controls below 20, 7F, and 80 to 9F, all in hex.
    // Line breaks have to be among them, because the parser ends a quoted piece at a line break
    // with an error.
    static bool Printable(char32_t cp) {
        return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
    }

    // Quoted runs for printable characters, #N for the rest; broken into `+`-joined lines after
    // a line feed and when a line grows long.
    void String(const Value& v, int level) {
        const std::string& s = v.text;
        std::string line;
        std::size_t width = 0;
        bool quoted = false;
        bool firstLine = true;
        // Ends the current line. The ` +` is put in front of each line after the first, not behind
        // the one just finished, so the last line gets none.
        auto flush = [&] {
            if (quoted) line += '\'';
            quoted = false;
            if (!firstLine) {
                out_ += " +\n";
                Indent(level + 1);
            }
            out_ += line;
            line.clear();
            width = 0;
            firstLine = false;
        };
        std::size_t pos = 0;
        while (pos < s.size()) {
            const std::size_t start = pos;
            char32_t cp;
            // Moves `pos` past one whole character, so a line is never broken inside a UTF-8
            // sequence.
            if (!detail::NextUtf8(s, pos, cp)) Fail(v.offset, "string is not valid UTF-8");
            if (Printable(cp)) {
                if (!quoted) line += '\'';
                quoted = true;
                line.append(s, start, pos - start);
                if (cp == '\'') line += '\'';
                // A doubled quote counts as one, like any other character; the opening and closing
                // quotes are not counted.
                ++width;
            } else {
                if (quoted) line += '\'';
                quoted = false;
                const std::string code = "#" + std::to_string(static_cast<unsigned>(cp));
                line += code;
                width += code.size();
            }
            // Breaks only if more text follows; otherwise the last flush would write a '+' with no
            // string after it, which the parser refuses. For `It's`, CR, LF, `ok` the first line
            // is `'It''s'#13#10` and the second `'ok'`; if the text ended at the LF, there would
            // be one line.
            if (pos < s.size() && (width >= StringWidth || cp == '\n')) flush();
        }
        // An empty string never enters the loop, and without the two quotes nothing would follow
        // the '='.
        if (s.empty()) line = "''";
        flush();
    }

    void Binary(const std::string& bytes, int level) {
        static const char digits[] = "0123456789ABCDEF";
        out_ += '{';
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            // Up to 32 bytes stay on the line of the property. With 33, a break comes before byte
            // 0 and another before byte 32, giving rows of 32 and 1 below the brace.
            if (bytes.size() > BinaryRow && i % BinaryRow == 0) {
                out_ += '\n';
                Indent(level + 1);
            }
            const auto b = static_cast<unsigned char>(bytes[i]);
            out_ += digits[b >> 4];
            out_ += digits[b & 15];
        }
        out_ += '}';
    }

    // `depth` already includes this collection, as in ParseCollection. The '>' goes directly after
    // the last `end`, and an empty collection becomes `<>`.
    void Collection(const Value& v, int level, int depth) {
        CheckDepth(depth, v.offset);
        out_ += '<';
        const std::string outer = property_;
        for (std::size_t i = 0; i < v.items.size(); ++i) {
            const CollectionItem& item = v.items[i];
            // Names the item by its place in the list, counted from 0, and not by its `order`,
            // which may be absent. The name is built from `outer` each time, so the indexes do not
            // pile up.
            property_ = outer + "[" + std::to_string(i) + "]";
            out_ += '\n';
            Indent(level + 1);
            out_ += "item";
            if (item.order) out_ += " [" + std::to_string(*item.order) + "]";
            out_ += '\n';
            for (const Property& p : item.properties)
                WriteProperty(p, level + 2, depth);
            Indent(level + 1);
            out_ += "end";
        }
        property_ = outer;
        out_ += '>';
    }
};

} // namespace

// Takes a new writer for each tree, as Write empties the one it is called on. Throws FormatError
// if some part of the tree has no text form; no partial text is returned.
std::string WriteText(const ObjectNode& root) {
    return TextWriter().Write(root);
}

} // namespace def
