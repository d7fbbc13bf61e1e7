#include "toolkit/Application.h"

#include "toolkit/AccessibleEvents.h"
#include "toolkit/Desktop.h"
#include "toolkit/Dialogs.h"
#include "toolkit/Names.h"

#include <cstdio>
#include <cstdlib>

namespace {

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
// line, not a core dump. _Exit: the desktop may be half-made, so no destructors run.
[[noreturn]] void ReportUncaught() {
    std::string message = "terminated";
    if (std::exception_ptr error = std::current_exception()) message = MessageOf(error);
    PrintError(message);
    if (auto show = RegisteredBinding().showFatal) show(ProgramName(), message);
    std::_Exit(1);
}

void DestroyApplication() {
    Application.Reset();
}

} // namespace

constinit TApplicationHolder Application;
void (*InitProc)() = nullptr;

TApplication& TApplicationHolder::Get() {
    if (!app_) {
        // Only a program that uses the application gets its way of ending on a failure.
        static bool handlerSet = false;
        if (!handlerSet) {
            handlerSet = true;
            std::set_terminate(&ReportUncaught);
        }
        app_ = new TApplication(nullptr);
    }
    return *app_;
}

void TApplicationHolder::Reset() {
    delete app_;
    app_ = nullptr;
}

constinit const TClassInfo TApplication::classInfo{"TApplication", &TComponent::classInfo};

std::string TitleFromFileName(std::string_view path) {
#ifdef _WIN32
    std::string_view name = path.substr(path.find_last_of("/\\") + 1);
#else
    std::string_view name = path.substr(path.find_last_of('/') + 1);
#endif
    name = name.substr(0, name.find('.'));
    std::string title(name);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = names::Lower(title[i]);
    return title;
}

TApplication::TApplication(TComponent* owner)
    : TComponent(owner), title_(TitleFromFileName(ProgramFile())) {
    TForm::SetHost(this);
}

TApplication::~TApplication() {
    // Forms go before the desktop their peers belong to.
    DestroyComponents();
    if (TForm::Host() == this) TForm::SetHost(nullptr);
    ReleaseDesktop();
}

IDesktop* TApplication::Desktop() {
    return CurrentDesktop();
}

void TApplication::Initialize() {
    if (InitProc) InitProc();
}

void TApplication::FormCreated(TForm& form) {
    if (!mainForm_) {
        mainForm_ = &form;
        form.PeerNeeded();
    }
}

void TApplication::SetActiveForm(TForm* form) {
    if (form == activeForm_) return;
    TForm* previous = activeForm_;
    activeForm_ = form;
    if (previous) NotifyAccessible(*previous, TAccessibleEvent::Deactivated);
    if (form) {
        NotifyAccessible(*form, TAccessibleEvent::Activated);
        form->TellHeldFocus();
    }
}

void TApplication::FormDestroyed(TForm& form) {
    if (mainForm_ == &form) mainForm_ = nullptr;
    if (activeForm_ == &form) SetActiveForm(nullptr);
}

std::vector<TForm*> TApplication::Forms() const {
    std::vector<TForm*> forms;
    for (TComponent* c : Components())
        if (auto* form = dynamic_cast<TForm*>(c)) forms.push_back(form);
    return forms;
}

void TApplication::Run() {
    if (mainForm_) {
        IDesktop* desktop = Desktop();
        if (!desktop || !desktop->ShowMainForm(*mainForm_)) mainForm_->Show();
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

void ReportHandlerError(std::exception_ptr error) noexcept {
    try {
        if (!Application) std::rethrow_exception(error);
        Application->HandleException(error);
    } catch (const std::exception& e) {
        // Reporting failed too: the last place left to say it is stderr.
        PrintError(e.what());
    } catch (...) {
        PrintError("unknown error");
    }
}
