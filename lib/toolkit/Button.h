// TButton: a push button. The default button answers Enter, the cancel button Escape.
#pragma once

#include "toolkit/Control.h"

class TButton : public TWinControl {
    PUBLISHED_CLASS()

public:
    explicit TButton(TComponent* owner);

    bool Default() const { return default_; }
    void SetDefault(bool value);
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int value) { modalResult_ = value; }

    // Hands its modal result to the form it is on, then clicks: a handler that runs a modal
    // form of its own, or reads the result, sees it set already.
    void Click() override;
    TPeerKind PeerKind() const override { return TPeerKind::Button; }

private:
    bool default_ = false;
    bool cancel_ = false;
    int modalResult_ = mrNone;
};

enum class TButtonRole { Default, Cancel };

// The first button inside `parent` (depth first, in child order) that can take the focus and
// has that role: the one Enter (default) or Escape (cancel) clicks on a form.
TButton* FindButton(const TWinControl& parent, TButtonRole role);
