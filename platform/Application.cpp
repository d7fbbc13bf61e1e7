#include "Application.h"

#include "Desktop.h"
#include "Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

constinit DesktopFactory registeredDesktop = nullptr;

std::string ProgramFile() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<std::size_t>(n));
}

std::string MessageOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// An exception nobody caught (start-up has no handling of its own) ends the program with one
// line, not a core dump. _exit: the desktop may be half-made, so no destructors run.
[[noreturn]] void ReportUncaught() {
    std::string message = "terminated";
    if (std::exception_ptr error = std::current_exception()) message = MessageOf(error);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::fflush(stderr);
    _exit(1);
}

void DestroyApplication() {
    delete Application;
    Application = nullptr;
}

struct ApplicationStartup {
    ApplicationStartup() {
        std::set_terminate(&ReportUncaught);
        Application = new TApplication(nullptr);
    }
} startup;

} // namespace

TApplication* Application = nullptr;
void (*InitProc)() = nullptr;

constinit const TClassInfo TApplication::classInfo{"TApplication", &TComponent::classInfo};

void RegisterDesktop(DesktopFactory factory) { registeredDesktop = factory; }
DesktopFactory RegisteredDesktop() { return registeredDesktop; }
IDesktop* CurrentDesktop() { return Application ? Application->Desktop() : nullptr; }

std::string TitleFromFileName(std::string_view path) {
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z') title[i] = char(title[i] - 'A' + 'a');
    return title;
}

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), title_(TitleFromFileName(ProgramFile())) {}

TApplication::~TApplication() {
    // Forms go before the desktop their peers belong to.
    DestroyComponents();
    desktop_.reset();
}

IDesktop* TApplication::Desktop() {
    if (!desktopTried_) {
        desktopTried_ = true;
        if (registeredDesktop) desktop_ = registeredDesktop();
    }
    return desktop_.get();
}

void TApplication::Initialize() {
    if (InitProc) InitProc();
}

void TApplication::FormCreated(TForm& form) {
    if (!mainForm_) {
        mainForm_ = &form;
        form.HandleNeeded();
    }
}

void TApplication::ClearMainForm() { mainForm_ = nullptr; }

void TApplication::Run() {
    if (mainForm_) {
        mainForm_->Show();
        while (!terminated_) HandleMessage();
    }
    // Shutdown frees the application and with it every form, shown or hidden; registered now,
    // it runs first at exit, while everything the forms use is still there.
    static bool registered = false;
    if (!registered) registered = std::atexit(&DestroyApplication) == 0;
}

void TApplication::HandleMessage() {
    if (IDesktop* desktop = Desktop())
        desktop->WaitAndDispatch();
    else
        terminated_ = true; // nothing could ever happen
}

void TApplication::ProcessMessages() {
    if (IDesktop* desktop = Desktop()) desktop->DispatchPending();
}

void TApplication::HandleException(std::exception_ptr error) {
    std::string message = MessageOf(error);
    if (OnException)
        OnException(message);
    else
        ShowException(message);
}
