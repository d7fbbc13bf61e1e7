// A desktop's settings manager on a private server: Debian's xsettingsd, publishing what a test
// gives it through XSETTINGS (the owner of the selection _XSETTINGS_S0 and the settings property
// on its window), as a desktop session's settings daemon does. Every call returns once the server
// shows the result, so a test never waits on the daemon by the clock.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>

namespace xharness {

// Settings by name, each value as xsettingsd's configuration writes it: an integer ("147456"),
// a string in double quotes ("\"abc\""), or a colour ("(1, 2, 3, 4)").
using Settings = std::map<std::string, std::string>;

// The settings published on `display` now, in the same form; empty when no manager owns the
// selection. Throws when the property cannot be read as XSETTINGS has it.
Settings PublishedSettings(const std::string& display);

class SettingsManager {
public:
    // Starts xsettingsd on `display` with `settings` and returns once it owns the selection and
    // publishes them. Throws, with what xsettingsd wrote, when it does not in time.
    SettingsManager(const std::string& display, const Settings& settings);
    ~SettingsManager(); // stops it as Stop does
    SettingsManager(const SettingsManager&) = delete;
    SettingsManager& operator=(const SettingsManager&) = delete;

    // Rewrites the configuration and has xsettingsd reload it (SIGHUP), as a user's change in a
    // settings dialog does; returns once the new settings are published.
    void Publish(const Settings& settings);
    // Ends xsettingsd and returns once the selection has no owner: the desktop's settings
    // manager has gone.
    void Stop();

private:
    void WriteConfiguration(const Settings& settings);
    // Waits until `settings` are published and `ready` holds (it runs at every poll); throws
    // with xsettingsd's log if they are not.
    void AwaitPublished(const Settings& settings, const std::string& when,
                        const std::function<bool()>& ready);
    std::string Log() const;

    std::string display_;
    std::string dir_; // its configuration and its log
    pid_t pid_ = -1;
};

} // namespace xharness
