/*
 * Publishes OnExecute as an event, runs it on request and unlinks the remaining controls on
 * destruction.
 */
#include "toolkit/Action.h"

#include "toolkit/Control.h"

namespace {
constexpr PropertyInfo properties[] = {
    Event<&TBasicAction::OnExecute>("OnExecute"),
};
} // namespace

constinit const TClassInfo TBasicAction::classInfo{"TBasicAction", &TComponent::classInfo,
                                                   &CreateComponent<TBasicAction>, properties};

TBasicAction::~TBasicAction() {
    // Ends only because SetAction(nullptr) takes the control out of clients_.
    while (!clients_.empty())
        clients_.back()->SetAction(nullptr);
}

bool TBasicAction::Execute() {
    if (!OnExecute) return false;
    OnExecute(this);
    return true;
}
