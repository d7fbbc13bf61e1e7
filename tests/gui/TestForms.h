// Two forms laid out like the program's, read from window definitions as the program's are, with
// handlers a test can fill in.
#pragma once

#include "toolkit/Button.h"
#include "toolkit/Form.h"
#include "toolkit/ToolBar.h"

#include <functional>

namespace guitest {

// "Main": a button at (81, 54) with tab order 0, and a tool bar with two tool buttons.
class TMainForm : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;

    TButton* Button1 = nullptr;
    TToolBar* ToolBar1 = nullptr;
    TToolButton* ToolButton1 = nullptr;
    TToolButton* ToolButton2 = nullptr;

    std::function<void()> onButton1, onToolButton1;
    int button1Clicks = 0, toolButton1Clicks = 0;

    void Button1Click(TObject*);
    void ToolButton1Click(TObject*);
};

// "Second": at (294, 254), one button with tab order 0, and a second one.
class TSecondForm : public TForm {
    PUBLISHED_CLASS()

public:
    using TForm::TForm;

    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    std::function<void()> onButton1, onButton2;
    int button1Clicks = 0, button2Clicks = 0;

    void Button1Click(TObject*);
    void Button2Click(TObject*);
};

} // namespace guitest
