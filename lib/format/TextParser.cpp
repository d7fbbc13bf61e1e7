// Parses the text form of a window definition, the source we edit:
//
//   object Form1: TForm1             also `inherited` (flag 1) or `inline` (flag 4) for `object`;
//     Left = 236                     the name may be left out (`object TBevel`), and a child
//     Font.Height = -11              position follows the class in brackets: `: TButton [2]`.
//     Caption = 'It''s'#13#10'ok' +  strings: quoted pieces and #N / #$N code points, joined over
//       ' here'                      lines by a '+' after a piece
//     Font.Style = [fsBold, fsItalic]
//     Enabled = False                True, False, nil; other words are identifiers
//     Items = ('a' 'b' (1 $1F))      lists: values separated by white space
//     Data = {0A1B 2C}               binary: hex digit pairs, white space allowed
//     Columns = <                    collections: items with their properties; an item's order
//       item [3]                     index follows `item` in brackets
//         Width = 50
//       end>
//     object ToolBar1: TToolBar
//     end
//   end
//
// Properties come before child objects. A value starts on the line of its '='. There are no
// floating-point values in this form. Words are keywords only where a keyword can stand and no
// '=' follows, so a property may be called `end` or `object`.
#include "format/Definition.h"
#include "format/FormatDetail.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace def {
namespace {

using detail::EqualsNoCase;

// One unit of the text. `text`, `integer` and `symbol` are each filled for their own kinds and
// otherwise keep their defaults, so the kind must be checked before they are read. A default Token
// is End, which is what Lex returns once the text runs out. `line` and `column` hold the token's
// first character, the place Fail reports.
struct Token {
    enum Kind { End, Word, Integer, String, Binary, Symbol } kind = End;
    std::string text; // Word: the word; String: the UTF-8 contents; Binary: the bytes
    std::int64_t integer = 0;
    char symbol = 0;
    int line = 1;
    int column = 1;
};

// A recursive-descent parser over a lexer with two tokens of lookahead. The methods under
// "structure" see tokens alone, through PeekToken and Next, while the Lex methods do the character
// work. The first error throws out of the whole parse, so there is no recovery and a half-built
// tree is dropped.
class Parser {
public:
    // Keeps references, not copies: both strings have to outlive the parser.
    Parser(const std::string& text, const std::string& file) : src_(text), file_(file) {}

