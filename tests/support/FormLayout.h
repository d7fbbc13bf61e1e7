// Where a window definition puts a form and its components, read from the definition's text
// form: tests click where the program's own definitions place things, so a definition that
// changes moves the tests with it instead of leaving retyped numbers behind.
#pragma once

#include "XHarness.h"
#include "format/Definition.h"

#include <string>

namespace formlayout {

struct Point {
    int x = 0, y = 0;
};

class FormLayout {
public:
    // Throws std::runtime_error naming the file when it cannot be read or parsed.
    explicit FormLayout(const std::string& path);

    // The form's stored outer frame: Left, Top, Width, Height.
    xharness::Rect Frame() const;
    // A component's rectangle in the form's client area, through the components it sits in.
    // Throws when the definition has no component of that name.
    xharness::Rect Bounds(const std::string& component) const;
    Point CentreOf(const std::string& component) const;

    // The resolution the definition's numbers are laid out at: its PixelsPerInch.
    int PixelsPerInch() const;
    // The form's outer frame on a screen of `ppi` under a window manager's frame of `frame`:
    // where it is stored, with a client area of the stored outer size less the frame, scaled.
    xharness::Rect Frame(int ppi, const xharness::Extents& frame) const;
    // A control's rectangle in the client area on a screen of `ppi`: each of its numbers
    // scaled. Only for a control placed on the form itself (a tool bar lays out its buttons on
    // its own); throws for any other.
    xharness::Rect Bounds(const std::string& component, int ppi) const;
    Point CentreOf(const std::string& component, int ppi) const;

private:
    def::ObjectNode root_;
    std::string path_;
};

// A length laid out at `from` pixels per inch on a screen of `to`: rounded to nearest, halves
// away from zero, as the program scales its forms.
int Scale(int length, int from, int to);

// The program's two forms, read once.
const FormLayout& Form1Layout();
const FormLayout& Form2Layout();

} // namespace formlayout
