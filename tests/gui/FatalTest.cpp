// When the desktop itself fails (no display at start, the X server gone while running), the
// program ends with one line on stderr and status 1, never a crash or a hang.
#include "GuiTest.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace guitest {
namespace {

// The probe program running in a child process, its stderr collected.
class Probe {
public:
    explicit Probe(const char* display, const char* mode = nullptr) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            if (display)
                setenv("DISPLAY", display, 1);
            else
                unsetenv("DISPLAY");
            execl(RELAYTAP_DESKTOP_PROBE, "desktop_probe", mode, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        stderr_ = fds[0];
    }
    ~Probe() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(stderr_);
    }

    // Waits (generously) for the end; the exit status, or -1 if it did not end by itself.
    int Wait(std::string& errorOutput) {
        int status = -1;
        bool ended =
            xharness::WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 30s);
        if (!ended) return -1;
        pid_ = -1;
        char buffer[4096];
        ssize_t n;
        while ((n = read(stderr_, buffer, sizeof buffer)) > 0)
            errorOutput.append(buffer, static_cast<std::size_t>(n));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int stderr_ = -1;
};

// Lines, each without its newline; the output must end with one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

TEST(FatalTest, NoDisplayEndsWithOneLineAndStatusOne) {
    Probe probe(nullptr);
    std::string output;
    EXPECT_EQ(probe.Wait(output), 1);
    auto lines = Lines(output);
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_EQ(lines[0].rfind("desktop_probe: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("display"), std::string::npos) << lines[0];
}

// Idle in its loop, or in the middle of talking to the server (where a write meets the closed
// connection and the system would end the program with a signal).
class LostServer : public ::testing::TestWithParam<const char*> {};

TEST_P(LostServer, EndsWithOneLineAndStatusOne) {
    auto server = std::make_unique<xharness::XServer>();
    Probe probe(server->DisplayName().c_str(), GetParam());
    {
        xharness::XClient x(server->DisplayName());
        ASSERT_TRUE(x.WaitForWindow("Main", 30s)) << "the probe did not show its form";
    }
    server.reset();
    std::string output;
    EXPECT_EQ(probe.Wait(output), 1);
    auto lines = Lines(output);
    ASSERT_EQ(lines.size(), 1u) << output;
    EXPECT_EQ(lines[0], "desktop_probe: lost the connection to the X server");
}

INSTANTIATE_TEST_SUITE_P(FatalTest, LostServer, ::testing::Values(nullptr, "busy"),
                         [](const auto& info) { return info.param ? "Busy" : "Idle"; });

} // namespace
} // namespace guitest
