/*
 * Holds the state shared by the accessibility code: the observer, the click queue and the held
 * focus. A dying control is cleared from the last two before the observer hears of it.
 */
#include "toolkit/AccessibleEvents.h"

#include <algorithm>

IAccessibleObserver* accessible_detail::observer = nullptr;

void SetAccessibleObserver(IAccessibleObserver* observer) {
    accessible_detail::observer = observer;
}

std::deque<TControl*>& QueuedAccessibleClicks() {
    static std::deque<TControl*> queue;
    return queue;
}

TControl*& HeldAccessibleFocus() {
    static TControl* held = nullptr;
    return held;
}

void NotifyAccessibleDestroyed(TControl& control) {
    if (HeldAccessibleFocus() == &control) HeldAccessibleFocus() = nullptr;
    auto& queue = QueuedAccessibleClicks();
    // Removes each entry, as a control may be queued twice.
    if (!queue.empty()) std::erase(queue, &control);
    NotifyAccessible(control, TAccessibleEvent::Destroyed);
}
