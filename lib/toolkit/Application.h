// TApplication: the one application object. It creates the forms, knows the main form, runs the
// message loop and reports exceptions that escape event handlers.
#pragma once

#include "toolkit/Component.h"
#include "toolkit/Form.h"

#include <exception>
#include <memory>
#include <string>

class IDesktop;

class TApplication : public TComponent, public IFormHost {
    PUBLISHED_CLASS()

public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Runs the installed initialisation hook (InitProc), if there is one.
    void Initialize();

    // Allocates a T, stores it in `reference` before its construction runs, then constructs it
    // (reading its window definition) with the application as owner. The first form becomes
    // the main form and gets its native window at once. On failure `reference` is null again.
    // The reference is set first because a form's constructor and its OnCreate handler may
    // reach their own form through it (Form1->...), as programs written for this library do.
    template <class T> void CreateForm(T*& reference);

    // Shows the main form and dispatches events until the application is terminated.
    void Run();
    void Terminate() override { terminated_ = true; }
    bool Terminated() const override { return terminated_; }
    // Waits for the next event and dispatches it.
    void HandleMessage() override;
    // Dispatches pending events without waiting.
    void ProcessMessages();

    // Reports an exception that escaped an event handler: an error box, then the loop goes on.
    void HandleException(std::exception_ptr error);
    // Where handled exceptions go instead of the error box, when set (tests, embedding).
    void (*OnException)(const std::string& message) = nullptr;

    TForm* MainForm() const override { return mainForm_; }
    // The form that last had the keyboard focus, as the desktop reports it.
    TForm* ActiveForm() const override { return activeForm_; }
    void SetActiveForm(TForm* form) override;
    std::vector<TForm*> Forms() const override;

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    IDesktop* Desktop();

private:
    void FormCreated(TForm& form);
    void FormDestroyed(TForm& form) override;

    TForm* mainForm_ = nullptr;
    TForm* activeForm_ = nullptr;
    bool terminated_ = false;
    std::string title_;
};

// Where `Application` lives. It is made on first use (`Application->...`), which is the program's
// first step, and only then is an uncaught exception turned into the one-line failure; a binary
// that never uses it (a test, a fuzzer, a tool) pays nothing. Asking `if (Application)` makes
// nothing. Once Run has returned it is destroyed at exit, its forms with it.
class TApplicationHolder {
public:
    constexpr TApplicationHolder() = default;
    TApplicationHolder(const TApplicationHolder&) = delete;
    TApplicationHolder& operator=(const TApplicationHolder&) = delete;

    TApplication* operator->() { return &Get(); }
    TApplication& operator*() { return Get(); }
    // As an owner (`new TForm(Application)`): made too.
    operator TApplication*() { return &Get(); }
    // A non-const one too, like the conversion to TApplication* above: with only a const one,
    // `if (Application)` would pick that conversion, and make the object.
    explicit operator bool() { return app_ != nullptr; }
    explicit operator bool() const { return app_ != nullptr; }
    // Null until made.
    TApplication* Existing() const { return app_; }
    // Frees it and everything it owns; the next use makes a new one (tests start afresh).
    void Reset();

private:
    TApplication& Get();
    TApplication* app_ = nullptr;
};

extern constinit TApplicationHolder Application;

// The one door from a desktop into the components: whatever `call` throws stops here and is
// reported by the application (HandleException), so it never unwinds through a desktop's own
// frames. False when something was thrown. Reported outside the catch: the error box runs a
// message loop of its own.
void ReportHandlerError(std::exception_ptr error) noexcept;
template <class F> bool Guarded(F&& call) noexcept {
    std::exception_ptr error;
    try {
        call();
        return true;
    } catch (...) {
        error = std::current_exception();
    }
    ReportHandlerError(error);
    return false;
}

// Installed by whoever needs start-up work done in Initialize.
extern void (*InitProc)();

// The title for a program file: its name without directories and without everything from the
// first full stop on, every character after the first in lower case ("RELAYTAP.EXE" ->
// "Relaytap").
std::string TitleFromFileName(std::string_view path);

template <class T> void TApplication::CreateForm(T*& reference) {
    static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
    void* memory = ::operator new(sizeof(T));
    reference = static_cast<T*>(memory);
    T* form = nullptr;
    try {
        form = ::new (memory) T(this);
    } catch (...) {
        reference = nullptr;
        ::operator delete(memory);
        throw;
    }
    try {
        TForm::ReadDefinition(*form);
        FormCreated(*form);
    } catch (...) {
        reference = nullptr;
        delete form;
        throw;
    }
}
