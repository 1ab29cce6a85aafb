/*
 * Handles a schema array: one element format, built from the first schema item, serves all
 * elements, and the schema's items also supply the default list. `fromJson` and `toJson` run each
 * element through that format. `renderEditable` draws the elements in order and only notes a
 * removal or a drag in an `ArrayEditState`; `apply` changes the list once the loop is over, so
 * indices and pointers hold while drawing. Without an element format, lists are left empty and
 * nothing is drawn or written.
 */
#include "studio/schema/DocumentableFormatArray.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "studio/document/ScratchText.h"
#include "studio/schema/CursorStack.h"
#include "studio/schema/DocumentableKey.h"
#include "studio/schema/DocumentableValue.h"
#include "studio/schema/detail/FormText.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <cfloat>
#include <cstdio>
#include <string>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kHandleIcon = Icons::DragHandle;
constexpr const char* kAppendIcon = Icons::Add;
constexpr ImGuiDragDropFlags kAcceptFlags = 7169;      // before delivery, no highlight, no tooltip

// What a dragged element carries: its index, then the list it belongs to, so that a drop on another array's
// element (the same payload type) moves nothing.
struct MovePayload {
    int32_t index;
    // Only compared, never read through.
    const void* list;
};

// The pending edits of one array editor call, applied after every element has been drawn.
struct ArrayEditState {
    DocumentableValue::List* list = nullptr;
    int32_t removeIndex = -1;
    // Set while a drag hovers over an element; nothing moves until a delivery sets `moveTarget` as
    // well.
    int32_t moveSource = -1;
    int32_t moveTarget = -1;
    bool insertAfter = false;
    // Screen height of the insertion line, at the top or bottom edge of the hovered element.
    float lineY = 0.0f;
};

// Makes the last drawn item a drag source and a drop target for element `index`.
void dragAndDrop(ArrayEditState& state, int32_t index) {
    // A section header is a group, which has an id only while the header inside it is held; the library refuses
    // to drag an item without one.
    const bool sourceable = GImGui->LastItemData.ID != 0;
    if (sourceable && ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip)) {
        const MovePayload payload{index, state.list};
        // ImGui copies the payload, so a local is enough.
        ImGui::SetDragDropPayload(DocumentableFormatArray::kPayload, &payload, sizeof(payload));
        ImGui::EndDragDropSource();
    }
    if (ImGui::BeginDragDropTarget()) {
        const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(DocumentableFormatArray::kPayload, kAcceptFlags);
        if (payload && payload->DataSize == int(sizeof(MovePayload))) {
            const auto* move = static_cast<const MovePayload*>(payload->Data);
            if (move->list == state.list) {
                const ImVec2 min = ImGui::GetItemRectMin();
                const ImVec2 max = ImGui::GetItemRectMax();
                // The half under the mouse decides the side: for an item from y = 100 to 140, a
                // mouse at 125 is past the middle at 120, so the drop goes after it and the line
                // is drawn at 140.
                state.insertAfter = ImGui::GetIO().MousePos.y >= (min.y + max.y) * 0.5f;
                state.lineY = state.insertAfter ? max.y : min.y;
                state.moveSource = move->index;
                if (payload->IsDelivery()) {
                    state.moveTarget = index;
                } else {
                    // Still hovering: the line is drawn, but no move is requested.
                    state.moveTarget = -1;
                    const ImVec2 cursor = ImGui::GetCursorScreenPos();
                    const float width = ImGui::GetContentRegionAvail().x;
                    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(cursor.x, state.lineY),
                                                              ImVec2(cursor.x + width, state.lineY + 1.0f),
                                                              ImGui::GetColorU32(ImGuiCol_ButtonActive));
                }
            }
        }
        ImGui::EndDragDropTarget();
    }
}

