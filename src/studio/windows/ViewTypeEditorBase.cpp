/*
 * Runs an editor window for the objects of one type, with a filterable list on the left and the
 * chosen object's editor on the right. refresh() goes first in each frame: it derives the objects
 * from the project's type index and the visible ones from those, each only when its flag asks for
 * it. renderPanels() then draws the visible list and answers through flags and the add and remove
 * callbacks, so a changed filter text takes effect at the next refresh().
 */
#include "studio/windows/ViewTypeEditorBase.h"

#include "studio/panels/EditableBase.h"
#include "studio/core/GlobalContext.h"
#include "studio/windows/HierarchyView.h"
#include "studio/document/Identifiable.h"
#include "studio/document/Project.h"
#include "studio/document/TypeFactoryRegistry.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace Tulm::Studio::IntegrationUI {

ViewTypeEditorBase::ViewTypeEditorBase(const std::type_info& type) : type(&type), filter("") {}

ViewTypeEditorBase::~ViewTypeEditorBase() = default;

std::string ViewTypeEditorBase::windowLabel() const {
    std::string shown = title;
    if (shown.empty()) {
        shown = "Editor - " + TypeFactoryRegistry::instance().typeNameOf(*type);
    }
    char id[48];
    // ImGui takes the window's id from the part after ###, so the title can change without the
    // window losing its state, and the object's address keeps two editors of the same type apart.
    std::snprintf(id, sizeof id, "###view.type.editor.%" PRIxPTR, reinterpret_cast<uintptr_t>(this));
    return shown + id;
}

void ViewTypeEditorBase::refresh() {
    Project* now = GlobalContext::Instance()->project;
    if (now != project) {
        project = now;
        rebuild = true;
        filter.Clear();
    }
    const int32_t seen = project ? project->typeIndex().structureHash(*type) : 0;
    if (seen != revision) {
        revision = seen;
        rebuild = true;
    }
    if (!rebuild) {
        const bool stale = current && (!Statable::checkAlive(current) ||
                                       std::find(objects.begin(), objects.end(), current) == objects.end());
        if (stale) {
            current = nullptr;
        }
        if (!current && !objects.empty()) {
            current = objects.front();
        }
    } else {
        objects.clear();
        if (project) {
            for (Statable* object : project->typeIndex().objectsOf(*type)) {
                Identifiable* identifiable = Statable::checkAlive(object) ? object->asIdentifiable() : nullptr;
                if (identifiable && (!accept || accept(identifiable, acceptData))) {
                    objects.push_back(identifiable);
                }
            }
        }
        // Sorted before the first object is chosen below; the stable sort leaves objects that
        // compare equal in the index's order.
        if (compare) {
            std::stable_sort(objects.begin(), objects.end(), compare);
        }
        // A rebuild selects the first object, even when the earlier choice is still listed.
        current = objects.empty() ? nullptr : objects.front();
        refilter = true;
        rebuild = false;
    }
    if (refilter) {
        refilter = false;
        visible.clear();
        // The filter applies only while its box is shown, so text left in a hidden box cannot hide
        // objects.
        const bool filtering = showList && showFilter && filter.IsActive();
        for (Identifiable* object : objects) {
            if (!filtering || filter.PassFilter(object->displayName())) {
                visible.push_back(object);
            }
        }
    }
}

void ViewTypeEditorBase::render(const char* /*key*/) {
    if (!open) {
        return;
    }
    refresh();
    static bool placed = false;
    if (!placed) {
        placed = true;
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(960, 600));
    }
    if (ImGui::Begin(windowLabel().c_str(), &open, ImGuiWindowFlags_NoSavedSettings)) {
        renderPanels(visible.data(), visible.size());
    }
    ImGui::End();
}

void ViewTypeEditorBase::renderPanels(Identifiable* const* list, size_t count) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const float button = ImGui::GetFrameHeight();
    if (showList) {
        // A width of 0 takes all the remaining space, so the list fills the window when there is
        // no right panel.
        ImGui::BeginChild("###panel.left", ImVec2(showPanel ? 240.0f : 0.0f, 0.0f));
        Tulm::Widgets::GroupPanel::begin(ImVec2(style.FramePadding.x, style.FramePadding.x));
        if (showFilter) {
            const bool adding = allowAdd && add;
            if (SearchBox(filter, adding ? button : 0.0f)) {
                refilter = true;
            }
            if (adding) {
                ImGui::SameLine();
                Tulm::Widgets::PushTransparentButtonStyle();
                if (ImGui::Button((std::string(Icons::Add) + "###button.add").c_str(), ImVec2(button, button))) {
                    add(addData);
                }
                Tulm::Widgets::PopStyleColors3();
            }
        }
        const float right = ImGui::GetWindowContentRegionMax().x;
        rowRects.clear();
        for (size_t i = 0; i < count; ++i) {
            Identifiable* object = list[i];
            // The list dates from refresh(), and the callbacks run while it is being drawn, so an
            // object may have ended since.
            if (!Statable::checkAlive(object)) {
                continue;
            }
            // Display names can be equal; the row's index keeps the ids apart.
            ImGui::PushID(static_cast<int>(i));
            // AllowItemOverlap lets the delete button, which lies over the row, take the click.
            if (ImGui::Selectable(object->displayName(), object == current, ImGuiSelectableFlags_AllowItemOverlap)) {
                current = object;
            }
            // Skipped objects add no rectangle, so positions here follow the rows drawn, not the
            // indices of the list.
            rowRects.emplace_back(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
            if (allowRemove && remove && !(object->state & Statable::Immutable)) {
                ImGui::SameLine(right - button);
                Tulm::Widgets::PushTransparentButtonStyle();
                if (ImGui::Button((std::string(Icons::Delete) + "###button.delete").c_str(), ImVec2(button, 0.0f))) {
                    remove(object, removeData);
                }
                Tulm::Widgets::PopStyleColors3();
            }
            ImGui::PopID();
        }
        Tulm::Widgets::GroupPanel::end(ImVec4(0, 0, 0, 0), 0, 0.0f);
        ImGui::EndChild();
    }
    if (showPanel) {
        if (showList) {
            ImGui::SameLine();
        }
        ImGui::BeginChild("###panel.right");
        Tulm::Widgets::GroupPanel::begin(ImVec2(style.FramePadding.x, style.FramePadding.x));
        // Tested here and not only in refresh(), because a delete in the list above may have ended
        // the current object.
        if (Statable::checkAlive(current)) {
            RenderEditable(current, false);
        }
        Tulm::Widgets::GroupPanel::end(ImVec4(0, 0, 0, 0), 0, 0.0f);
        ImGui::EndChild();
    }
}

} // namespace Tulm::Studio::IntegrationUI
