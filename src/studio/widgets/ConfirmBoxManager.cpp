/*
 * Shows the registered confirm boxes as centred ImGui modals and delivers each result to the box's
 * `onClose`. `install` registers a box, `renderAll` turns its open request into an ImGui popup,
 * and `render` draws body and buttons, asks the box for a result and closes it. Callbacks may
 * change the registry in the middle of this, so a box taken out during a pass moves to `replaced`
 * and is destroyed once `passDepth` is back at 0: one of its methods may still be running.
 */
#include "studio/widgets/ConfirmBoxManager.h"

#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio {

namespace {

constexpr const char* kCancelGlyph = Icons::Cancel;
constexpr const char* kConfirmGlyph = Icons::Confirm;
constexpr ImGuiWindowFlags kBoxWindowFlags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                             ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoSavedSettings;

// The ids are the keys', so they stay the same in every language.
bool cancelButton(float width) {
    return ImGui::Button(IntegrationUI::TranslatedLabel(kCancelGlyph, "Cancel", "button.cancel"), ImVec2(width, 0));
}

// The live Confirm button, or its disabled look (never clicked).
bool confirmButton(ConfirmBoxDelegatorBase* delegator, float width) {
    if (delegator->isConfirmable()) {
        return ImGui::Button(IntegrationUI::TranslatedLabel(kConfirmGlyph, "Confirm", "button.confirm"),
                             ImVec2(width, 0));
    }
    char text[160];
    std::snprintf(text, sizeof(text), "%s  %s", kConfirmGlyph, IntegrationUI::TranslatedText("Confirm"));
    const ImVec2 textSize = ImGui::CalcTextSize(text);
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetFrameHeight();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(cursor, ImVec2(cursor.x + width, cursor.y + height), ImGui::GetColorU32(ImGuiCol_FrameBg),
                        style.FrameRounding);
    // Centres the text: 80 wide in a width of 240, it starts (240 - 80) / 2 = 80 from the left
    // edge.
    draw->AddText(ImVec2(cursor.x + (width - textSize.x) * 0.5f, cursor.y + style.FramePadding.y),
                  ImGui::GetColorU32(ImVec4(1, 1, 1, 0.5f)), text);
    // Drawing through the draw list does not advance the layout, so this reserves the space a live
    // button would take.
    ImGui::Dummy(ImVec2(width, height));
    return false;
}

} // namespace

float ConfirmBoxWidth(uint32_t flags) {
    if (flags & Narrow) {
        return 240.0f;
    }
    return (flags & Wide) ? 480.0f : 320.0f;
}

ConfirmBoxManager& ConfirmBoxManager::instance() {
    static ConfirmBoxManager manager;
    return manager;
}

ConfirmBoxManager::ConfirmBoxManager() : registry(16) {
    registry.max_load_factor(0.5f);
}

ConfirmBoxManager::~ConfirmBoxManager() = default;

// Takes ownership of `made`. A box already under the id hands over its state first, while both
// still exist, and is then swapped out in place.
void ConfirmBoxManager::install(int32_t id, std::unique_ptr<ConfirmBoxDelegatorBase> made) {
    auto it = registry.find(id);
    if (it == registry.end()) {
        registry.emplace(id, std::move(made));
        return;
    }
    ConfirmBoxDelegatorBase* earlier = it->second.get();
    made->keepStateOf(*earlier);
    // Iterators of this map give const access through `->`, so moving the pointer out needs
    // `value()`.
    std::unique_ptr<ConfirmBoxDelegatorBase> old = std::move(it.value());
    it.value() = std::move(made);
    if (passDepth > 0) {
        replaced.push_back(std::move(old));
    }
}

ConfirmBoxDelegatorBase* ConfirmBoxManager::find(int32_t id) const {
    auto it = registry.find(id);
    return it == registry.end() ? nullptr : it->second.get();
}

bool ConfirmBoxManager::dismiss(int32_t id) {
    auto it = registry.find(id);
    if (it == registry.end()) {
        return false;
    }
    std::unique_ptr<ConfirmBoxDelegatorBase> box = std::move(it.value());
    registry.erase(it);
    if (passDepth > 0) {
        // Its own callback may be the caller.
        replaced.push_back(std::move(box));
    }
    return true;
}

void ConfirmBoxManager::clear() {
    if (passDepth > 0) {
        // A box's callback may be the caller: keep the boxes alive until the pass ends.
        for (auto it = registry.begin(); it != registry.end(); ++it) {
            replaced.push_back(std::move(it.value()));
        }
    } else {
        replaced.clear();
    }
    // During a pass the entries hold moved-from, null pointers by now. Erasing them makes `find`
    // answer null, and `renderAll` skips those ids.
    registry.clear();
}