void apply(const ArrayEditState& state) {
    DocumentableValue::List& list = *state.list;
    // Both edits use indices from the drawing loop, so each is checked against the list as it is
    // now.
    if (state.removeIndex >= 0 && size_t(state.removeIndex) < list.size()) {
        list.erase(list.begin() + state.removeIndex);
    }
    const int32_t source = state.moveSource;
    // Covers the usual frame with no drop, and an element dropped on itself.
    if (state.moveTarget < 0 || state.moveTarget == source || source < 0 || size_t(source) >= list.size()) {
        return;
    }
    // Taking the source out shifts later elements down by one. In A B C D, dropping A (0) after C
    // (2) gives 2 - 1 + 1 = 2, hence B C A D; dropping D (3) before B (1) gives 1, hence A D B C.
    int32_t target = state.moveTarget - (source < state.moveTarget ? 1 : 0) + (state.insertAfter ? 1 : 0);
    std::unique_ptr<DocumentableValue> moved = std::move(list[size_t(source)]);
    list.erase(list.begin() + source);
    // A target equal to the shortened list's size is valid and appends.
    target = std::clamp<int32_t>(target, 0, int32_t(list.size()));
    list.insert(list.begin() + target, std::move(moved));
}

// "front (#0)" when the element's first field holds a text, else "#0".
const char* headerText(const DocumentableValue* element, int32_t index) {
    char* text = ScratchText::next();
    const DocumentableValue::List* fields = element->list();
    if (fields && !fields->empty() && fields->front()->is<std::string>()) {
        // ImGui takes the id from "###header" alone, so editing the first field or moving the
        // element does not change the header's id.
        std::snprintf(text, ScratchText::Capacity, "%s (#%d)###header", fields->front()->get<std::string>()->c_str(),
                      index);
    } else {
        std::snprintf(text, ScratchText::Capacity, "#%d###header", index);
    }
    return text;
}

} // namespace

DocumentableFormatArray::DocumentableFormatArray(const DocumentableKey& key, const nlohmann::ordered_json& elements,
                                                 int depth)
    : DocumentableFormatBase(key) {
    // `elements` must hold at least one item, as `front` on an empty array is undefined.
    element = buildChild("", elements.front(), depth + 1);
    if (!element) {
        return;
    }
    defaults = new DocumentableValue();
    DocumentableValue::List& list = *defaults->makeList()->list();
    list.reserve(elements.size());
    for (const auto& item : elements) {
        // An item with this key can shape the elements without becoming a default: with the key in
        // the first of three items, the list starts with two.
        if (item.is_object() && item.contains("//template")) {
            continue;
        }
        // `makeValue` reads plain `json`, so the ordered item is converted first.
        const nlohmann::json converted(item);
        list.push_back(element->makeValue(&converted));
    }
}

DocumentableFormatArray::DocumentableFormatArray(const DocumentableFormatArray& other)
    : DocumentableFormatBase(other), element(other.element ? other.element->clone() : nullptr),
      defaults(other.defaults ? other.defaults->clone().release() : nullptr) {}

DocumentableFormatArray::~DocumentableFormatArray() {
    delete element;
    delete defaults;
}

bool DocumentableFormatArray::fromJson(DocumentableValue* value, const nlohmann::json* source) const {
    DocumentableValue::List& list = *value->makeList()->list();
    list.clear();
    if (!element) {
        return true;
    }
    // A null pointer means no source and gives the defaults, while a JSON null falls through to
    // the end and leaves the list empty.
    if (!source) {
        if (const DocumentableValue::List* items = defaults ? defaults->list() : nullptr) {
            list.reserve(items->size());
            for (const auto& item : *items) {
                // Cloned, so editing the value leaves the defaults as they are.
                list.push_back(item->clone());
            }
        }
        return true;
    }
    if (source->is_array() || source->is_object()) {
        list.reserve(source->size());
        for (const nlohmann::json& item : *source) {
            list.push_back(element->makeValue(&item));
        }
    } else if (!source->is_null()) {
        // A lone value becomes a list of one: 5 is read like [5].
        list.push_back(element->makeValue(source));
    }
    return true;
}

template <typename Json> bool DocumentableFormatArray::write(Json& target, const DocumentableValue* value) const {
    // An array already in the target is added to, not replaced. A null target turns into an array
    // at the first `push_back`, so with an empty list it stays null.
    if (!target.is_null() && !target.is_array()) {
        Logger::warn("DocumentableFormatArray::toJson() -> the target of {} is not an array : {}", name,
                     target.type_name());
        return false;
    }
    const DocumentableValue::List* list = value ? value->list() : nullptr;
    if (!list || !element) {
        return true;
    }
    for (const auto& item : *list) {
        // Each element writes into a fresh null slot, which lets a nested array format accept it
        // as its target.
        target.push_back(nullptr);
        element->toJson(target.back(), item.get());
    }
    return true;
}

bool DocumentableFormatArray::toJson(nlohmann::json& target, const DocumentableValue* value) const {
    return write(target, value);
}

