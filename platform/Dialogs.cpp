#include "Dialogs.h"

#include "Application.h"

#include <cstdio>

// Without a desktop there is no screen to show a box on: the text goes to stderr.
void ShowMessage(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", Application ? Application->Title().c_str() : "", text.c_str());
}

void ShowException(const std::string& message) { ShowMessage(message); }
