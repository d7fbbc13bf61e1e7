#include "toolkit/Component.h"

#include "toolkit/Exceptions.h"
#include "toolkit/NameTable.h"
#include "toolkit/Names.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr PropertyInfo properties[] = {
    Property<&TComponent::SetName>("Name"),
    Property<&TComponent::SetTag>("Tag"),
};

std::string_view IndexedName(const TComponent& component) {
    return component.Name();
}
} // namespace

// The owner's named components, found by name without a scan.
class TComponent::NameIndex : public NameTable<TComponent, &IndexedName> {};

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
    // All of them go: no need to take each out of the name index, one random place at a time.
    names_.reset();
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
    if (owner_ && !name_.empty() && owner_->names_) owner_->names_->Erase(this);
    name_ = name;
    if (owner_ && !name_.empty()) {
        if (!owner_->names_) owner_->names_ = std::make_unique<NameIndex>();
        owner_->names_->Insert(this);
    }
    SetReference(true);
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty() || !names_) return nullptr;
    return names_->Find(name);
}

void TComponent::Insert(TComponent* component) {
    components_.push_back(component);
    component->owner_ = this;
}

void TComponent::Remove(TComponent* component) {
    component->SetReference(false);
    if (names_ && !component->name_.empty()) names_->Erase(component);
    // Owned components mostly go newest first, from the back.
    if (!components_.empty() && components_.back() == component) {
        components_.pop_back();
    } else if (auto it = std::find(components_.rbegin(), components_.rend(), component);
               it != components_.rend()) {
        components_.erase(std::next(it).base());
    }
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
