// Colours and fonts as the component tree keeps them; the desktop turns them into its own.
#pragma once

#include "toolkit/Object.h"

#include <cstdint>
#include <string>

// $00BBGGRR, or a system colour: the high bit set and the system colour's index below.
enum class TColor : std::int32_t {};

constexpr TColor SystemColor(int index) {
    return TColor(static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(index)));
}
constexpr bool IsSystemColor(TColor c) {
    return static_cast<std::int32_t>(c) < 0;
}
constexpr int SystemColorIndex(TColor c) {
    return static_cast<std::int32_t>(c) & 0xFF;
}

inline constexpr TColor clBlack = TColor(0x000000);
inline constexpr TColor clWhite = TColor(0xFFFFFF);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor clDefault = TColor(0x20000000);

TColor FromValue(const def::Value& value, std::type_identity<TColor>);

// Character sets are recorded, not used: text is Unicode throughout.
enum class TFontCharset : std::uint8_t {};
inline constexpr TFontCharset ANSI_CHARSET = TFontCharset(0);
inline constexpr TFontCharset DEFAULT_CHARSET = TFontCharset(1);
TFontCharset FromValue(const def::Value& value, std::type_identity<TFontCharset>);

enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr bool Contains(TFontStyle s) const { return bits_ & Bit(s); }
    constexpr TFontStyles& Include(TFontStyle s) {
        bits_ |= Bit(s);
        return *this;
    }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TFontStyles&) const = default;

private:
    static constexpr std::uint8_t Bit(TFontStyle s) { return std::uint8_t(1u << unsigned(s)); }
    std::uint8_t bits_ = 0;
};
TFontStyles FromValue(const def::Value& value, std::type_identity<TFontStyles>);

class TFont : public TPersistent {
    PUBLISHED_CLASS()

public:
    TFontCharset Charset() const { return charset_; }
    void SetCharset(TFontCharset charset) {
        charset_ = charset;
        Changed();
    }
    TColor Color() const { return color_; }
    void SetColor(TColor color) {
        color_ = color;
        Changed();
    }
    // Negative: the character height in pixels; positive: the cell height.
    int Height() const { return height_; }
    void SetHeight(int height) {
        height_ = height;
        Changed();
    }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) {
        name_ = name;
        Changed();
    }
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style) {
        style_ = style;
        Changed();
    }

    // Told after every change; the owner of the font redraws with it.
    TNotifyEvent OnChange;

private:
    void Changed() { OnChange(this); }

    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    int height_ = -11;
    std::string name_ = "MS Sans Serif";
    TFontStyles style_;
};
