// TApplication: the one application object. It creates the forms, knows the main form, runs the
// message loop and reports exceptions that escape event handlers.
#pragma once

#include "toolkit/Component.h"
#include "toolkit/Form.h"

#include <exception>
#include <memory>
#include <string>

class IDesktop;

class TApplication : public TComponent {
    PUBLISHED_CLASS()

public:
    explicit TApplication(TComponent* owner);
    ~TApplication() override;

    // Runs the installed initialisation hook (InitProc), if there is one.
    void Initialize();

    // Allocates a T, stores it in `reference` before its construction runs, then constructs it
    // (reading its window definition) with the application as owner. The first form becomes
    // the main form and gets its native window at once. On failure `reference` is null again.
    template <class T> void CreateForm(T*& reference);

    // Shows the main form and dispatches events until the application is terminated.
    void Run();
    void Terminate() { terminated_ = true; }
    bool Terminated() const { return terminated_; }
    // Waits for the next event and dispatches it.
    void HandleMessage();
    // Dispatches pending events without waiting.
    void ProcessMessages();

    // Reports an exception that escaped an event handler: an error box, then the loop goes on.
    void HandleException(std::exception_ptr error);
    // Where handled exceptions go instead of the error box, when set (tests, embedding).
    void (*OnException)(const std::string& message) = nullptr;

    TForm* MainForm() const { return mainForm_; }
    // The form that last had the keyboard focus, as the desktop reports it.
    TForm* ActiveForm() const { return activeForm_; }
    void SetActiveForm(TForm* form);

    const std::string& Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }

    IDesktop* Desktop();

private:
    friend class TForm;
    void FormCreated(TForm& form);
    void ClearMainForm();

    TForm* mainForm_ = nullptr;
    TForm* activeForm_ = nullptr;
    bool terminated_ = false;
    std::string title_;
    std::unique_ptr<IDesktop> desktop_;
    bool desktopTried_ = false;
};

// The application object: created before main runs, destroyed at exit once Run has returned.
extern TApplication* Application;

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
