#include "toolkit/Component.h"

#include "toolkit/Exceptions.h"
#include "toolkit/Names.h"

#include <algorithm>
#include <iterator>

namespace {
constexpr PropertyInfo properties[] = {
    Property<&TComponent::SetName>("Name"),
    Property<&TComponent::SetTag>("Tag"),
};
} // namespace

// The owner's named components, found by name without a scan: open addressing with linear
// probing over pointers (a component's name is its key), so an entry costs two pointers' room.
class TComponent::NameIndex {
public:
    TComponent* Find(std::string_view name) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = Home(name);; i = Next(i)) {
            TComponent* c = slots_[i];
            if (!c) return nullptr;
            if (names::Equal(c->name_, name)) return c;
        }
    }

    void Add(TComponent* component) {
        if (2 * (count_ + 1) > slots_.size()) Grow();
        Place(component);
        ++count_;
    }

    void Erase(const TComponent* component) {
        if (slots_.empty()) return;
        std::size_t hole = Home(component->name_);
        for (; slots_[hole] != component; hole = Next(hole))
            if (!slots_[hole]) return;
        // Shift back the entries after it that belong at or before the hole, so no lookup stops
        // early at an empty slot.
        for (std::size_t i = Next(hole); slots_[i]; i = Next(i)) {
            std::size_t home = Home(slots_[i]->name_);
            bool movable = hole <= i ? (home <= hole || home > i) : (home <= hole && home > i);
            if (movable) {
                slots_[hole] = slots_[i];
                hole = i;
            }
        }
        slots_[hole] = nullptr;
        --count_;
    }

private:
    std::size_t Home(std::string_view name) const {
        return names::Hash(name) & (slots_.size() - 1);
    }
    std::size_t Next(std::size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void Place(TComponent* component) {
        std::size_t i = Home(component->name_);
        while (slots_[i])
            i = Next(i);
        slots_[i] = component;
    }

    void Grow() {
        std::vector<TComponent*> old(std::max<std::size_t>(16, 2 * slots_.size()), nullptr);
        old.swap(slots_);
        for (TComponent* c : old)
            if (c) Place(c);
    }

    std::vector<TComponent*> slots_; // a power of two in size, at most half full
    std::size_t count_ = 0;
};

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
    if (owner_ && !name_.empty()) owner_->names_->Erase(this);
    name_ = name;
    if (owner_ && !name_.empty()) {
        if (!owner_->names_) owner_->names_ = std::make_unique<NameIndex>();
        owner_->names_->Add(this);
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
    if (!component->name_.empty()) names_->Erase(component);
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
