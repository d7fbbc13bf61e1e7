// Where the desktop finds its modules (accessibility, text): beside the program (a build tree) or
// in the program's library directory (installed); never a place the environment could point
// elsewhere.
#pragma once

#include <string>

namespace fltk {

// The module file `name` (such as "relaytap-text.so"): the first of the two places that holds
// it, or the installed place when neither does, so that a message can say where it is missing.
// Empty when the program's own file is unknown.
std::string ModuleFile(const char* name);

} // namespace fltk
