// formc: the window-definition compiler.
//   formc compile IN OUT   text form -> binary form
//   formc dump IN          binary form -> text form on stdout
// It checks the format and the text syntax only; it knows no classes. Any error is one line on
// stderr and exit status 1; a misuse of the command line is exit status 2.
#include "format/Definition.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct ToolError {
    std::string message;
};

[[noreturn]] void SystemError(const std::string& path, const char* action) {
    throw ToolError{path + ": cannot " + action + ": " + std::strerror(errno)};
}

std::string ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) SystemError(path, "open");
    std::string data;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        data.append(buffer, n);
    const bool failed = std::ferror(f) != 0;
    const int error = errno;
    std::fclose(f);
    if (failed) {
        errno = error;
        SystemError(path, "read");
    }
    return data;
}

// Writes through a temporary file beside the target and renames it into place, so a failed or
// interrupted compile never leaves a half-written output where the build expects a whole one.
void WriteFileAtomically(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) SystemError(path, "write");
    const mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    int error = errno;
    if (close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        unlink(temp.c_str());
        errno = error;
        SystemError(path, "write");
    }
}

// Errors from the writers carry no file name; give them the input's.
template <typename F> auto WithFile(const std::string& file, F f) {
    try {
        return f();
    } catch (const def::FormatError& e) {
        throw def::FormatError(file + ": " + e.what());
    }
}

int Compile(const std::string& in, const std::string& out) {
    const std::string text = ReadFile(in);
    const def::ObjectNode root = def::ParseText(text, in);
    const auto binary = WithFile(in, [&] { return def::WriteBinary(root); });
    WriteFileAtomically(out, binary);
    return 0;
}

int Dump(const std::string& in) {
    const std::string data = ReadFile(in);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    const def::ObjectNode root = def::ReadBinary(bytes, data.size(), in);
    const std::string text = WithFile(in, [&] { return def::WriteText(root); });
    std::cout << text << std::flush;
    if (!std::cout) throw ToolError{"formc: cannot write to standard output"};
    return 0;
}

int Usage() {
    std::cerr << "usage: formc compile IN OUT | formc dump IN\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : argc), argv + argc);
    try {
        if (args.size() == 3 && args[0] == "compile") return Compile(args[1], args[2]);
        if (args.size() == 2 && args[0] == "dump") return Dump(args[1]);
        return Usage();
    } catch (const def::FormatError& e) {
        std::cerr << e.what() << '\n';
    } catch (const ToolError& e) {
        std::cerr << e.message << '\n';
    } catch (const std::exception& e) {
        std::cerr << "formc: " << e.what() << '\n';
    }
    return 1;
}
