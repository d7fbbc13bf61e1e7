// A form made from its class's window definition (TForm::Create, TApplication::CreateForm): the
// one place where forms and the definition reader meet, above both.
#include "toolkit/Form.h"

#include "toolkit/Reader.h"

void TForm::ReadDefinition(TForm& form) {
    ReadComponentResource(form);
    form.OnCreate(&form);
}
