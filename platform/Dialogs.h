// Standard dialogs built from the library's own components.
#pragma once

#include <string>

// A modal box with the application's title as caption, the text and an "OK" button; returns when
// the user has dismissed it.
void ShowMessage(const std::string& text);

// The box that reports an exception from an event handler.
void ShowException(const std::string& message);