bool DocumentableFormatArray::toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const {
    return write(target, value);
}

bool DocumentableFormatArray::renderEditable(DocumentableValue* value) const {
    DocumentableValue::List* list = value ? value->list() : nullptr;
    if (!list || !element) {
        return false;
    }
    const ImGuiTreeNodeFlags flags = (attributes & DOCUMENTABLE_CLOSED) ? 0 : ImGuiTreeNodeFlags_DefaultOpen;
    if (!ImGui::CollapsingHeader(detail::formText(label), flags)) {
        // Nothing has been pushed or indented yet, so the early returns need no clean-up.
        return false;
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float indent = style.IndentSpacing;
    const bool fixed = (attributes & DOCUMENTABLE_FIXED) != 0;
    const bool sections = (attributes & (DOCUMENTABLE_SECTION | DOCUMENTABLE_SECTION_CLOSED)) != 0;
    ImGui::PushID(this);
    ImGui::Indent(indent);
    ImVec4 background = style.Colors[ImGuiCol_WindowBg];
    background.w = 0.25f;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, background);

    ArrayEditState state;
    state.list = list;
    for (int32_t i = 0; size_t(i) < list->size(); ++i) {
        DocumentableValue* item = (*list)[size_t(i)].get();
        // The id comes from the element's address rather than its index, so widget state follows
        // an element when it is moved.
        ImGui::PushID(item);
        if (sections) {
            const bool open = Widgets::SectionHeader(headerText(item, i),
                                                     (attributes & DOCUMENTABLE_SECTION_CLOSED) == 0, 0.0f);
            if (!fixed) {
                // Must directly follow the header, since `dragAndDrop` works on the last drawn
                // item.
                dragAndDrop(state, i);
            }
            if (!open) {
                // A folded section ends here, without its fields or a remove button, and has to
                // pop its own id.
                ImGui::PopID();
                continue;
            }
        }
        // Records the element's top left corner before the panel is drawn; the handle and the
        // remove button are placed from it.
        CursorStack cursor;
        const float frameHeight = ImGui::GetFrameHeight();
        Widgets::GroupPanel::begin(ImVec2(indent, indent));
        if (fixed || sections) {
            element->renderEditable(item);
        } else {
            // Leaves a column one frame wide on the left for the drag handle.
            ImGui::Indent(frameHeight);
            element->renderEditable(item);
            ImGui::Unindent(frameHeight);
        }
        Widgets::GroupPanelEnd();
        if (!fixed && !sections) {
            // The handle spans the panel, whose height is known only after drawing, so the cursor
            // goes back up for it and then returns below the panel.
            const float panelHeight = Widgets::GroupPanelRectMax().y - Widgets::GroupPanelRectMin().y;
            cursor.push();
            ImGui::SetCursorPos(cursor.origin);
            const ImVec4 clear(0.0f, 0.0f, 0.0f, 0.0f);
            ImGui::PushStyleColor(ImGuiCol_Button, clear);
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, clear);
            ImGui::PushStyleColor(ImGuiCol_ButtonActive, clear);
            ImGui::Button(kHandleIcon, ImVec2(frameHeight, panelHeight));
            ImGui::PopStyleColor(3);
            dragAndDrop(state, i);
            cursor.unwind();
        }
        if (!fixed) {
            cursor.push();
            ImGui::SetCursorPos(ImVec2(ImGui::GetContentRegionMax().x - frameHeight, cursor.origin.y));
            if (Widgets::CrossButton("###button.remove")) {
                // Only noted: erasing here would free an element still in use and shift those not
                // yet drawn.
                state.removeIndex = i;
            }
            cursor.unwind();
        }
        ImGui::PopID();
    }
    if (!fixed) {
        const std::string text = std::string(kAppendIcon) + " " + detail::formText("Append") + "###button.append";
        // A width of -FLT_MIN stretches the button to the right edge.
        if (ImGui::Button(text.c_str(), ImVec2(-FLT_MIN, 0.0f))) {
            // Done before `apply`, which is fine because adding at the end leaves the noted
            // indices unchanged.
            list->push_back(element->makeValue(nullptr));
        }
    }
    ImGui::Unindent(indent);
    ImGui::PopID();
    apply(state);
    ImGui::PopStyleColor();
    // True whenever the header is open, whether or not anything was edited.
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
