#include "toolkit/Reader.h"

#include "toolkit/ClassRegistry.h"
#include "toolkit/Component.h"
#include "toolkit/Names.h"
#include "toolkit/Resources.h"

#include <string_view>
#include <vector>

namespace {

class DefinitionReader {
public:
    DefinitionReader(TComponent& root, const std::string& source) : root_(root), source_(source) {}

    void Read(const def::ObjectNode& node) {
        if (!names::Equal(node.className, root_.ClassName()))
            Fail(node.name, "",
                 "the definition is of class " + node.className + ", not " +
                     std::string(root_.ClassName()));
        root_.SetLoading(true);
        try {
            if (!node.name.empty()) SetName(root_, UniqueRootName(node.name), node.name);
            ApplyProperties(root_, node);
            for (const def::ObjectNode& child : node.children)
                ReadChild(child, &root_);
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

private:
    [[noreturn]] void Fail(std::string_view component, std::string_view property,
                           const std::string& message) const {
        std::string where = source_ + ": " + std::string(component);
        if (!property.empty()) where += "." + std::string(property);
        throw EReadError(where + ": " + message);
    }

    const TClassInfo* ClassNamed(const def::ObjectNode& node) const {
        if (const TClassInfo* info = FindComponentClass(node.className)) return info;
        // A form's own field types are known without registration.
        return root_.ClassInfo().FindFieldClass(node.className);
    }

    void ReadChild(const def::ObjectNode& node, TComponent* enclosing) {
        TComponent* component = nullptr;
        if (node.flags & def::Inherited) {
            component = root_.FindComponent(node.name);
            if (!component) Fail(node.name, "", "no inherited component of that name");
        } else {
            const TClassInfo* info = ClassNamed(node);
            if (!info) Fail(node.name, "", "unknown class " + node.className);
            if (!info->create)
                Fail(node.name, "", "class " + node.className + " cannot be created");
            component = info->create(&root_);
            created_.push_back(component);
            component->SetLoading(true);
            SetName(*component, node.name, node.name);
        }
        // A control that cannot go where it is nested, or an inherited one named inside itself
        // (it would become its own parent), stops the reading.
        try {
            component->SetParentComponent(enclosing);
        } catch (const EComponentError& e) {
            Fail(node.name, "", e.what());
        }
        ApplyProperties(*component, node);
        for (const def::ObjectNode& child : node.children)
            ReadChild(child, component);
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

    void ApplyProperties(TComponent& component, const def::ObjectNode& node) {
        for (const def::Property& p : node.properties)
            Apply(component, node.name, p);
    }

    // Follows a dotted path through sub-objects ("Font.Height"), then sets the last property.
    void Apply(TComponent& component, const std::string& componentName, const def::Property& p) {
        TPersistent* target = &component;
        std::string_view path = p.name;
        for (std::size_t dot; (dot = path.find('.')) != std::string_view::npos;) {
            std::string_view head = path.substr(0, dot);
            const PropertyInfo* info = target->ClassInfo().FindProperty(head);
            if (!info || info->kind != PropertyInfo::Kind::Object)
                Fail(componentName, p.name,
                     "no object property " + std::string(head) + " in " +
                         std::string(target->ClassName()));
            target = info->object(*target);
            path.remove_prefix(dot + 1);
        }
        const PropertyInfo* info = target->ClassInfo().FindProperty(path);
        if (!info)
            Fail(componentName, p.name,
                 "no property " + std::string(path) + " in " + std::string(target->ClassName()));
        switch (info->kind) {
        case PropertyInfo::Kind::Value:
            try {
                info->set(*target, p.value);
            } catch (const Exception& e) {
                Fail(componentName, p.name, e.what());
            }
            break;
        case PropertyInfo::Kind::Event:
            BindEvent(*info->event(*target), componentName, p);
            break;
        case PropertyInfo::Kind::Object:
            Fail(componentName, p.name,
                 std::string(path) + " is an object; set its properties one by one");
        }
    }

    void BindEvent(TNotifyEvent& slot, const std::string& componentName, const def::Property& p) {
        if (p.value.kind == def::ValueKind::Nil) {
            slot = {};
            return;
        }
        if (p.value.kind != def::ValueKind::Ident)
            Fail(componentName, p.name,
                 "expected the name of a handler, found " + DescribeValue(p.value));
        const MethodInfo* method = root_.ClassInfo().FindMethod(p.value.text);
        if (!method)
            Fail(componentName, p.name,
                 "no handler \"" + p.value.text + "\" in " + std::string(root_.ClassName()));
        slot = TNotifyEvent(&root_, method->code);
    }

    TComponent& root_;
    const std::string& source_;
    std::vector<TComponent*> created_;
};

} // namespace

void ReadComponent(TComponent& root, const def::ObjectNode& definition, const std::string& source) {
    DefinitionReader(root, source).Read(definition);
}

void ReadComponentResource(TComponent& root) {
    std::string name = names::ToUpper(root.ClassName());
    std::optional<ResourceData> data = FindResourceData(name);
    if (!data) throw EResNotFound("resource " + name + " not found");
    def::ObjectNode definition;
    try {
        definition = def::ReadBinary(data->data(), data->size(), name);
    } catch (const def::FormatError& e) {
        throw EReadError(e.what());
    }
    ReadComponent(root, definition, name);
}
