#include "Unit2.h"

#include "Unit1.h"

TForm2* Form2 = nullptr;

namespace {
constexpr FieldInfo fields[] = {
    Field<&TForm2::relaytap>("relaytap"),
};
constexpr MethodInfo methods[] = {
    Handler<&TForm2::relaytapClick>("relaytapClick"),
};
} // namespace

constinit const TClassInfo TForm2::classInfo{"TForm2", &TForm::classInfo, nullptr, {}, fields,
                                             methods};

// Through the tool button, so whatever its click is bound to now is what runs.
void TForm2::relaytapClick(TObject*) {
    Form1->ToolButton1->Click();
}
