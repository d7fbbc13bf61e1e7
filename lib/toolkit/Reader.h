// Reading a window definition into a component tree: the meaning-level checks on top of the
// format. Errors name the resource, the component and the property:
//   TFORM1: ToolButton1.OnClick: no handler "Foo" in TForm1
#pragma once

#include "format/Definition.h"

#include <cstdint>
#include <span>
#include <string>

class TComponent;

// Reads the definition resource named after root's class in capitals ("TFORM1") into root.
void ReadComponentResource(TComponent& root);

// Reads a definition into root, which must be of the root object's class. On error the
// components it created are freed again and EReadError propagates. The binary form is checked
// whole before anything is created, and read with no tree in between.
void ReadComponent(TComponent& root, const def::ObjectNode& definition, const std::string& source);
void ReadComponent(TComponent& root, std::span<const std::uint8_t> definition,
                   const std::string& source);
