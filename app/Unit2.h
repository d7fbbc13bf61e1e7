// The second window: its one button clicks the main window's first tool button.
#pragma once

#include "toolkit/Button.h"
#include "toolkit/Form.h"

class TForm2 : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;

    TButton* relaytap = nullptr;

    void relaytapClick(TObject* Sender);
};

extern TForm2* Form2;
