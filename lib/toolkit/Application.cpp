#include "toolkit/Application.h"

#include "toolkit/Accessible.h"
#include "toolkit/Desktop.h"
#include "toolkit/Dialogs.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include "toolkit/WindowsApi.h"
#else
#include <unistd.h>
#endif

namespace {

constinit DesktopFactory registeredDesktop = nullptr;

#ifdef _WIN32
std::string Utf8(const wchar_t* text, int length) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& text) {
    int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                            size);
    return out;
}

std::string ProgramFile() {
    wchar_t path[32768];
    DWORD n = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (n == 0 || n >= sizeof path / sizeof path[0]) return {};
    return Utf8(path, static_cast<int>(n));
}
#else
std::string ProgramFile() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<std::size_t>(n));
}
#endif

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
#ifdef _WIN32
    // A windowed program has no console to speak of: say it on stderr for whoever reads it,
    // and in a system message box, which needs none of our own windows.
    std::string program = TitleFromFileName(ProgramFile());
    std::fprintf(stderr, "%s: %s\n", program.c_str(), message.c_str());
    std::fflush(stderr);
    MessageBoxW(nullptr, Wide(message).c_str(), Wide(program).c_str(),
                MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
#else
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.c_str());
    std::fflush(stderr);
    _exit(1);
#endif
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

void RegisterDesktop(DesktopFactory factory) {
    registeredDesktop = factory;
}
IDesktop* CurrentDesktop() {
    return Application ? Application->Desktop() : nullptr;
}

void IDesktop::ShowMainForm(TForm& form) {
    form.Show();
}

std::string TitleFromFileName(std::string_view path) {
#ifdef _WIN32
    std::string_view name = path.substr(path.find_last_of("/\\") + 1);
#else
    std::string_view name = path.substr(path.find_last_of('/') + 1);
#endif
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

void TApplication::SetActiveForm(TForm* form) {
    if (form == activeForm_) return;
    TForm* previous = activeForm_;
    activeForm_ = form;
    if (previous) NotifyAccessible(*previous, TAccessibleEvent::Deactivated);
    if (form) NotifyAccessible(*form, TAccessibleEvent::Activated);
}

void TApplication::ClearMainForm() {
    mainForm_ = nullptr;
}

void TApplication::Run() {
    if (mainForm_) {
        if (IDesktop* desktop = Desktop())
            desktop->ShowMainForm(*mainForm_);
        else
            mainForm_->Show();
        while (!terminated_)
            HandleMessage();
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
