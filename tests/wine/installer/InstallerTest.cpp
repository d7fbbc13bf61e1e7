// The Windows Installer packages as an administrator deploys them, under Wine. Each package gets
// a fresh prefix of its own, with a home of its own and no menu entries written for the Linux
// desktop; it is installed silently and checked where it put the program, the shortcut and the
// entry in Apps & features; its program is started through the shortcut; a newer version
// replaces it, and it is refused over that one; it is removed, and replaced by the other
// architecture's package; and at the end nothing of either is left in the prefix or the home.
#include "Packages.h"
#include "WineProcess.h"
#include "XHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace xharness;
using installertest::kPackages;
using installertest::Package;
using winetest::WineProcess;
namespace fs = std::filesystem;

namespace installertest {
// A package by its architecture in the tests' names and messages.
void PrintTo(const Package& package, std::ostream* out) {
    *out << package.arch;
}
} // namespace installertest

namespace {

// An msiexec on a busy machine; only a failure waits this long.
constexpr std::chrono::seconds kPatience(120);

const std::string kUninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Where the 32-bit registry view of 64-bit Windows is, seen from the 64-bit one.
const std::string kUninstall32 =
    "Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A Unix path as Windows programs see it: Wine maps the root to drive Z:.
std::string WindowsPath(const fs::path& path) {
    std::string s = "Z:" + fs::absolute(path).string();
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

// What a shortcut (.lnk, the shell's link format) says: what it starts, in which directory,
// with which icon. Empty when it is not a link.
struct Shortcut {
    std::string target, workingDirectory, arguments, icon;
};

Shortcut ReadShortcut(const fs::path& path) {
    const std::string link = Read(path);
    size_t at = 0;
    auto number = [&](size_t bytes) {
        unsigned long value = 0;
        for (size_t i = 0; i < bytes && at + i < link.size(); ++i)
            value |= static_cast<unsigned long>(static_cast<unsigned char>(link[at + i])) << 8 * i;
        at += bytes;
        return value;
    };
    Shortcut shortcut;
    if (number(4) != 0x4c) return shortcut; // the header's size
    at = 20;
    const unsigned long flags = number(4);
    enum : unsigned long {
        kIdList = 0x1,
        kLinkInfo = 0x2,
        kName = 0x4,
        kRelativePath = 0x8,
        kWorkingDir = 0x10,
        kArguments = 0x20,
        kIconLocation = 0x40,
        kUnicode = 0x80
    };
    at = 0x4c;
    if (flags & kIdList) at += number(2);
    if (flags & kLinkInfo) {
        const size_t info = at, size = number(4);
        at = info + 16;
        const size_t localBasePath = number(4);
        if (info + localBasePath < link.size())
            shortcut.target = link.substr(info + localBasePath).c_str();
        at = info + size;
    }
    // The strings that follow, each counted, in this order, those the flags name.
    for (unsigned long which : {kName, kRelativePath, kWorkingDir, kArguments, kIconLocation}) {
        if (!(flags & which)) continue;
        const size_t count = number(2);
        std::string text;
        for (size_t i = 0; i < count; ++i)
            text += static_cast<char>(number(flags & kUnicode ? 2 : 1));
        // Wine counts a terminating nul too.
        while (!text.empty() && text.back() == '\0')
            text.pop_back();
        if (which == kWorkingDir) shortcut.workingDirectory = text;
        if (which == kArguments) shortcut.arguments = text;
        if (which == kIconLocation) shortcut.icon = text;
    }
    return shortcut;
}

// Windows Installer's packed form of a GUID, as its registry keys have it: the digits of the
// first three groups reversed, then each byte of the last two with its two digits swapped.
std::string Packed(const std::string& guid) {
    std::vector<std::string> groups;
    std::stringstream in(guid);
    for (std::string group; std::getline(in, group, '-');)
        groups.push_back(group);
    if (groups.size() != 5) return guid;
    std::string packed;
    for (int i = 0; i < 3; ++i)
        packed.append(groups[i].rbegin(), groups[i].rend());
    const std::string tail = groups[3] + groups[4];
    for (size_t i = 0; i + 1 < tail.size(); i += 2)
        packed += {tail[i + 1], tail[i]};
    return packed;
}

const Package& Other(const Package& package) {
    return std::string(package.arch) == kPackages[0].arch ? kPackages[1] : kPackages[0];
}

std::string ProgramFiles(const Package& package) {
    return std::string(package.arch) == "x64" ? "Program Files" : "Program Files (x86)";
}

// The package's entry in Apps & features, in the 64-bit view: the 32-bit package's is in the
// 32-bit view, as on 64-bit Windows.
std::string EntryKey(const Package& package, const std::string& productCode) {
    return (std::string(package.arch) == "x64" ? kUninstall : kUninstall32) + "\\{" + productCode +
           "}";
}

// Why the 32-bit program cannot start here, if it cannot: with no 32-bit Wine, or a kernel
// built or booted without 32-bit x86 code (as in some virtual machines).
std::string No32BitPrograms() {
    const std::string loader = RELAYTAP_WINE32;
    if (loader.empty()) return "there is no 32-bit Wine (Debian's wine32:i386)";
    if (std::system((loader + " --version >/dev/null 2>&1").c_str()) != 0)
        return "this machine's kernel runs no 32-bit x86 programs";
    return "";
}

class Installer : public testing::TestWithParam<Package> {
protected:
    static void SetUpTestSuite() {
        ServerOptions options;
        options.windowManager = true;
        server_ = new XServer(options);
    }

    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        dir_ = fs::path(RELAYTAP_WINE_PREFIX).parent_path() / GetParam().arch;
        prefix_ = dir_ / "prefix";
        home_ = dir_ / "home";
        logs_ = dir_ / "logs";
        for (const fs::path& d : {prefix_, home_, logs_})
            fs::remove_all(d);
        fs::create_directories(home_);
        fs::create_directories(logs_);
        // Wine's own folders of the user's (Desktop, Documents) link into the home: a private
        // one shows whatever the package might write there. The tests run one after another.
        setenv("HOME", home_.c_str(), 1);

        WineProcess boot({RELAYTAP_WINE, "wineboot", "-i"}, Display(), logs_ / "wineboot.log",
                         prefix_.string());
        ASSERT_EQ(boot.WaitForExit(kPatience), 0) << "wineboot failed: " << Log("wineboot.log");
        // The system font and "MS Sans Serif" for the program's windows.
        fs::path fonts = prefix_ / "drive_c/windows/Fonts";
        fs::create_directories(fonts);
        for (const auto& f : fs::directory_iterator(RELAYTAP_WINE_FONTS))
            if (f.is_regular_file())
                fs::copy_file(f.path(), fonts / f.path().filename(),
                              fs::copy_options::skip_existing);
    }

    void TearDown() override {
        winetest::EndPrefix(Display(), logs_ / "stop.log", prefix_.string());
    }

    static std::string Display() { return server_->DisplayName(); }

    std::string Log(const std::string& name) { return Read(logs_ / name); }

    // Runs a Wine command in the prefix to its end: its status, or nothing if it did not end.
    std::optional<int> Wine(std::vector<std::string> args, const std::string& log) {
        args.insert(args.begin(), RELAYTAP_WINE);
        WineProcess process(args, Display(), logs_ / log, prefix_.string());
        return process.WaitForExit(kPatience);
    }

    // What a Wine console command printed, without the carriage returns.
    std::string Output(const std::vector<std::string>& args) {
        fs::remove(logs_ / "output.txt");
        Wine(args, "output.txt");
        std::string out = Read(logs_ / "output.txt");
        out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
        return out;
    }

    // msiexec as an administrator runs it for a silent install or removal, with a full log.
    std::optional<int> Msiexec(const std::string& action, const fs::path& msi,
                               const std::string& log) {
        return Wine({"msiexec", action, WindowsPath(msi), "/qn", "/l*v", WindowsPath(logs_ / log)},
                    log + ".out");
    }

    // The values of HKLM\key (name to data) as `reg query` lists them in the 64-bit view; none
    // when there is no such key.
    std::map<std::string, std::string> Values(const std::string& key) {
        return ValuesByKey(
            Output({"reg", "query", "HKLM\\" + key, "/reg:64"}))["HKEY_LOCAL_MACHINE\\" + key];
    }

    // The entries in Apps & features named relaytap, in both registry views: key to version.
    std::map<std::string, std::string> Entries() {
        std::map<std::string, std::string> found;
        for (const std::string& root : {kUninstall, kUninstall32})
            for (auto& [key, values] :
                 ValuesByKey(Output({"reg", "query", "HKLM\\" + root, "/s", "/reg:64"})))
                if (values["DisplayName"] == "relaytap")
                    found[key.substr(key.find('\\') + 1)] = values["DisplayVersion"];
        return found;
    }

    // `reg query` output: "HKEY_...\key" lines, each followed by "    name    TYPE    data".
    static std::map<std::string, std::map<std::string, std::string>>
    ValuesByKey(const std::string& out) {
        std::map<std::string, std::map<std::string, std::string>> keys;
        std::istringstream in(out);
        std::string key;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("HKEY_")) {
                key = line;
                keys[key];
            } else if (line.starts_with("    ") && !key.empty()) {
                size_t type = line.find("    REG_", 4);
                if (type == std::string::npos) continue;
                size_t data = line.find("    ", type + 4);
                keys[key][line.substr(4, type - 4)] =
                    data == std::string::npos ? "" : line.substr(data + 4);
            }
        }
        return keys;
    }

    fs::path Installed(const Package& package) {
        return prefix_ / "drive_c" / ProgramFiles(package) / "relaytap/relaytap.exe";
    }

    // Wine's msi puts a per-machine package's shortcut into the installing user's Start menu
    // (its own FIXME says so), where Windows puts it into the one of all users.
    fs::path UserShortcut() {
        for (const auto& user : fs::directory_iterator(prefix_ / "drive_c/users"))
            if (user.path().filename() != "Public")
                return user.path() /
                       "AppData/Roaming/Microsoft/Windows/Start Menu/Programs/relaytap.lnk";
        return {};
    }
    fs::path AllUsersShortcut() {
        return prefix_ / "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/relaytap.lnk";
    }

    // The program, the shortcut to it and the entry of `package` at `version` are there, and
    // nothing of the other architecture's.
    void ExpectInstalled(const Package& package, const std::string& productCode,
                         const std::string& version) {
        SCOPED_TRACE(std::string(package.arch) + " " + version);
        EXPECT_EQ(Read(Installed(package)), Read(package.program))
            << Installed(package) << " is not the program as built";
        EXPECT_FALSE(fs::exists(Installed(Other(package))));

        const std::string target = "C:\\" + ProgramFiles(package) + "\\relaytap\\relaytap.exe";
        const std::string icon = "C:\\windows\\Installer\\{" + productCode + "}\\relaytap.ico";
        EXPECT_FALSE(fs::exists(AllUsersShortcut()))
            << "Wine put the shortcut into all users' Start menu, as Windows does: expect it "
               "there now";
        const Shortcut shortcut = ReadShortcut(UserShortcut());
        EXPECT_EQ(shortcut.target, target)
            << "not the shortcut to the program in the user's Start menu (Wine's place for it)";
        EXPECT_EQ(shortcut.workingDirectory, "C:\\" + ProgramFiles(package) + "\\relaytap\\");
        EXPECT_EQ(shortcut.arguments, "");
        EXPECT_EQ(shortcut.icon, icon) << "the shortcut does not show the package's icon";
        EXPECT_EQ(Read(prefix_ / "drive_c/windows/Installer" / ("{" + productCode + "}") /
                       "relaytap.ico"),
                  Read(RELAYTAP_ICON))
            << "the program's icon is not where the shortcut and Apps & features take it";

        std::map<std::string, std::string> entry = Values(EntryKey(package, productCode));
        EXPECT_EQ(entry["DisplayName"], "relaytap");
        EXPECT_EQ(entry["DisplayVersion"], version);
        EXPECT_EQ(entry["Publisher"], "the relaytap authors");
        EXPECT_EQ(entry["DisplayIcon"], target + ",0");
        EXPECT_EQ(Entries(),
                  (std::map<std::string, std::string>{{EntryKey(package, productCode), version}}))
            << "not one entry in Apps & features, of this version";
    }

    // The files of the prefix and the home, and the lines of the prefix's registry, that name
    // the product or one of its codes (as they are and packed), or that are the packages Windows
    // Installer keeps of what is installed (under names of its own).
    std::set<std::string> Traces() {
        std::vector<std::string> names = {"relaytap"};
        for (const Package& p : kPackages)
            for (const char* code :
                 {p.productCode, p.nextProductCode, p.upgradeCode, p.componentCode}) {
                names.push_back(Lower(code));
                names.push_back(Lower(Packed(code)));
            }
        auto named = [&](const std::string& s) {
            std::string lower = Lower(s);
            return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                return lower.find(n) != std::string::npos;
            });
        };
        std::set<std::string> traces;
        for (const fs::path& root : {prefix_, home_})
            for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
                std::string path = it->path().lexically_relative(dir_).string();
                if (named(path) || path.find("/drive_c/windows/Installer/") != std::string::npos)
                    traces.insert(path);
            }
        for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
            std::istringstream in(Read(prefix_ / hive));
            for (std::string line; std::getline(in, line);) {
                if (line.starts_with("[")) line = line.substr(0, line.find(']') + 1); // no time
                if (named(line)) traces.insert(std::string(hive) + ": " + line);
            }
        }
        return traces;
    }

    // Ends the prefix's processes; its server then writes the registry out.
    void EndPrefix() { winetest::EndPrefix(Display(), logs_ / "stop.log", prefix_.string()); }

    static XServer* server_;
    fs::path dir_, prefix_, home_, logs_;
};

