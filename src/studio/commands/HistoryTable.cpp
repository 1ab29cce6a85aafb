/*
 * Draws the history as a list of selectable rows and turns a click into a queued undo or redo. The
 * rows are read from the history, but changes go through the manager, so the list does not shift
 * under the loop that draws it.
 */
#include "studio/commands/HistoryTable.h"

#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"

#include <imgui.h>

#include <cstdio>

namespace Tulm::Studio {

namespace {

constexpr float kRowHeight = 32.0f;

} // namespace

HistoryTable::HistoryTable() : HistoryTable(IntegrationUI::CommandContext::Instance().manager) {}

// Both members are references, so the manager has to outlive the table.
HistoryTable::HistoryTable(CommandManager& manager) : manager(manager), history(manager.history()) {}

void HistoryTable::rowText(const CommandBase& command, char* buffer, size_t size) {
    // snprintf ends the text within size, so a long name is cut and never overruns the buffer.
    std::snprintf(buffer, size, "  %s  %s", command.icon(), command.name());
}

void HistoryTable::render() {
    const int32_t count = history.count();
    const int32_t current = history.index();
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
    const ImVec4 disabled = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
    const ImVec4 normal = ImGui::GetStyleColorVec4(ImGuiCol_Text);
    for (int32_t i = 0; i < count; ++i) {
        const CommandBase* command = history.command(i);
        char text[256];
        rowText(*command, text, sizeof text);
        // The id keeps rows with the same text apart.
        ImGui::PushID(i);
        ImGui::PushStyleColor(ImGuiCol_Text, i > current ? disabled : normal);
        const bool clicked = ImGui::Selectable(text, i == current, ImGuiSelectableFlags_None, ImVec2(0.0f, kRowHeight));
        ImGui::PopStyleColor();
        ImGui::PopID();
        if (clicked && i != current) {
            // With entry 2 current, a click on 4 redoes 3 and 4, and a click on 0 undoes 2 and 1.
            if (i > current) {
                manager.execute<CommandRedo>(i);
            } else {
                manager.execute<CommandUndo>(i);
            }
        }
    }
    ImGui::PopStyleVar();
}

} // namespace Tulm::Studio
