// Reading a window definition into a component tree: the meaning-level checks on top of the
// format. Errors name the resource, the component and the property:
//   TFORM1: ToolButton1.OnClick: no handler "Foo" in TForm1
#pragma once

#include "format/Definition.h"

#include <string>

class TComponent;

// Reads the definition resource named after root's class in capitals ("TFORM1") into root.
void ReadComponentResource(TComponent& root);

// Reads a parsed definition into root, which must be of the root object's class. On error the
// components it created are freed again and EReadError propagates.
void ReadComponent(TComponent& root, const def::ObjectNode& definition, const std::string& source);
