/*
 * Keeps a list of [label, stored value] entries and moves between the index held in a document
 * value and the stored value found in JSON. fromJson looks a stored value up to get its index,
 * toJson goes back through indexOf, and the combo box shows labels and sets indices. The lookups
 * do not check the shape of the entries, so a list must have passed validEntries before a field is
 * constructed from it.
 */
#include "studio/schema/DocumentableFormatEnum.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/UI/Widgets.h"
#include "studio/schema/DocumentableKey.h"
#include "studio/schema/DocumentableValue.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <limits>

namespace Tulm::Studio::IntegrationUI {

DocumentableFormatEnum::DocumentableFormatEnum(const DocumentableKey& key, const nlohmann::ordered_json& list)
    : DocumentableFormatBase(key), entries(std::make_unique<nlohmann::json>(nlohmann::json::array())) {
    // Converted to plain json, the type of the document source, so that fromJson can compare the
    // two directly.
    for (const auto& entry : list) {
        entries->push_back(nlohmann::json(entry));
    }
    // The option gives the position of an entry, counted from 0, and not its stored value.
    auto option = key.options.find("default");
    if (option != key.options.end()) {
        const std::string& text = option->second;
        char* end = nullptr;
        // strtol sets errno on overflow but never clears it, so an older error would otherwise be
        // taken for this one.
        errno = 0;
        const long index = std::strtol(text.c_str(), &end, 10);
        // An empty text needs its own test, because strtol returns 0 for it with the end pointer
        // on the terminator. "2x" fails on the leftover character and "-1" on the sign. A refused
        // option leaves the default at entry 0.
        if (text.empty() || *end != '\0' || errno != 0 || index < 0 || size_t(index) >= entries->size()) {
            Logger::warn("DocumentableFormatEnum::DocumentableFormatEnum() -> default names no entry of {} : {}",
                         name, text);
        } else {
            defaultIndex = int32_t(index);
        }
    }
}

// The entries sit in a unique_ptr, so they are copied in depth and a clone shares nothing with its
// source.
DocumentableFormatEnum::DocumentableFormatEnum(const DocumentableFormatEnum& other)
    : DocumentableFormatBase(other), entries(std::make_unique<nlohmann::json>(*other.entries)),
      defaultIndex(other.defaultIndex) {}

// Defined here because the header knows the JSON type by forward declaration alone, and unique_ptr
// needs the complete type to delete it.
DocumentableFormatEnum::~DocumentableFormatEnum() = default;

bool DocumentableFormatEnum::validEntries(const nlohmann::ordered_json& list) {
    // An empty list is refused because index 0 is the fallback and must name an entry.
    if (!list.is_array() || list.empty()) {
        return false;
    }
    for (const auto& entry : list) {
        if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string()) {
            return false;
        }
    }
    return true;
}

size_t DocumentableFormatEnum::entryCount() const {
    return entries->size();
}

// The result is a valid position as long as the list is not empty, so both toJson overloads index
// with it unchecked.
int32_t DocumentableFormatEnum::indexOf(const DocumentableValue* value) const {
    if (value && value->is<int>()) {
        const int index = *value->get<int>();
        if (index >= 0 && size_t(index) < entries->size()) {
            return index;
        }
    }
    return defaultIndex;
}

bool DocumentableFormatEnum::fromJson(DocumentableValue* value, const nlohmann::json* source) const {
    if (!source) {
        value->set<int>(defaultIndex);
        return true;
    }
    // The search runs to the end, so when two entries store the same value the later one is
    // chosen.
    for (size_t i = 0; i < entries->size(); ++i) {
        if ((*entries)[i][1] == *source) {
            value->set<int>(int(i));
        }
    }
    return true;
}

bool DocumentableFormatEnum::toJson(nlohmann::json& target, const DocumentableValue* value) const {
    // Writes the stored value, not the index or label: with [["Low", 1], ["High", 4]] and index 1,
    // the result is 4.
    target = (*entries)[size_t(indexOf(value))][1];
    return true;
}

bool DocumentableFormatEnum::toJson(nlohmann::ordered_json& target, const DocumentableValue* value) const {
    target = nlohmann::ordered_json((*entries)[size_t(indexOf(value))][1]);
    return true;
}

bool DocumentableFormatEnum::renderEditable(DocumentableValue* value) const {
    if (!value || (!value->empty() && !value->is<int>())) {
        return false;
    }
    // A value no entry matched is still zeroed storage, read as the first entry.
    const int current = *value->get<int>();
    const bool named = current >= 0 && size_t(current) < entries->size();
    const std::string& preview = (*entries)[named ? size_t(current) : 0][0].get_ref<const std::string&>();
    bool changed = false;
    if (Widgets::BeginCombo(label.c_str(), preview.c_str(), 0)) {
        for (size_t i = 0; i < entries->size(); ++i) {
            // Ids come from the position, so two entries with the same label stay separate items.
            ImGui::PushID(int(i));
            const std::string& text = (*entries)[i][0].get_ref<const std::string&>();
            // Clicking the entry that is already chosen is reported as a change too.
            if (ImGui::Selectable(text.c_str(), int(i) == current, 0, ImVec2(0, 0))) {
                value->set<int>(int(i));
                changed = true;
            }
            ImGui::PopID();
        }
        Widgets::EndCombo();
    }
    return changed;
}

} // namespace Tulm::Studio::IntegrationUI
