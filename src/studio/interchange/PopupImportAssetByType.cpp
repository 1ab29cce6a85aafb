/*
 * Draws a grid of check boxes bound straight to a map of ticks, and turns that map into a set of
 * extensions when the box closes. The constructor fills the map from the asset table and rendering
 * edits its values in place. Closing rebuilds the set before it calls the callback, which receives
 * the box and can read the set from it.
 */
#include "studio/interchange/PopupImportAssetByType.h"

#include "studio/widgets/TranslatedLabel.h"
#include "studio/document/Asset.h"
#include "studio/document/ScratchText.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

PopupImportAssetByType::PopupImportAssetByType(int32_t id, uint32_t flags, Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), callback(std::move(callback)), chosen(16) {
    extensions.max_load_factor(0.75f);
    chosen.max_load_factor(0.5f);
    for (const auto& [extension, type] : Asset::extensionTable()) {
        // An extension already in the map is not added again, so it keeps one check box at its
        // first place.
        extensions.emplace(extension, true);
    }
}

const char* PopupImportAssetByType::title() {
    return TranslatedText("Import Asset(s)");
}

void PopupImportAssetByType::onRender() {
    if (!ImGui::BeginTable("##extensions", 2, ImGuiTableFlags_NoSavedSettings, ImVec2(0, 0), 0.0f)) {
        return;
    }
    for (auto it = extensions.begin(); it != extensions.end(); ++it) {
        ImGui::TableNextColumn();
        char* label = ScratchText::next();
        std::snprintf(label, ScratchText::Capacity, "*.%s", it->first.c_str());
        // The map's iterator gives only const access through `it->second`; `value()` is what lets
        // the check box write the tick.
        ImGui::Checkbox(label, &it.value());
    }
    ImGui::EndTable();
}

void PopupImportAssetByType::onClose(int result) {
    chosen.clear();
    for (const auto& [extension, ticked] : extensions) {
        if (ticked) {
            chosen.insert(extension);
        }
    }
    // Runs for every result, so the callback itself has to tell a confirmed box from a cancelled
    // one.
    if (callback) {
        callback(this, result);
    }
}

void PopupImportAssetByType::keepStateOf(ConfirmBoxDelegatorBase& earlier) {
    if (auto* box = dynamic_cast<PopupImportAssetByType*>(&earlier)) {
        extensions = box->extensions;
    }
}

} // namespace Tulm::Studio::IntegrationUI
