/*
 * Groups child fields and passes reading, writing and drawing on to them. A document value for an
 * object is a list with one value per child, matched by position and not by name, so the order of
 * the children must stay as the constructor left it. Names matter just at the JSON side, where
 * fromJson finds members and write places them. Writing and drawing check that the list has as
 * many values as there are children before they pair them.
 */
#include "studio/schema/DocumentableFormatObject.h"

#include "Tulm/Core/Logger.h"
#include "studio/schema/DocumentableKey.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/FormText.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

DocumentableFormatObject::DocumentableFormatObject(const DocumentableKey& key, const nlohmann::ordered_json& members,
                                                   int depth)
    : DocumentableFormatBase(key) {
    // The base has already copied the key, which the first buildChild call overwrites. Members
    // that build no field take no position, so the positions count the built fields in schema
    // order.
    for (const auto& [memberKey, memberValue] : members.items()) {
        if (DocumentableFormatBase* child = buildChild(memberKey, memberValue, depth + 1)) {
            children.push_back(child);
        }
    }
}

DocumentableFormatObject::DocumentableFormatObject(const DocumentableFormatObject& other)
    : DocumentableFormatBase(other) {
    children.reserve(other.children.size());
    for (const DocumentableFormatBase* child : other.children) {
        // A kind of field needs its own clone(): the base version returns null, and the children
        // are used without a null check.
        children.push_back(child->clone());
    }
}

DocumentableFormatObject::~DocumentableFormatObject() {
    for (DocumentableFormatBase* child : children) {
        delete child;
    }
}

bool DocumentableFormatObject::fromJson(DocumentableValue* value, const nlohmann::json* source) const {
    DocumentableValue::List& list = *value->makeList()->list();
    list.clear();
    list.reserve(children.size());
    for (const DocumentableFormatBase* child : children) {
        // Stays null for a missing member or a source that is no object, which makes the child
        // take its default. Members the schema does not name are ignored.
        const nlohmann::json* member = nullptr;
        if (source && source->is_object()) {
            auto it = source->find(child->name);
            if (it != source->end()) {
                member = &*it;
            }
        }
        // Added even for a missing member, since a gap would shift the later values to the wrong
        // children.
        list.push_back(std::make_unique<DocumentableValue>());
        child->fromJson(list.back().get(), member);
    }
    return true;
}

template <typename Json> bool DocumentableFormatObject::write(Json& target, const DocumentableValue* value) const {
    // A null target turns into an object at the first member access. An existing object keeps the
    // members that no child names.
    if (!target.is_null() && !target.is_object()) {
        Logger::warn("DocumentableFormatObject::toJson() -> the target of {} is not an object : {}", name,
                     target.type_name());
        return false;
    }
    const DocumentableValue::List* list = value ? value->list() : nullptr;
    // With a list of another size the positions mean nothing, so the defaults are written for the
    // whole object.
    const bool matches = list && list->size() == children.size();
    for (size_t i = 0; i < children.size(); ++i) {
        // Looked up anew for each child, because adding a member to an ordered_json can move the
        // earlier ones.
        Json& member = target[children[i]->name];
        // Clears the old content first, as a nested object refuses a target of another kind and
        // would otherwise merge into the old one. A child that writes nothing leaves null.
        member = nullptr;
        children[i]->toJson(member, matches ? (*list)[i].get() : nullptr);
    }
    return true;
}

bool DocumentableFormatObject::toJson(nlohmann::json& target, const DocumentableValue* value) const {
    return write(target, value);
}

bool DocumentableFormatObject::toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const {
    return write(target, value);
}

bool DocumentableFormatObject::renderEditable(DocumentableValue* value) const {
    DocumentableValue::List* list = value ? value->list() : nullptr;
    if (!list || list->size() != children.size()) {
        return false;
    }
    // An object without a label is drawn inline, with neither header nor indent.
    const bool section = !label.empty();
    const float indent = ImGui::GetStyle().IndentSpacing;
    if (section) {
        // The flag sets the first state alone; after that ImGui remembers whether the user opened
        // the header.
        const ImGuiTreeNodeFlags flags = (attributes & DOCUMENTABLE_CLOSED) ? 0 : ImGuiTreeNodeFlags_DefaultOpen;
        if (!ImGui::CollapsingHeader(detail::formText(label), flags)) {
            return true;
        }
        ImGui::Indent(indent);
    }
    // Keeps the position ids below apart from those of other object fields in the same window.
    ImGui::PushID(this);
    for (size_t i = 0; i < children.size(); ++i) {
        const DocumentableFormatBase* child = children[i];
        // Hidden children are skipped just for drawing; they keep their position and are still
        // read and written.
        if (child->attributes & DOCUMENTABLE_HIDDEN) {
            continue;
        }
        // Siblings may share a label: the position keeps their ids apart.
        ImGui::PushID(int(i));
        const bool disabled = (child->attributes & DOCUMENTABLE_DISABLED) != 0;
        if (disabled) {
            ImGui::BeginDisabled(true);
        }
        child->renderEditable((*list)[i].get());
        if (disabled) {
            ImGui::EndDisabled();
        }
        ImGui::PopID();
    }
    ImGui::PopID();
    if (section) {
        ImGui::Unindent(indent);
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
