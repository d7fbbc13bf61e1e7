#include "toolkit/Reader.h"

#include "format/Visitor.h"
#include "toolkit/ClassRegistry.h"
#include "toolkit/Component.h"
#include "toolkit/Names.h"
#include "toolkit/Resources.h"

#include <string_view>
#include <vector>

namespace {

// Builds components as the definition is told. The first component told is the root itself.
class DefinitionReader final : public def::Visitor {
public:
    DefinitionReader(TComponent& root, const std::string& source) : root_(root), source_(source) {}

    // `tell` tells the definition to this reader.
    template <class Tell> void Read(Tell&& tell) {
        root_.SetLoading(true);
        try {
            tell(*this);
        } catch (...) {
            // Nothing half-built stays behind: what was created goes again, newest first.
            for (auto it = created_.rbegin(); it != created_.rend(); ++it)
                delete *it;
            root_.SetLoading(false);
            throw;
        }
        root_.SetLoading(false);
        for (TComponent* c : created_)
            c->SetLoading(false);
        for (TComponent* c : created_)
            c->Loaded();
        root_.Loaded();
    }

    void BeginComponent(const def::ComponentHeader& node) override {
        TComponent* component = open_.empty() ? BeginRoot(node) : BeginChild(node);
        open_.push_back({component, node.name});
    }

    void Property(std::string_view name, const def::Value& value, std::size_t) override {
        Open& open = open_.back();
        Apply(*open.component, open.name, name, value, open.properties++);
    }

    void EndComponent() override { open_.pop_back(); }

private:
    // A component whose properties and children are being told, and its name for messages.
    struct Open {
        TComponent* component;
        std::string_view name;
        std::size_t properties = 0; // told so far
    };

    // The answer to the last lookup of a name, kept with the bytes it was asked for. Components
    // made alike (a grid of buttons) name the same classes and set the same properties in the
    // same order, so asking again costs a comparison of bytes rather than a lookup by name.
    // The names are views into the definition, which outlives the reading.
    template <class T> struct LastAnswer {
        const TClassInfo* scope = nullptr;
        std::string_view name;
        T* answer = nullptr;

        template <class Lookup>
        T* Get(const TClassInfo* in, std::string_view asked, Lookup lookup) {
            if (!answer || in != scope || asked != name) {
                scope = in;
                name = asked;
                answer = lookup();
            }
            return answer;
        }
    };

    [[noreturn]] void Fail(std::string_view component, std::string_view property,
                           const std::string& message) const {
        std::string where = source_ + ": " + std::string(component);
        if (!property.empty()) where += "." + std::string(property);
        throw EReadError(where + ": " + message);
    }

    const TClassInfo* ClassNamed(std::string_view className) {
        return lastClass_.Get(nullptr, className, [&] {
            const TClassInfo* info = FindComponentClass(className);
            // A form's own field types are known without registration.
            return info ? info : root_.ClassInfo().FindFieldClass(className);
        });
    }

    TComponent* BeginRoot(const def::ComponentHeader& node) {
        if (!names::Equal(node.className, root_.ClassName()))
            Fail(node.name, "",
                 "the definition is of class " + std::string(node.className) + ", not " +
                     std::string(root_.ClassName()));
        if (!node.name.empty()) SetName(root_, UniqueRootName(std::string(node.name)), node.name);
        return &root_;
    }

    TComponent* BeginChild(const def::ComponentHeader& node) {
        TComponent* component = nullptr;
        if (node.flags & def::Inherited) {
            component = root_.FindComponent(node.name);
            if (!component) Fail(node.name, "", "no inherited component of that name");
        } else {
            const TClassInfo* info = ClassNamed(node.className);
            if (!info) Fail(node.name, "", "unknown class " + std::string(node.className));
            if (!info->create)
                Fail(node.name, "", "class " + std::string(node.className) + " cannot be created");
            component = info->create(&root_);
            created_.push_back(component);
            component->SetLoading(true);
            SetName(*component, std::string(node.name), node.name);
        }
        // A control that cannot go where it is nested, or an inherited one named inside itself
        // (it would become its own parent), stops the reading.
        try {
            component->SetParentComponent(open_.back().component);
        } catch (const EComponentError& e) {
            Fail(node.name, "", e.what());
        }
        return component;
    }

