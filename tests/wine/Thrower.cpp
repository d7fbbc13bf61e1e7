// A program whose one button's handler throws, for the Wine tests of the desktop's exception
// boundary: the failure must come up in the error box, captioned with the title, and the program
// go on as before.
#include "toolkit/Application.h"
#include "toolkit/Button.h"
#include "toolkit/Form.h"

#include <stdexcept>

class TThrowerForm : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;

    TButton* fail = nullptr;

    void failClick(TObject*) { throw std::runtime_error("the handler failed"); }
};

namespace {
constexpr FieldInfo fields[] = {
    Field<&TThrowerForm::fail>("fail"),
};
constexpr MethodInfo methods[] = {
    Handler<&TThrowerForm::failClick>("failClick"),
};

TThrowerForm* ThrowerForm = nullptr;
} // namespace

constinit const TClassInfo TThrowerForm::classInfo{
    "TThrowerForm", &TForm::classInfo, nullptr, {}, fields, methods};

int main() {
    Application->Initialize();
    Application->CreateForm(ThrowerForm);
    Application->Run();
}
