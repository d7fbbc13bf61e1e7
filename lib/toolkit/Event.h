// TNotifyEvent: a handler bound to the object it runs on. Closures compare by object and code, so
// "is this the same handler" can be asked, and they can be reassigned at any time.
#pragma once

#include <type_traits>

class TObject;

class TNotifyEvent {
public:
    using Code = void (*)(TObject* self, TObject* sender);

    constexpr TNotifyEvent() = default;
    constexpr TNotifyEvent(TObject* self, Code code) : self_(self), code_(code) {}

    explicit operator bool() const { return code_ != nullptr; }
    void operator()(TObject* sender) const {
        if (code_) code_(self_, sender);
    }

    TObject* Self() const { return self_; }
    Code CodePtr() const { return code_; }
    bool SameCode(const TNotifyEvent& other) const { return code_ == other.code_; }
    bool operator==(const TNotifyEvent&) const = default;

private:
    TObject* self_ = nullptr;
    Code code_ = nullptr;
};

namespace detail {

template <class> struct HandlerTraits;
template <class C> struct HandlerTraits<void (C::*)(TObject*)> { using Class = C; };

// One function per handler method: its address is the handler's "code".
template <auto Method> void InvokeHandler(TObject* self, TObject* sender) {
    using C = typename HandlerTraits<decltype(Method)>::Class;
    (static_cast<C*>(self)->*Method)(sender);
}

} // namespace detail

// Bind<&TForm1::ToolButton1Click>(form)
template <auto Method>
TNotifyEvent Bind(typename detail::HandlerTraits<decltype(Method)>::Class* object) {
    return TNotifyEvent(object, &detail::InvokeHandler<Method>);
}