    ObjectNode Parse() {
        // The whole text is checked before any token is read, so LexString can copy bytes
        // unchanged and Describe can decode at any character start. When a bad byte is found, the
        // loop walks up to it just to bring line_ and column_ to the right place for the message.
        const std::size_t bad = detail::FindInvalidUtf8(src_);
        if (bad != std::string::npos) {
            while (pos_ < bad)
                Advance();
            FailHere("text is not valid UTF-8");
        }
        // Moved without Advance, so the mark takes no column and the first visible character is
        // still at column 1.
        if (src_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3; // a byte order mark
        const Token first = Next();
        if (!IsObjectKeyword(first)) Fail(first, "expected 'object', 'inherited' or 'inline'");
        ObjectNode root = ParseObject(first, 1);
        // A text holds exactly one root object: a second `object` after the closing `end` is an
        // error, not ignored.
        const Token after = Next();
        if (after.kind != Token::End) Fail(after, "unexpected text after the root object's 'end'");
        return root;
    }

private:
    const std::string& src_;
    const std::string& file_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int column_ = 1;
    // The first buffered_ entries of ahead_ are tokens lexed but not yet taken. pos_, line_ and
    // column_ can therefore be up to two tokens past the one being parsed, which is why the
    // structure methods report errors with Fail and a token, and leave FailHere to the lexer.
    Token ahead_[2];
    int buffered_ = 0;

    // ---- errors ----

    [[noreturn]] void FailAt(int line, int column, const std::string& message) const {
        throw FormatError(file_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                          message);
    }
    [[noreturn]] void Fail(const Token& t, const std::string& message) const {
        FailAt(t.line, t.column, message);
    }
    [[noreturn]] void FailHere(const std::string& message) const {
        FailAt(line_, column_, message);
    }

    // ---- characters ----

    char Peek(std::size_t skip = 0) const {
        // Past the end this gives '\0', which is no digit, letter or quote, so the scanning loops
        // stop there by themselves. A zero byte in the text looks the same; where the difference
        // matters, AtEnd decides.
        return pos_ + skip < src_.size() ? src_[pos_ + skip] : '\0';
    }
    bool AtEnd() const { return pos_ >= src_.size(); }

    // Columns count characters, not bytes: continuation bytes of UTF-8 do not move the column.
    void Advance() {
        // Must not be called at the end of the text. For a two-byte character such as C3 A9, the
        // first byte moves the column and the second, which has the top bits 10, does not.
        const char c = src_[pos_++];
        if (c == '\n') {
            ++line_;
            column_ = 1;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column_;
        }
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // The character at the current position, quoted for a message.
    std::string Describe() const {
        // Decodes with a copy of the position, so the parser does not move. The caller must have
        // made sure that a character is there.
        std::size_t p = pos_;
        char32_t cp = 0;
        detail::NextUtf8(src_, p, cp);
        if (cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0))
            return "'" + src_.substr(pos_, p - pos_) + "'";
        char buf[16];
        // Control characters would garble the message or be invisible in it, so they are given by
        // number: a stray byte 7 is shown as U+0007.
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
        return buf;
    }

    // ---- tokens ----

    Token Lex() {
        // Line breaks are skipped like blanks, so no token tells where a line ends. ParseProperty,
        // the one place where that counts, compares the line numbers of tokens instead.
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n'))
            Advance();
        Token t;
        t.line = line_;
        t.column = column_;
        if (AtEnd()) return t;
        const char c = Peek();
        if (detail::IsIdentStart(c)) {
            t.kind = Token::Word;
            LexWord(t);
        } else if (IsDigit(c) || c == '$' || (c == '-' && (IsDigit(Peek(1)) || Peek(1) == '$'))) {
            // A '-' gets here only with a digit or '$' right behind it; in `- 5` it ends up as an
            // unexpected character.
            t.kind = Token::Integer;
            LexInteger(t);
        } else if (c == '\'' || c == '#') {
            t.kind = Token::String;
            LexString(t);
        } else if (c == '{') {
            t.kind = Token::Binary;
            LexBinary(t);
        } else if (std::string_view("=:[](),<>+").find(c) != std::string_view::npos) {
            t.kind = Token::Symbol;
            t.symbol = c;
            Advance();
        } else {
            FailHere("unexpected character " + Describe());
        }
        return t;
    }

    // Takes a dotted path such as `Font.Height` as one word. A dot is part of the word only when
    // an identifier can start right after it, so in `Font.5` the word ends at `Font` and the dot
    // is then refused by Lex.
    void LexWord(Token& t) {
        const std::size_t start = pos_;
        while (true) {
            while (!AtEnd() && detail::IsIdentChar(Peek()))
                Advance();
            if (Peek() != '.' || !detail::IsIdentStart(Peek(1))) break;
            Advance();
        }
        t.text = src_.substr(start, pos_ - start);
    }

    // Collects the digits as an unsigned magnitude and applies the sign last. 0 - magnitude wraps
    // in unsigned arithmetic, so 5 becomes 2^64 - 5, which is -5 once cast. This way the lowest
    // 64-bit value can be read, although its magnitude does not fit in a signed integer.
    void LexInteger(Token& t) {
        const bool negative = Peek() == '-';
        if (negative) Advance();
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (Peek() == '$') {
            // Hex is a bit pattern: up to 16 digits, $FFFFFFFFFFFFFFFF is -1.
            Advance();
            int digits = 0;
            for (; HexDigit(Peek()) >= 0; ++digits, Advance()) {
                // `digits` does not yet count the current digit, so 16 here means a seventeenth is
                // being read. Leading zeros count as well: seventeen digits are refused even if
                // the value is small.
                overflow = overflow || digits == 16;
                magnitude = magnitude << 4 | static_cast<unsigned>(HexDigit(Peek()));
            }
            if (digits == 0) Fail(t, "expected hex digits after '$'");
            if (overflow) Fail(t, "integer out of range");
            t.integer = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
        } else {
            for (; IsDigit(Peek()); Advance()) {
                const unsigned digit = static_cast<unsigned>(Peek() - '0');
                // Tested before multiplying, since the product itself would wrap unnoticed. With
                // magnitude 1844674407370955161, the digit 5 gives exactly the largest 64-bit
                // number and passes; for the digit 6 the right side drops to 1844674407370955160
                // and overflow is set.
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
                    overflow = true;
                magnitude = magnitude * 10 + digit;
            }
            // 9223372036854775807 for a positive number and one more for a negative one, as the
            // signed range reaches one further below zero.
            const std::uint64_t limit =
                std::uint64_t{std::numeric_limits<std::int64_t>::max()} + (negative ? 1 : 0);
            // Comes before the range check so that `1.5` or `2e3` gets a message about floating
            // point instead of "malformed number". The hex branch has no such test, because there
            // `E` is a digit.
            if (Peek() == '.' || Peek() == 'e' || Peek() == 'E')
                Fail(t, "floating-point values have no text form");
            if (overflow || magnitude > limit) Fail(t, "integer out of range");
            t.integer = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
        }
        // Without this, `12px` would become the integer 12 followed by a word, and inside a list
        // the two would pass as separate values.
        if (detail::IsIdentChar(Peek()) || Peek() == '.') Fail(t, "malformed number");
    }

    // Quoted pieces and #N code points written next to each other make one string.
    void LexString(Token& t) {
        // Goes on only while the next character is a quote or '#', with nothing in between:
        // `'a'#13'b'` is one token, but `'a' 'b'` is two. Lists depend on this to tell their
        // strings apart.
        while (true) {
            if (Peek() == '\'') {
                // Remembers where this piece opens, so an unterminated quote is reported there and
                // not at the start of a longer string or at the line's end.
                const int line = line_, column = column_;
                Advance();
                while (true) {
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r')
                        FailAt(line, column, "unterminated string");
                    // A quote either closes the piece or is the first of a doubled pair. In
                    // `'It''s'` the quote after `t` is followed by another, so the loop does not
                    // break and the second one is added to the text; the quote after `s` stands
                    // alone and ends the piece.
                    if (Peek() == '\'') {
                        Advance();
                        if (Peek() != '\'') break;
                    }
                    t.text += Peek();
                    Advance();
                }
            } else if (Peek() == '#') {
                const int line = line_, column = column_;
                Advance();
                // Both loops cap the value at 0x7FFFFFFF. That is above the last code point,
                // 0x10FFFF, and small enough that the next step fits in 64 bits, so a very long
                // number stays too large instead of wrapping round to a valid character.
                std::uint64_t cp = 0;
                int digits = 0;
                if (Peek() == '$') {
                    Advance();
                    for (; HexDigit(Peek()) >= 0; ++digits, Advance())
                        cp = std::min<std::uint64_t>(cp << 4 | HexDigit(Peek()), 0x7FFFFFFF);
                } else {
                    for (; IsDigit(Peek()); ++digits, Advance())
                        cp = std::min<std::uint64_t>(cp * 10 + (Peek() - '0'), 0x7FFFFFFF);
                }
                if (digits == 0) FailAt(line, column, "expected a character code after '#'");
                // D800 to DFFF are halves of UTF-16 pairs and not characters. One beyond FFFF is
                // written as a single code, such as `#$1F600`, not as two.
                if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                    FailAt(line, column, "character code is not a Unicode code point");
                detail::AppendUtf8(t.text, static_cast<char32_t>(cp));
            } else {
                break;
            }
        }
    }

    void LexBinary(Token& t) {
        Advance();
        // The high digit waiting for its partner, or -1 between bytes. White space leaves it
        // alone, so a pair may even be split: `{0 A}` is the single byte 0A.
        int pending = -1;
        while (true) {
            if (AtEnd()) Fail(t, "unterminated binary data");
            const char c = Peek();
            if (c == '}') {
                // A digit is still waiting at the closing brace, as in `{0A1}`. The error points
                // to the opening brace.
                if (pending >= 0) Fail(t, "odd number of hex digits in binary data");
                Advance();
                return;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                Advance();
                continue;
            }
            const int digit = HexDigit(c);
            if (digit < 0) FailHere("unexpected character " + Describe() + " in binary data");
            if (pending < 0) {
                pending = digit;
            } else {
                t.text += static_cast<char>(pending << 4 | digit);
                pending = -1;
            }
            Advance();
        }
    }

    // Lexes just as far as needed; `index` is 0 or 1, the size of ahead_. The reference holds
    // until Next shifts the buffer. Peeking at the second token leaves the first in place, so a
    // reference to it survives a KeywordHere call.
    const Token& PeekToken(int index = 0) {
        while (buffered_ <= index)
            ahead_[buffered_++] = Lex();
        return ahead_[index];
    }

    // Returns the token by value, since its slot is refilled at once. With one token buffered, the
    // shift moves an unused leftover into slot 0, which does no harm because buffered_ drops to 0.
    // At the end of the text each further call gives End again.
    Token Next() {
        PeekToken();
        Token t = std::move(ahead_[0]);
        ahead_[0] = std::move(ahead_[1]);
        --buffered_;
        return t;
    }

    bool IsSymbol(const Token& t, char c) const { return t.kind == Token::Symbol && t.symbol == c; }
    bool IsWord(const Token& t, std::string_view word) const {
        return t.kind == Token::Word && EqualsNoCase(t.text, word);
    }
    bool IsObjectKeyword(const Token& t) const {
        return IsWord(t, "object") || IsWord(t, "inherited") || IsWord(t, "inline");
    }
    // A keyword at the start of a line in an object or item body, unless it names a property.
    bool KeywordHere(bool (Parser::*test)(const Token&) const) {
        // The second token is lexed only when the first passes the test. `end = 5` is thus a
        // property called `end`, while `end` before anything but '=' closes the body.
        return (this->*test)(PeekToken()) && !IsSymbol(PeekToken(1), '=');
    }
    bool IsEnd(const Token& t) const { return IsWord(t, "end"); }

    // Objects, lists and collections share one depth count. Each level is a level of recursion
    // here, so the limit also bounds the stack that a deeply nested text can use up.
    void CheckDepth(int depth, const Token& at) const {
        if (depth > MaxDepth)
            Fail(at, "nesting deeper than " + std::to_string(MaxDepth) + " levels");
    }

    void CheckName(const Token& t, std::size_t max, const char* what) const {
        if (t.text.size() > max)
            Fail(t, std::string(what) + " is longer than " + std::to_string(max) + " characters");
    }

    // Being a Word is not enough here, since LexWord also makes one word of a dotted path; names
    // of components and classes and the elements of sets go through this further check.
    Token ExpectName(const char* message) {
        Token t = Next();
        if (t.kind != Token::Word || !detail::IsIdentifier(t.text, false)) Fail(t, message);
        return t;
    }

    // The caller must have peeked at the '[', because it is taken here without a look. `what` is
    // only wording for the messages.
    std::int64_t ParseBracketedInteger(const char* what) {
        Next(); // '['
        const Token n = Next();
        if (n.kind != Token::Integer) Fail(n, std::string("expected an integer ") + what);
        const Token close = Next();
        if (!IsSymbol(close, ']')) Fail(close, std::string("expected ']' after the ") + what);
        return n.integer;
    }

    // ---- structure ----

    ObjectNode ParseObject(const Token& keyword, int depth) {
        // `keyword` is already taken; from there this reads up to and including the object's own
        // `end`. The root has depth 1.
        CheckDepth(depth, keyword);
        ObjectNode node;
        if (IsWord(keyword, "inherited")) node.flags = Inherited;
        if (IsWord(keyword, "inline")) node.flags = Inline;
        const std::string what = "expected a component name after '" + keyword.text + "'";
        // This may be the component name or the class name; only a ':' after it tells. In `Form1:
        // TForm1` it is first the name and is then replaced by the class, while in `object TBevel`
        // it is the class already and the name stays empty. The length checks wait until that is
        // known, as each has its own limit.
        Token first = ExpectName(what.c_str());
        if (IsSymbol(PeekToken(), ':')) {
            Next();
            const Token cls = ExpectName("expected a class name after ':'");
            CheckName(first, detail::MaxNameLength, "component name");
            node.name = first.text;
            first = cls;
        }
        CheckName(first, detail::MaxClassNameLength, "class name");
        node.className = first.text;
        if (IsSymbol(PeekToken(), '[')) {
            node.position = ParseBracketedInteger("child position");
            // Added to the flags, not assigned, so an `inherited` or `inline` set above is kept.
            // TextWriter refuses a tree in which this flag and the position do not go together.
            node.flags |= ChildPos;
        }
        const std::string& display = detail::DisplayName(node.name, node.className);
        while (true) {
            // Stays valid through the KeywordHere calls below, which fill at most the second slot.
            // It must not be used after Next or a nested parse.
            const Token& t = PeekToken();
            if (t.kind == Token::End) Fail(t, "'end' missing for object " + display);
            if (KeywordHere(&Parser::IsEnd)) {
                Next();
                return node;
            }
            if (KeywordHere(&Parser::IsObjectKeyword)) {
                const Token child = Next();
                node.children.push_back(ParseObject(child, depth + 1));
            } else if (t.kind == Token::Word) {
                // Both keyword tests have failed, so any word left is a property name, even
                // `object` if a '=' follows it.
                if (!node.children.empty())
                    Fail(t, "property " + t.text + " comes after the child objects of " + display);
                node.properties.push_back(ParseProperty(depth));
            } else {
                Fail(t, "expected a property, 'object' or 'end'");
            }
        }
    }

    // `depth` is that of the object or collection around the property. A property is no level of
    // its own; its value adds one if it is a list or a collection.
    Property ParseProperty(int depth) {
        const Token name = Next();
        CheckName(name, detail::MaxNameLength, "property name");
        Property p;
        p.name = name.text;
        const Token equals = Next();
        if (!IsSymbol(equals, '=')) Fail(equals, "expected '=' after property name");
        // Without the line check, a missing value would swallow the next line: in `Left =`
        // followed by `Top = 5`, the word `Top` would be read as the value of Left, and the error
        // would show up at the wrong place.
        if (PeekToken().line != equals.line || PeekToken().kind == Token::End)
            Fail(equals, "expected a value after '='");
        p.value = ParseValue(depth);
        return p;
    }

    // Picks the smallest kind that holds the value: 127 is Int8, 128 is Int16, -32769 is Int32.
    static ValueKind IntegerKind(std::int64_t v) {
        if (v >= -128 && v <= 127) return ValueKind::Int8;
        if (v >= -32768 && v <= 32767) return ValueKind::Int16;
        if (v >= std::numeric_limits<std::int32_t>::min() &&
            v <= std::numeric_limits<std::int32_t>::max())
            return ValueKind::Int32;
        return ValueKind::Int64;
    }

    // Strings take the kind the binary writer gives them, so a tree read from either form matches.
    static ValueKind StringKind(const std::string& s) {
        // Comes before the length test, so one character outside ASCII makes even a short string
        // Utf8String. The limit of 255 is inclusive.
        if (!detail::IsAscii(s)) return ValueKind::Utf8String;
        return s.size() <= 255 ? ValueKind::String : ValueKind::LongString;
    }

    Value ParseValue(int depth) {
        const Token t = Next();
        Value v;
        switch (t.kind) {
        case Token::Integer:
            v.kind = IntegerKind(t.integer);
            v.integer = t.integer;
            return v;
        case Token::String:
            v.text = t.text;
            // The '+' may stand at the end of a line or at the start of the next, as line breaks
            // are not tokens. The kind is set after the loop because the joined length decides:
            // pieces of 200 and 100 ASCII characters make one LongString.
            while (IsSymbol(PeekToken(), '+')) {
                Next();
                const Token more = Next();
                if (more.kind != Token::String) Fail(more, "expected a string after '+'");
                v.text += more.text;
            }
            v.kind = StringKind(v.text);
            return v;
        case Token::Binary:
            v.kind = ValueKind::Binary;
            v.text = t.text;
            return v;
        case Token::Word:
            // A dotted path is a single Word to the lexer but can only name a property, so it is
            // turned down as a value.
            if (!detail::IsIdentifier(t.text, false)) Fail(t, "expected a value");
            if (EqualsNoCase(t.text, "true")) {
                v.kind = ValueKind::True;
            } else if (EqualsNoCase(t.text, "false")) {
                v.kind = ValueKind::False;
            } else if (EqualsNoCase(t.text, "nil")) {
                v.kind = ValueKind::Nil;
            } else {
                CheckName(t, detail::MaxNameLength, "identifier");
                v.kind = ValueKind::Ident;
                v.text = t.text;
            }
            return v;
        case Token::Symbol:
            // A set contains plain words and nothing nested, so unlike the two below it does not
            // add to the depth.
            if (t.symbol == '[') return ParseSet();
            if (t.symbol == '(') return ParseList(t, depth + 1);
            if (t.symbol == '<') return ParseCollection(t, depth + 1);
            break;
        case Token::End:
            break;
        }
        // Reached at the end of the text and for symbols that cannot open a value, such as a stray
        // ')' or ','.
        Fail(t, "expected a value");
    }

    // The '[' is already taken. `[]` is handled first, because the loop wants an element each time
    // round; for the same reason a comma before the ']' is an error. Order and repeated elements
    // are kept as written.
    Value ParseSet() {
        Value v;
        v.kind = ValueKind::Set;
        if (IsSymbol(PeekToken(), ']')) {
            Next();
            return v;
        }
        while (true) {
            const Token element = ExpectName("expected an identifier in the set");
            CheckName(element, detail::MaxNameLength, "set element");
            v.set.push_back(element.text);
            const Token sep = Next();
            if (IsSymbol(sep, ']')) return v;
            if (!IsSymbol(sep, ',')) Fail(sep, "expected ',' or ']' in the set");
        }
    }

    // `open` is the '(' already taken, kept so that a missing ')' is reported where the list
    // starts and not at the end of the text. `()` gives an empty list.
    Value ParseList(const Token& open, int depth) {
        CheckDepth(depth, open);
        Value v;
        v.kind = ValueKind::List;
        while (true) {
            const Token& t = PeekToken();
            if (t.kind == Token::End) Fail(open, "')' missing for this list");
            if (IsSymbol(t, ')')) {
                Next();
                return v;
            }
            // A string with its '+' continuations counts as one element: `('a' + 'b' 'c')` has
            // two.
            v.list.push_back(ParseValue(depth));
        }
    }

    // Collections are one level deeper than the property that holds them, and the properties of
    // the items stay at that same level. `open` is the '<', used for the errors about the
    // collection as a whole.
    Value ParseCollection(const Token& open, int depth) {
        CheckDepth(depth, open);
        Value v;
        v.kind = ValueKind::Collection;
        while (true) {
            const Token t = Next();
            if (IsSymbol(t, '>')) return v;
            // A plain word test will do here, since nothing but `item` or '>' can follow at this
            // point and no property name can be confused with it.
            if (!IsWord(t, "item")) {
                if (t.kind == Token::End) Fail(open, "'>' missing for this collection");
                Fail(t, "expected 'item' or '>' in the collection");
            }
            CollectionItem item;
            // Without brackets `order` is left unset, and TextWriter then writes a bare `item`.
            if (IsSymbol(PeekToken(), '[')) item.order = ParseBracketedInteger("item order");
            // KeywordHere lets an item have a property called `end`. It is false at the end of the
            // text too, so the loop body has to check for that or it would not get out.
            while (!KeywordHere(&Parser::IsEnd)) {
                const Token& p = PeekToken();
                if (p.kind == Token::End) Fail(p, "'end' missing for a collection item");
                if (p.kind != Token::Word) Fail(p, "expected a property or 'end'");
                item.properties.push_back(ParseProperty(depth));
            }
            Next();
            v.items.push_back(std::move(item));
        }
    }
};

} // namespace

// The temporary Parser is gone when this statement ends, so its references to the two arguments
// stay valid throughout. Errors are thrown as FormatError, with `file` at the front of the
// message; it is not opened or read here.
ObjectNode ParseText(const std::string& text, const std::string& file) {
    return Parser(text, file).Parse();
}

} // namespace def
