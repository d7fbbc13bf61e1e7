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

void NotifyAccessibleDestroyed(TControl& control) {
    auto& queue = QueuedAccessibleClicks();
    if (!queue.empty()) std::erase(queue, &control);
    NotifyAccessible(control, TAccessibleEvent::Destroyed);
}
