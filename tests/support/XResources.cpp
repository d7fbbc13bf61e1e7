/*
 * Merges resources into a display's set and reads them back. The merge hands its lines to an xrdb
 * child through one pipe, collects the child's error output through a second, and then takes its
 * exit status, so a normal return means that xrdb succeeded. Reading needs no child: it opens a
 * short-lived connection of its own and takes the property from the root window.
 */
#include "XResources.h"

#include "ChildProcess.h"
#include "HarnessError.h"
#include "x11/XProperty.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/wait.h>
#include <unistd.h>

namespace xharness {

namespace {

// Writes all of `text` to `fd`; false when the reader went first.
bool WriteAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        // write may take only part of the text; the next round goes on from there.
        ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

} // namespace

void MergeResources(const std::string& display, const std::string& lines) {
    int input[2], errors[2];
    if (pipe(input) != 0 || pipe(errors) != 0) Fail("pipe failed");
    pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        PrepareChild();
        dup2(input[0], 0);
        dup2(errors[1], 2);
        close(input[0]);
        close(input[1]);
        close(errors[0]);
        close(errors[1]);
        ExecOrDie({"xrdb", "-display", display, "-nocpp", "-merge"});
    }
    close(input[0]);
    // ReadAll sees the end only when nobody holds the write end, so our copy has to go first.
    close(errors[1]);
    // A few bytes: the pipe holds them whole, so xrdb cannot wait on us meanwhile.
    bool sent = WriteAll(input[1], lines);
    // xrdb reads its input to the end, which comes only with this close.
    close(input[1]);
    std::string said = ReadAll(errors[0]);
    close(errors[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal is reported as a shell does, as 128 plus its number: 137 for
    // SIGKILL.
    if (!sent || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        Fail("xrdb -merge of \"" + lines + "\" on " + display + " failed (status " +
             std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) +
             ")" + (said.empty() ? "" : ": " + said));
}

std::string Resources(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) Fail("cannot connect to " + display);
    std::string text =
        x11::ReadBytes(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 1 << 20);
    XCloseDisplay(d);
    return text;
}

} // namespace xharness
