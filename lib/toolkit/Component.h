// TComponent: a named object with an owner. An owner frees what it owns, newest first; a component
// freed earlier leaves its owner's list and clears the owner's field that referred to it.
#pragma once

#include "toolkit/Object.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TComponent : public TPersistent {
    PUBLISHED_CLASS()

public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    const std::vector<TComponent*>& Components() const { return components_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }

    const std::string& Name() const { return name_; }
    // Empty, or an identifier unique (case-insensitively) among the owner's components.
    void SetName(const std::string& name);

    TComponent* FindComponent(std::string_view name) const;
    // Frees every owned component, newest first; while it runs, they are no longer found by
    // name. Subclasses call it from their own destructor when what they own must go while they
    // are still whole (controls and their parents).
    void DestroyComponents();

    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    // True while a window definition is being read into this component.
    bool Loading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }
    // Called once a definition has been read; components finish their set-up here.
    virtual void Loaded() {}
    // Puts the component inside `parent`, as a definition nests it: the reader's one call into
    // the layer above it. Components without a place on screen ignore it; a control throws
    // EComponentError when `parent` cannot hold it.
    virtual void SetParentComponent(TComponent* /*parent*/) {}

private:
    class NameIndex;
    void Insert(TComponent* component);
    void Remove(TComponent* component);
    void SetReference(bool enable);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    std::unique_ptr<NameIndex> names_; // the named components, made with the first name
    std::string name_;
    int tag_ = 0;
    bool loading_ = false;
};
