#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/ToolBar.h"

#include <gtest/gtest.h>

namespace {

TEST(Metadata, LookupWalksUpTheClassChain) {
    const TClassInfo& button = TButton::classInfo;
    EXPECT_EQ(button.FindProperty("Default")->kind, PropertyInfo::Kind::Value);
    EXPECT_NE(button.FindProperty("TABORDER"), nullptr);                        // TWinControl
    EXPECT_EQ(button.FindProperty("onclick")->kind, PropertyInfo::Kind::Event); // TControl
    EXPECT_NE(button.FindProperty("Name"), nullptr);                            // TComponent
    EXPECT_EQ(button.FindProperty("Font"), nullptr); // only forms have one
    EXPECT_EQ(TForm::classInfo.FindProperty("Font")->kind, PropertyInfo::Kind::Object);
    EXPECT_TRUE(TToolButton::classInfo.InheritsFrom(TControl::classInfo));
    EXPECT_FALSE(TToolButton::classInfo.InheritsFrom(TWinControl::classInfo));
}

TEST(Metadata, SettersConvertAndCheckValues) {
    TButton button(nullptr);
    def::Value v;
    v.kind = def::ValueKind::Int16;
    v.integer = 300;
    TButton::classInfo.FindProperty("Left")->set(button, v);
    EXPECT_EQ(button.Left(), 300);

    v.kind = def::ValueKind::String;
    v.text = "x";
    try {
        TButton::classInfo.FindProperty("Left")->set(button, v);
        FAIL();
    } catch (const EPropertyValue& e) {
        EXPECT_STREQ(e.what(), "expected an integer, found a string");
    }
}

TEST(Metadata, SubObjectPropertyReachesTheFont) {
    TForm form(nullptr);
    const PropertyInfo* font = TForm::classInfo.FindProperty("Font");
    TPersistent* object = font->object(form);
    EXPECT_EQ(object, &form.Font());
    EXPECT_EQ(object->ClassName(), "TFont");
}

} // namespace
