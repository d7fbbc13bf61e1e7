// The main window: a button that shows the second window, and a tool bar whose first button
// shows the message "form1".
#pragma once

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/ToolBar.h"

class TForm1 : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;

    TButton* showform2 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* ToolButton2 = nullptr;

    void showform2Click(TObject* Sender);
    void ToolButton1Click(TObject* Sender);
};

extern TForm1* Form1;
