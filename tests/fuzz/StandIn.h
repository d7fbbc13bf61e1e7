// Reading fuzzed trees at the meaning level, into a small form class of the fuzz targets' own.
#pragma once

#include "format/Definition.h"

namespace fuzz {

// Reads the tree into a fresh stand-in form, its root class renamed to the form's so that the
// reader gets past its first check, and its binary form into another. Only the reader's own
// error may come out, the same from both, and after it nothing the reader built may be left on
// the form.
void ReadIntoStandIn(def::ObjectNode tree);

} // namespace fuzz
