/*
 * Draws the table window: a combo that picks an item class and, under it, that class's table.
 * RenderTableWindow passes in the current project on each call; a different one resets the listed
 * contexts and marks the list stale, and the next render with a project rebuilds it from the type
 * factories.
 */
#include "studio/windows/DataTableView.h"

#include "studio/windows/DataTableContextBase.h"
#include "studio/core/GlobalContext.h"
#include "studio/document/TypeFactoryBase.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <imgui.h>

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

void DataTableView::setProject(Project* value) {
    if (value != project) {
        project = value;
        resetContexts();
    }
}

// Contexts are reset before the list is cleared, as the list is the only way to them here.
// Clearing drops the pointers without deleting the contexts.
void DataTableView::resetContexts() {
    for (auto& entry : entries) {
        entry.second->reset();
    }
    entries.clear();
    current = -1;
    entriesStale = true;
}

void DataTableView::render() {
    if (!project) {
        return;
    }
    if (entriesStale) {
        entries.clear();
        for (const auto& [type, factory] : TypeFactoryRegistry::instance().all()) {
            // Types without a factory or a table context don't appear in the combo.
            if (DataTableContextBase* context = factory ? factory->dataTableContext() : nullptr) {
                entries.emplace_back(factory->typeName(), context);
            }
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        current = entries.empty() ? -1 : 0;
        entriesStale = false;
    }
    ImGuiIO& io = ImGui::GetIO();
    // The second loaded font is used if there is one; the same pointer later decides whether to
    // pop it.
    ImFont* font = io.Fonts->Fonts.Size > 1 ? io.Fonts->Fonts[1] : nullptr;
    if (font) {
        ImGui::PushFont(font);
    }
    ImGui::SetNextItemWidth(-FLT_MIN);
    const char* preview = current == -1 ? "(none available)" : entries[static_cast<size_t>(current)].first.c_str();
    if (ImGui::BeginCombo("###combo.type", preview)) {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (ImGui::Selectable(entries[i].first.c_str(), static_cast<int>(i) == current)) {
                current = static_cast<int>(i);
            }
        }
        ImGui::EndCombo();
    }
    if (current != -1) {
        entries[static_cast<size_t>(current)].second->render(project);
    }
    if (font) {
        ImGui::PopFont();
    }
}

void RenderTableWindow() {
    static DataTableView view;
    view.setProject(GlobalContext::Instance()->project);
    view.render();
}

} // namespace Tulm::Studio::IntegrationUI
