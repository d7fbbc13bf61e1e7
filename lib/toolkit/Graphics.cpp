/*
 * Turns values read from a window definition into colours, character sets and font styles, and
 * publishes the font's settable properties by name. The tag argument picks the FromValue overload
 * for a setter's type. Colours and character sets may be given as numbers or names, the names
 * going through the tables here, while styles must come as a set.
 */
#include "toolkit/Graphics.h"

namespace {

// Blue is the high byte and red the low one, so clNavy is 0x800000 and clMaroon 0x000080.
constexpr IdentEntry<TColor> colorIdents[] = {
    {"clBlack", clBlack},           {"clMaroon", TColor(0x000080)},
    {"clGreen", TColor(0x008000)},  {"clOlive", TColor(0x008080)},
    {"clNavy", TColor(0x800000)},   {"clPurple", TColor(0x800080)},
    {"clTeal", TColor(0x808000)},   {"clGray", TColor(0x808080)},
    {"clSilver", TColor(0xC0C0C0)}, {"clRed", TColor(0x0000FF)},
    {"clLime", TColor(0x00FF00)},   {"clYellow", TColor(0x00FFFF)},
    {"clBlue", TColor(0xFF0000)},   {"clFuchsia", TColor(0xFF00FF)},
    {"clAqua", TColor(0xFFFF00)},   {"clWhite", clWhite},
    {"clWindow", clWindow},         {"clWindowText", clWindowText},
    {"clBtnFace", clBtnFace},       {"clBtnShadow", clBtnShadow},
    {"clBtnText", clBtnText},       {"clBtnHighlight", clBtnHighlight},
    {"clDefault", clDefault},
};

constexpr IdentEntry<TFontCharset> charsetIdents[] = {
    {"ANSI_CHARSET", ANSI_CHARSET},
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
};

constexpr IdentEntry<TFontStyle> styleIdents[] = {
    {"fsBold", TFontStyle::fsBold},
    {"fsItalic", TFontStyle::fsItalic},
    {"fsUnderline", TFontStyle::fsUnderline},
    {"fsStrikeOut", TFontStyle::fsStrikeOut},
};

constexpr PropertyInfo fontProperties[] = {
    Property<&TFont::SetCharset>("Charset"), Property<&TFont::SetColor>("Color"),
    Property<&TFont::SetHeight>("Height"),   Property<&TFont::SetName>("Name"),
    Property<&TFont::SetStyle>("Style"),
};

} // namespace

constinit const TClassInfo TFont::classInfo{"TFont", &TPersistent::classInfo, nullptr,
                                            fontProperties};

TColor FromValue(const def::Value& value, std::type_identity<TColor>) {
    // Keeps the low 32 bits: $8000000F becomes negative, which is how IsSystemColor recognises
    // clBtnFace.
    if (value.IsInteger()) return TColor(static_cast<std::int32_t>(value.integer));
    return IdentFromValue<TColor>(value, colorIdents, "a colour such as clBtnFace");
}

TFontCharset FromValue(const def::Value& value, std::type_identity<TFontCharset>) {
    // The range is checked before narrowing, since 256 would otherwise wrap to 0 and pass as
    // ANSI_CHARSET.
    if (value.IsInteger() && value.integer >= 0 && value.integer <= 255)
        return TFontCharset(static_cast<std::uint8_t>(value.integer));
    return IdentFromValue<TFontCharset>(value, charsetIdents,
                                        "a character set such as DEFAULT_CHARSET");
}

TFontStyles FromValue(const def::Value& value, std::type_identity<TFontStyles>) {
    if (value.kind != def::ValueKind::Set)
        throw EPropertyValue("expected a set of font styles, found " + DescribeValue(value));
    TFontStyles styles;
    // Each element is wrapped as an identifier to share the name lookup. Bits are or-ed, so
    // duplicates are harmless, an empty set gives no styles, and fsBold with fsUnderline gives 1 |
    // 4 = 5.
    for (const std::string& element : value.set) {
        def::Value ident;
        ident.kind = def::ValueKind::Ident;
        ident.text = element;
        styles.Include(
            IdentFromValue<TFontStyle>(ident, styleIdents, "a font style such as fsBold"));
    }
    return styles;
}