XServer* Installer::server_ = nullptr;

TEST_P(Installer, InstallsStartsUpgradesAndRemovesWithoutATrace) {
    const Package& package = GetParam();
    const Package& other = Other(package);
    EndPrefix();
    const std::set<std::string> before = Traces();

    // Installed silently, per machine.
    ASSERT_EQ(Msiexec("/i", package.msi, "install.log"), 0) << Log("install.log");
    ExpectInstalled(package, package.productCode, package.version);

    // What is looked for at the end is there now: Windows Installer's own registration under the
    // packed product code, the program, the shortcut.
    EndPrefix();
    const std::set<std::string> installed = Traces();
    for (const std::string& expected : {Lower(Packed(package.productCode)),
                                        std::string("relaytap.exe"), std::string("relaytap.lnk")})
        EXPECT_TRUE(std::ranges::any_of(installed,
                                        [&](const std::string& trace) {
                                            return Lower(trace).find(expected) != std::string::npos;
                                        }))
            << "the search for what is left does not see " << expected;

    // Started as its shortcut says, it shows Form1 and ends well when Form1 is closed. (Wine's
    // start /wait on the shortcut itself does not wait: its shell starts the target without
    // handing back the process. On a program, it ends with the program's status.)
    if (std::string(package.arch) == "x86" && !No32BitPrograms().empty()) {
        std::cout << "The 32-bit program is not started: " << No32BitPrograms() << ".\n";
    } else {
        const Shortcut shortcut = ReadShortcut(UserShortcut());
        XClient x(Display());
        WineProcess program(
            {RELAYTAP_WINE, "start", "/wait", "/d", shortcut.workingDirectory, shortcut.target},
            Display(), logs_ / "program.log", prefix_.string());
        std::optional<WindowId> form1 = x.WaitForWindow("Form1", std::chrono::seconds(60));
        ASSERT_TRUE(form1) << "the shortcut started no Form1: " << Log("program.log");
        EXPECT_TRUE(program.Running()) << "start does not wait for the program: its status would "
                                          "not be the program's";
        x.RequestClose(*form1);
        EXPECT_EQ(program.WaitForExit(std::chrono::seconds(30)), 0) << Log("program.log");
    }

    // A newer version replaces it: one entry, the new one.
    ASSERT_EQ(Msiexec("/i", package.nextMsi, "upgrade.log"), 0) << Log("upgrade.log");
    ExpectInstalled(package, package.nextProductCode, package.nextVersion);

    // The older one over it is refused (ERROR_INSTALL_FAILURE, 1603, of which Wine reports the
    // low byte, 67) at its launch conditions, and changes nothing. Windows logs the condition's
    // message; Wine's msi does not in a silent install, but logs the newer product it found, and
    // says which action stopped.
    EXPECT_EQ(Msiexec("/i", package.msi, "downgrade.log"), 1603 & 0xff) << Log("downgrade.log");
    const std::string newer = std::string("{") + package.nextProductCode + "}";
    EXPECT_NE(Log("downgrade.log").find("WIX_DOWNGRADE_DETECTED = " + newer), std::string::npos)
        << "the log does not say that the newer version was found:\n"
        << Log("downgrade.log");
    EXPECT_NE(Log("downgrade.log.out").find("action L\"LaunchConditions\" returned 1603"),
              std::string::npos)
        << "the install did not stop at its launch conditions:\n"
        << Log("downgrade.log.out");
    ExpectInstalled(package, package.nextProductCode, package.nextVersion);

    // Removed silently, with the package it was installed from.
    ASSERT_EQ(Msiexec("/x", package.nextMsi, "uninstall.log"), 0) << Log("uninstall.log");
    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{}));
    EXPECT_FALSE(fs::exists(Installed(package)));
    EXPECT_FALSE(fs::exists(UserShortcut()));

    // The other architecture's package replaces it: one relaytap at a time, so that removing
    // one takes no shortcut of another.
    ASSERT_EQ(Msiexec("/i", package.msi, "again.log"), 0) << Log("again.log");
    ASSERT_EQ(Msiexec("/i", other.msi, "other.log"), 0) << Log("other.log");
    ExpectInstalled(other, other.productCode, other.version);
    ASSERT_EQ(Msiexec("/x", other.msi, "uninstall-other.log"), 0) << Log("uninstall-other.log");
    EXPECT_EQ(Entries(), (std::map<std::string, std::string>{}));

    // Nothing of either is left: files, registry, the home.
    EndPrefix();
    std::set<std::string> left;
    std::ranges::set_difference(Traces(), before, std::inserter(left, left.end()));
    std::string listed;
    for (const std::string& trace : left)
        listed += "  " + trace + "\n";
    EXPECT_TRUE(left.empty()) << "left after the removal:\n" << listed;
}

INSTANTIATE_TEST_SUITE_P(Wine, Installer, testing::ValuesIn(kPackages),
                         [](const auto& info) { return std::string(info.param.arch); });

} // namespace
