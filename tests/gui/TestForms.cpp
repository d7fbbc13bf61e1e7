#include "TestForms.h"

#include "format/Definition.h"
#include "toolkit/Resources.h"

#include <cstdint>
#include <vector>

namespace guitest {

namespace {

constexpr FieldInfo mainFields[] = {
    Field<&TMainForm::Button1>("Button1"),
    Field<&TMainForm::ToolBar1>("ToolBar1"),
    Field<&TMainForm::ToolButton1>("ToolButton1"),
    Field<&TMainForm::ToolButton2>("ToolButton2"),
};
constexpr MethodInfo mainMethods[] = {
    Handler<&TMainForm::Button1Click>("Button1Click"),
    Handler<&TMainForm::ToolButton1Click>("ToolButton1Click"),
};

constexpr FieldInfo secondFields[] = {
    Field<&TSecondForm::Button1>("Button1"),
    Field<&TSecondForm::Button2>("Button2"),
};
constexpr MethodInfo secondMethods[] = {
    Handler<&TSecondForm::Button1Click>("Button1Click"),
    Handler<&TSecondForm::Button2Click>("Button2Click"),
};

const char* const mainDefinition = R"(object MainForm: TMainForm
  Left = 236
  Top = 156
  Width = 696
  Height = 480
  Caption = 'Main'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  OldCreateOrder = False
  PixelsPerInch = 96
  TextHeight = 13
  object Button1: TButton
    Left = 81
    Top = 54
    Width = 75
    Height = 25
    Caption = 'Button1'
    TabOrder = 0
    OnClick = Button1Click
  end
  object ToolBar1: TToolBar
    Left = 0
    Top = 0
    Width = 688
    Height = 29
    Caption = 'ToolBar1'
    TabOrder = 1
    object ToolButton1: TToolButton
      Left = 0
      Top = 2
      Caption = 'ToolButton1'
      ImageIndex = 0
      OnClick = ToolButton1Click
    end
    object ToolButton2: TToolButton
      Left = 23
      Top = 2
      Caption = 'ToolButton2'
      ImageIndex = 1
    end
  end
end
)";

// Button2 comes first in the definition but second in the tab order.
const char* const secondDefinition = R"(object SecondForm: TSecondForm
  Left = 294
  Top = 254
  Width = 696
  Height = 480
  Caption = 'Second'
  Color = clBtnFace
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  PixelsPerInch = 96
  TextHeight = 13
  object Button2: TButton
    Left = 113
    Top = 126
    Width = 75
    Height = 25
    Caption = 'Button2'
    TabOrder = 1
    OnClick = Button2Click
  end
  object Button1: TButton
    Left = 113
    Top = 76
    Width = 75
    Height = 25
    Caption = 'Button1'
    TabOrder = 0
    OnClick = Button1Click
  end
end
)";

// Compiled as the build compiles the program's definitions, and carried the same way.
struct Definition {
    Definition(const char* resource, const char* text)
        : bytes(def::WriteBinary(def::ParseText(text, resource))),
          registration(resource, bytes.data(), bytes.size()) {}
    std::vector<std::uint8_t> bytes;
    ResourceRegistration registration;
};

const Definition mainResource("TMAINFORM", mainDefinition);
const Definition secondResource("TSECONDFORM", secondDefinition);

} // namespace

constinit const TClassInfo TMainForm::classInfo{"TMainForm", &TForm::classInfo, nullptr,
                                                {},          mainFields,        mainMethods};
constinit const TClassInfo TSecondForm::classInfo{"TSecondForm", &TForm::classInfo, nullptr, {},
                                                  secondFields,  secondMethods};

void TMainForm::Button1Click(TObject*) {
    ++button1Clicks;
    if (onButton1) onButton1();
}

void TMainForm::ToolButton1Click(TObject*) {
    ++toolButton1Clicks;
    if (onToolButton1) onToolButton1();
}

void TSecondForm::Button1Click(TObject*) {
    ++button1Clicks;
    if (onButton1) onButton1();
}

void TSecondForm::Button2Click(TObject*) {
    ++button2Clicks;
    if (onButton2) onButton2();
}

} // namespace guitest

namespace guitest {
namespace {

// The application icon, 32 x 32 in 16 colours as the program's: a red square on blue, with a
// transparent corner. Written out byte by byte in the icon file format.
std::vector<std::uint8_t> MakeIcon() {
    std::vector<std::uint8_t> b;
    auto u8 = [&](unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); };
    auto u16 = [&](unsigned v) { u8(v & 0xFF), u8(v >> 8); };
    auto u32 = [&](unsigned v) { u16(v & 0xFFFF), u16(v >> 16); };
    const unsigned imageSize = 40 + 16 * 4 + 32 * 16 + 32 * 4;
    u16(0), u16(1), u16(1); // icon directory, one image
    u8(32), u8(32), u8(16), u8(0), u16(1), u16(4), u32(imageSize), u32(22);
    u32(40), u32(32), u32(64), u16(1), u16(4), u32(0), u32(0), u32(0), u32(0), u32(16), u32(0);
    for (int i = 0; i < 16; ++i) { // palette: 1 red, 2 blue, others black
        u8(i == 2 ? 0xFF : 0), u8(0), u8(i == 1 ? 0xFF : 0), u8(0);
    }
    for (int y = 0; y < 32; ++y) // colours, bottom row first
        for (int x = 0; x < 32; x += 2) {
            auto at = [&](int px) { return (px >= 8 && px < 24 && y >= 8 && y < 24) ? 1 : 2; };
            u8(static_cast<unsigned>(at(x) << 4 | at(x + 1)));
        }
    for (int y = 0; y < 32; ++y) // mask: the bottom-left corner is clear
        for (int x = 0; x < 32; x += 8)
            u8(y < 4 && x == 0 ? 0xF0 : 0x00);
    return b;
}

const std::vector<std::uint8_t> iconBytes = MakeIcon();
const ResourceRegistration iconResource("MAINICON", iconBytes.data(), iconBytes.size());

} // namespace
} // namespace guitest
