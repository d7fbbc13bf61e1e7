// TBasicAction: a command that controls can be linked to; a linked control's click executes it.
#pragma once

#include "toolkit/Component.h"

#include <vector>

class TControl;

class TBasicAction : public TComponent {
    PUBLISHED_CLASS()

public:
    using TComponent::TComponent;
    ~TBasicAction() override;

    // Runs OnExecute with the action as sender; false when there is none.
    virtual bool Execute();

    TNotifyEvent OnExecute;

private:
    friend class TControl;
    std::vector<TControl*> clients_; // controls linked to this action, unlinked when it goes
};
