// A form whose labels, in the definition's legacy font, hold words in other scripts, each above
// as many characters that no font has: for the Wine test that the words are drawn.
#include "toolkit/Application.h"
#include "toolkit/Form.h"

class TScriptsForm : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;
};

constinit const TClassInfo TScriptsForm::classInfo{
    "TScriptsForm", &TForm::classInfo, nullptr, {}, {}, {}};

namespace {
TScriptsForm* ScriptsForm = nullptr;
} // namespace

int main() {
    Application->Initialize();
    Application->CreateForm(ScriptsForm);
    Application->Run();
}