// A box opened under a new id during the pass is not in the copied ids. It keeps its OpenRequest
// bit and appears with the next pass.
void ConfirmBoxManager::renderAll() {
    // A copy of the ids: callbacks may open, replace or remove boxes while the pass runs.
    std::vector<int32_t> ids;
    ids.reserve(registry.size());
    for (const auto& entry : registry) {
        ids.push_back(entry.first);
    }
    ++passDepth;
    for (int32_t id : ids) {
        // Looked up again for each id, because the callback of an earlier box may have removed
        // this one or put another in its place.
        ConfirmBoxDelegatorBase* delegator = find(id);
        if (!delegator) {
            continue;
        }
        if (delegator->flags & OpenRequest) {
            // Cleared so that the popup is requested once per opening; a box kept after closing
            // would otherwise come back in the next pass.
            delegator->flags &= ~static_cast<uint32_t>(OpenRequest);
            char name[48];
            // ImGui hashes a name from `###` on, so for id 7 this and the titled name in `render`
            // both mean `###confirm.box.7`. Title and icon can change while the popup stays the
            // same.
            std::snprintf(name, sizeof(name), "###confirm.box.%d", id);
            ImGui::OpenPopup(name);
        }
        render(delegator);
    }
    if (--passDepth == 0) {
        replaced.clear();
    }
}

void ConfirmBoxManager::render(ConfirmBoxDelegatorBase* delegator) {
    // Counts as a pass of its own, so boxes removed during a direct call also live until it ends.
    ++passDepth;
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = ConfirmBoxWidth(delegator->flags);
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x * 2, style.ItemSpacing.y * 2));
    ImGui::SetNextWindowSize(ImVec2(width + style.WindowPadding.x * 2, 0), ImGuiCond_Always);
    int result = 0;
    const int32_t id = delegator->id;
    char name[320];
    std::snprintf(name, sizeof(name), "%s  %s###confirm.box.%d", delegator->icon(), delegator->title(), id);
    // While the popup is not showing, `result` stays 0: no callback runs and the box stays
    // registered.
    if (ImGui::BeginPopupModal(name, nullptr, kBoxWindowFlags)) {
        ImGui::PushID(id);
        delegator->onRender();
        // Read again because `onRender` may change the flags. The buttons follow in this frame,
        // the window width in the next.
        const uint32_t flags = delegator->flags;
        width = ConfirmBoxWidth(flags);
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        bool confirmClicked = false;
        bool cancelClicked = false;
        if (!(flags & NoButtons)) {
            const bool noConfirm = flags & NoConfirm;
            const bool noCancel = flags & NoCancel;
            if (!noConfirm && !noCancel) {
                // The spacing was doubled by the style push above: with 8 in the style and a width
                // of 320, each button gets (320 - 16) / 2 = 152.
                const float half = (width - spacing) / 2;
                cancelClicked = cancelButton(half);
                ImGui::SameLine();
                confirmClicked = confirmButton(delegator, half);
            } else if (!noConfirm) {
                confirmClicked = confirmButton(delegator, width);
            } else if (!noCancel) {
                cancelClicked = cancelButton(width);
                // With no Confirm button to click, a confirmable box counts as confirmed in every
                // frame it is drawn. `resolveResult` decides what comes of that.
                confirmClicked = delegator->isConfirmable();
            } else {
                ImGui::Dummy(ImVec2(width, ImGui::GetFrameHeight()));
                confirmClicked = delegator->isConfirmable();
            }
        }
        delegator->resolveResult(&result, confirmClicked, cancelClicked);
        // Results outside 1 to 3 leave the box open. The popup has to be closed here, before
        // EndPopup, while `onClose` waits until the window and the pushed style are undone.
        if (result >= 1 && result <= 3) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar();
    if (result >= 1 && result <= 3) {
        delegator->onClose(result);
        // The callback may have replaced this box with a new one of its class: that one stays.
        auto it = registry.find(id);
        if (it != registry.end() && it->second.get() == delegator && !(delegator->flags & KeepOnClose)) {
            std::unique_ptr<ConfirmBoxDelegatorBase> done = std::move(it.value());
            registry.erase(it);
            replaced.push_back(std::move(done)); // destroyed when the pass ends, after this call returns
        }
    }
    if (--passDepth == 0) {
        replaced.clear();
    }
}

} // namespace Tulm::Studio
