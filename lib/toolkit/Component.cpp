#include "toolkit/Component.h"

#include "toolkit/Exceptions.h"
#include "toolkit/Names.h"

#include <algorithm>

namespace {
constexpr PropertyInfo properties[] = {
    Property<&TComponent::SetName>("Name"),
    Property<&TComponent::SetTag>("Tag"),
};
} // namespace

constinit const TClassInfo TObject::classInfo{"TObject"};
constinit const TClassInfo TPersistent::classInfo{"TPersistent", &TObject::classInfo};
constinit const TClassInfo TComponent::classInfo{"TComponent", &TPersistent::classInfo, nullptr,
                                                 properties};

TComponent::TComponent(TComponent* owner) {
    if (owner) owner->Insert(this);
}

TComponent::~TComponent() {
    DestroyComponents();
    if (owner_) owner_->Remove(this);
}

void TComponent::DestroyComponents() {
    // Newest first: a component may refer to older siblings while it goes.
    while (!components_.empty())
        delete components_.back();
}

void TComponent::SetName(const std::string& name) {
    if (name == name_) return;
    if (!name.empty() && !names::IsIdentifier(name))
        throw EComponentError("\"" + name + "\" is not a valid component name");
    if (owner_ && !name.empty()) {
        TComponent* other = owner_->FindComponent(name);
        if (other && other != this)
            throw EComponentError(
                "a component named " + name + " already exists in " +
                (owner_->name_.empty() ? std::string(owner_->ClassName()) : owner_->name_));
    }
    SetReference(false);
    name_ = name;
    SetReference(true);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty()) return nullptr;
    for (TComponent* c : components_)
        if (names::Equal(c->name_, name)) return c;
    return nullptr;
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    component->SetReference(false);
    std::erase(components_, component);
    component->owner_ = nullptr;
}

// Keeps the owner's published field of this component's name pointing at it, and clears it when
// the component goes, so a form never holds a dangling reference.
void TComponent::SetReference(bool enable) {
    if (!owner_ || name_.empty()) return;
    const FieldInfo* field = owner_->ClassInfo().FindField(name_);
    if (!field) return;
    if (enable) {
        field->assign(*owner_, this);
    } else if (field->get(*owner_) == this) {
        field->assign(*owner_, nullptr);
    }
}