    // A second form of one class gets "Form1_1": names are unique among the owner's components.
    std::string UniqueRootName(const std::string& name) const {
        TComponent* owner = root_.Owner();
        std::string unique = name;
        for (int n = 1;
             owner && owner->FindComponent(unique) && owner->FindComponent(unique) != &root_; ++n)
            unique = name + "_" + std::to_string(n);
        return unique;
    }

    void SetName(TComponent& component, const std::string& name, std::string_view shown) {
        if (&component != &root_) {
            if (const FieldInfo* field = root_.ClassInfo().FindField(name);
                field && !component.InheritsFrom(*field->type))
                Fail(shown, "",
                     "field " + std::string(field->name) + " of " + std::string(root_.ClassName()) +
                         " is a " + std::string(field->type->name) + ", not a " +
                         std::string(component.ClassName()));
        }
        try {
            component.SetName(name);
        } catch (const EComponentError& e) {
            Fail(shown, "", e.what());
        }
    }

    // Follows a dotted path through sub-objects ("Font.Height"), then sets the last property.
    // `ordinal` counts the component's properties told before this one.
    void Apply(TComponent& component, std::string_view componentName, std::string_view name,
               const def::Value& value, std::size_t ordinal) {
        TPersistent* target = &component;
        std::string_view path = name;
        for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos;) {
            std::string_view head = path.substr(0, dot);
            const PropertyInfo* info = target->ClassInfo().FindProperty(head);
            if (!info || info->kind != PropertyInfo::Kind::Object)
                Fail(componentName, name,
                     "no object property " + std::string(head) + " in " +
                         std::string(target->ClassName()));
            target = info->object(*target);
            path.remove_prefix(dot + 1);
        }
        if (lastProperties_.size() <= ordinal) lastProperties_.resize(ordinal + 1);
        const TClassInfo& cls = target->ClassInfo();
        const PropertyInfo* info =
            lastProperties_[ordinal].Get(&cls, path, [&] { return cls.FindProperty(path); });
        if (!info)
            Fail(componentName, name,
                 "no property " + std::string(path) + " in " + std::string(target->ClassName()));
        switch (info->kind) {
        case PropertyInfo::Kind::Value:
            try {
                info->set(*target, value);
            } catch (const Exception& e) {
                Fail(componentName, name, e.what());
            }
            break;
        case PropertyInfo::Kind::Event:
            BindEvent(*info->event(*target), componentName, name, value);
            break;
        case PropertyInfo::Kind::Object:
            Fail(componentName, name,
                 std::string(path) + " is an object; set its properties one by one");
        }
    }

    void BindEvent(TNotifyEvent& slot, std::string_view componentName, std::string_view name,
                   const def::Value& value) {
        if (value.kind == def::ValueKind::Nil) {
            slot = {};
            return;
        }
        if (value.kind != def::ValueKind::Ident)
            Fail(componentName, name,
                 "expected the name of a handler, found " + DescribeValue(value));
        const MethodInfo* method = root_.ClassInfo().FindMethod(value.text);
        if (!method)
            Fail(componentName, name,
                 "no handler \"" + value.text + "\" in " + std::string(root_.ClassName()));
        slot = TNotifyEvent(&root_, method->code);
    }

    TComponent& root_;
    const std::string& source_;
    std::vector<TComponent*> created_;
    std::vector<Open> open_;
    LastAnswer<const TClassInfo> lastClass_;
    std::vector<LastAnswer<const PropertyInfo>> lastProperties_; // by ordinal
};

} // namespace

void ReadComponent(TComponent& root, const def::ObjectNode& definition, const std::string& source) {
    DefinitionReader(root, source).Read([&](def::Visitor& v) { def::Visit(definition, v); });
}

void ReadComponent(TComponent& root, std::span<const std::uint8_t> definition,
                   const std::string& source) {
    // The format is checked whole before anything is made.
    try {
        def::CheckBinary(definition.data(), definition.size(), source);
    } catch (const def::FormatError& e) {
        throw EReadError(e.what());
    }
    DefinitionReader(root, source).Read([&](def::Visitor& v) {
        def::VisitBinary(definition.data(), definition.size(), source, v);
    });
}

void ReadComponentResource(TComponent& root) {
    std::string name = names::ToUpper(root.ClassName());
    std::optional<ResourceData> data = FindResourceData(name);
    if (!data) throw EResNotFound("resource " + name + " not found");
    ReadComponent(root, *data, name);
}
