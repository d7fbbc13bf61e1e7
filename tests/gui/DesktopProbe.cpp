// A minimal program on the desktop, for the tests of how it ends when the desktop fails: the
// test forms' main form, and the loop.
#include "Application.h"
#include "TestForms.h"

int main() {
    guitest::TMainForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
}
