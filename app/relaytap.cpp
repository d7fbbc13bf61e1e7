/*
 * Creates both forms before Run, because their click handlers use each other's globals.
 */
#include "Unit1.h"
#include "Unit2.h"
#include "toolkit/Application.h"

int main() {
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->CreateForm(Form2);
    Application->Run();
}
