// A minimal program on the desktop, for the tests of how it ends when the desktop fails: the
// test forms' main form, and the loop. With "busy" it moves its form without pause instead, so
// that the loss of the server meets a write rather than an idle wait.
#include "TestForms.h"
#include "toolkit/Application.h"

#include <cstring>

int main(int argc, char** argv) {
    guitest::TMainForm* form = nullptr;
    Application->CreateForm(form);
    if (argc > 1 && std::strcmp(argv[1], "busy") == 0) {
        form->Show();
        for (bool left = true;; left = !left) {
            form->SetLeft(left ? 100 : 101);
            Application->ProcessMessages();
        }
    }
    Application->Run();
}
