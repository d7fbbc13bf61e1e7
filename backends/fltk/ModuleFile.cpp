/*
 * Builds a module's path from the program's own location, checking only the first candidate for
 * existence.
 */
#include "fltk/ModuleFile.h"

#include "toolkit/Desktop.h"

#include <unistd.h>

namespace fltk {

std::string ModuleFile(const char* name) {
    std::string program = ProgramFile();
    if (program.empty()) return {};
    // Keeps the slash: /a/bin/prog gives /a/bin/; without one, npos + 1 wraps to 0, leaving
    // directory empty.
    std::string directory = program.substr(0, program.find_last_of('/') + 1);
    std::string beside = directory + name;
    if (access(beside.c_str(), F_OK) == 0) return beside;
    return directory + "../lib/relaytap/modules/" + name;
}

} // namespace fltk
