// Published metadata: what a class shows to the window-definition reader. Each class keeps one
// static TClassInfo, built from compile-checked member pointers, so an object pays nothing for it.
//
//   constexpr PropertyInfo properties[] = {
//       Property<&TControl::SetLeft>("Left"),
//       SubObject<&TForm::Font>("Font"),
//       Event<&TControl::OnClick>("OnClick"),
//   };
//   constinit const TClassInfo TControl::classInfo{"TControl", &TComponent::classInfo,
//                                                  nullptr, properties};
#pragma once

#include "toolkit/Event.h"
#include "toolkit/ValueConvert.h"

#include <span>
#include <string_view>
#include <type_traits>

class TObject;
class TPersistent;
class TComponent;
struct TClassInfo;

struct PropertyInfo {
    enum class Kind { Value, Object, Event };
    std::string_view name;
    Kind kind;
    void (*set)(TPersistent& self, const def::Value& value) = nullptr; // Value
    TPersistent* (*object)(TPersistent& self) = nullptr;               // Object: the sub-object
    TNotifyEvent* (*event)(TPersistent& self) = nullptr;               // Event: where it is kept
};

// A published component reference of a form: filled with the owned component of the same name.
struct FieldInfo {
    std::string_view name;
    const TClassInfo* type;
    // Stores `component` if it is of the field's class (or null); false if it is not.
    bool (*assign)(TComponent& owner, TComponent* component);
    TComponent* (*get)(TComponent& owner);
};

// A published handler: a method taking the sender, bound to events by name.
struct MethodInfo {
    std::string_view name;
    TNotifyEvent::Code code;
};

struct TClassInfo {
    std::string_view name;
    const TClassInfo* parent = nullptr;
    TComponent* (*create)(TComponent* owner) = nullptr; // null: cannot be created by name
    std::span<const PropertyInfo> properties{};
    std::span<const FieldInfo> fields{};
    std::span<const MethodInfo> methods{};

    // Lookups walk up the parent chain; names compare case-insensitively.
    const PropertyInfo* FindProperty(std::string_view name) const;
    const FieldInfo* FindField(std::string_view name) const;
    const MethodInfo* FindMethod(std::string_view name) const;
    // The class of a published field whose class has this name.
    const TClassInfo* FindFieldClass(std::string_view name) const;
    bool InheritsFrom(const TClassInfo& ancestor) const;
};

namespace detail {

template <class> struct SetterTraits;
template <class C, class T> struct SetterTraits<void (C::*)(T)> {
    using Class = C;
    using Arg = std::remove_cvref_t<T>;
};

template <auto Setter> void ApplyProperty(TPersistent& self, const def::Value& value) {
    using Traits = SetterTraits<decltype(Setter)>;
    auto& object = static_cast<typename Traits::Class&>(self);
    (object.*Setter)(FromValue(value, std::type_identity<typename Traits::Arg>{}));
}

template <class> struct GetterTraits;
template <class C, class R> struct GetterTraits<R& (C::*)()> {
    using Class = C;
    using Result = R;
};

template <auto Getter> TPersistent* GetSubObject(TPersistent& self) {
    using Traits = GetterTraits<decltype(Getter)>;
    return &(static_cast<typename Traits::Class&>(self).*Getter)();
}

template <class> struct MemberTraits;
template <class C, class M> struct MemberTraits<M C::*> {
    using Class = C;
    using Member = M;
};

template <auto Member> TNotifyEvent* EventSlot(TPersistent& self) {
    using Traits = MemberTraits<decltype(Member)>;
    return &(static_cast<typename Traits::Class&>(self).*Member);
}

template <auto Member> bool AssignField(TComponent& owner, TComponent* component) {
    using Traits = MemberTraits<decltype(Member)>;
    using Target = std::remove_pointer_t<typename Traits::Member>;
    auto* typed = dynamic_cast<Target*>(component);
    if (component && !typed) return false;
    static_cast<typename Traits::Class&>(owner).*Member = typed;
    return true;
}

template <auto Member> TComponent* ReadField(TComponent& owner) {
    using Traits = MemberTraits<decltype(Member)>;
    return static_cast<typename Traits::Class&>(owner).*Member;
}

} // namespace detail

// A property set from a definition value through the class's setter.
template <auto Setter> constexpr PropertyInfo Property(std::string_view name) {
    return {name, PropertyInfo::Kind::Value, &detail::ApplyProperty<Setter>};
}

// A persistent sub-object reached with a dotted path ("Font.Height").
template <auto Getter> constexpr PropertyInfo SubObject(std::string_view name) {
    return {name, PropertyInfo::Kind::Object, nullptr, &detail::GetSubObject<Getter>};
}

// An event, bound by the reader to the root form's handler of the given name.
template <auto Member> constexpr PropertyInfo Event(std::string_view name) {
    static_assert(
        std::is_same_v<typename detail::MemberTraits<decltype(Member)>::Member, TNotifyEvent>,
        "Event<> takes a pointer to a TNotifyEvent data member");
    return {name, PropertyInfo::Kind::Event, nullptr, nullptr, &detail::EventSlot<Member>};
}

template <auto Member> constexpr FieldInfo Field(std::string_view name) {
    using Target = std::remove_pointer_t<typename detail::MemberTraits<decltype(Member)>::Member>;
    static_assert(std::is_base_of_v<TComponent, Target>,
                  "Field<> takes a pointer to a component-pointer data member");
    return {name, &Target::classInfo, &detail::AssignField<Member>, &detail::ReadField<Member>};
}

template <auto Method> constexpr MethodInfo Handler(std::string_view name) {
    return {name, &detail::InvokeHandler<Method>};
}

// The factory of a class that can be created by name from a definition.
template <class T> TComponent* CreateComponent(TComponent* owner) {
    return new T(owner);
}

// Declares a class's metadata inside its definition.
#define PUBLISHED_CLASS()                                                                          \
public:                                                                                            \
    static const TClassInfo classInfo;                                                             \
    const TClassInfo& ClassInfo() const override {                                                 \
        return classInfo;                                                                          \
    }
