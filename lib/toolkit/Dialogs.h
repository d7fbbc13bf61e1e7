// Standard dialogs built from the library's own components.
#pragma once

#include <string>

#include <memory>

class TForm;

// The box ShowMessage shows, built but not shown: a label with the text and one "OK" button
// that is the default and the cancel button. Sized to the text and centred on the screen;
// without a desktop there is nothing to measure with, and null is returned.
std::unique_ptr<TForm> CreateMessageDialog(const std::string& text);

// A modal box with the application's title as caption, the text and an "OK" button; returns when
// the user has dismissed it. With no desktop to show it on, the text is an error line instead.
void ShowMessage(const std::string& text);

// The box that reports an exception from an event handler.
void ShowException(const std::string& message);
