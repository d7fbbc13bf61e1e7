/*
 * Ties the form's fields and click handlers to their names through classInfo; one click shows
 * Form2, the other pops up a message.
 */
#include "Unit1.h"

#include "Unit2.h"
#include "toolkit/Dialogs.h"

TForm1* Form1 = nullptr;

namespace {
constexpr FieldInfo fields[] = {
    Field<&TForm1::showform2>("showform2"),
    Field<&TForm1::ToolBar1>("ToolBar1"),
    Field<&TForm1::ToolButton1>("ToolButton1"),
    Field<&TForm1::ToolButton2>("ToolButton2"),
};
constexpr MethodInfo methods[] = {
    Handler<&TForm1::showform2Click>("showform2Click"),
    Handler<&TForm1::ToolButton1Click>("ToolButton1Click"),
};
} // namespace

constinit const TClassInfo TForm1::classInfo{"TForm1", &TForm::classInfo, nullptr, {}, fields,
                                             methods};

void TForm1::showform2Click(TObject*) {
    // Form2 starts out null, so this click relies on the form having been created first.
    Form2->Show();
}

void TForm1::ToolButton1Click(TObject*) {
    ShowMessage("form1");
}
