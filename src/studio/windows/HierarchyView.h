#pragma once

#include "studio/windows/HierarchyDrop.h"
#include "studio/core/TypeTables.h"

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

class Identifiable;
class Item;
class Layer;
class Project;
class Selection;
class Stage;
class StageGroup;

// The search field of the tool windows: the search glyph, the filter's input over the width left after `reserved`
// and a faint line under it. Returns whether the text changed.
bool SearchBox(ImGuiTextFilter& filter, float reserved);

// The hierarchy window's contents over the current project, from one view that lives for the run; the shell's
// window calls it.
void RenderHierarchyWindow();

// The state of the hierarchy window and of its "New Stage" and "New Layer" popups. The tree is drawn from the
// project each frame; every change goes through a command.
class HierarchyView {
public:
    // What every row of one frame reads. While a shape is being drawn, clicks only change the current stage or
    // layer, and nothing is dragged.
    struct RenderContext {
        Project* project = nullptr;
        Selection* selection = nullptr;
        bool drawing = false;
    };
    struct RowState {
        bool current = false;
        bool open = false;
        bool hovered = false;
        bool toggledOpen = false;
        bool disabledByTypeFilter = false;
        HierarchyDropState drop;
        // The node's rectangle: the row's buttons sit at its right end.
        ImVec2 min;
        ImVec2 max;
    };
    // Where a row was drawn this frame, for scrolling and for the tests that drive the window.
    struct DrawnRow {
        Identifiable* object;
        ImVec2 min;
        ImVec2 max;
    };

    HierarchyView();

    // The window's contents; the shell calls it inside the window, saying whether a shape is being drawn.
    void render();
    void render(bool drawing);
    void rebuildFiltered();
    // Where the object's row was drawn in the last frame; null when it was not drawn.
    const DrawnRow* drawnRow(const Identifiable* object) const;

    Project* project = nullptr;
    // Whose subtree is listed; null lists the whole project.
    Identifiable* shownRoot = nullptr;
    std::vector<Identifiable*> filteredRows;
    ImGuiTextFilter filter;
    bool projectChanged = false;
    std::string newStageName;
    std::string newStageTemplate;
    std::string newLayerName;
    std::vector<DrawnRow> drawnRows;

private:
    bool beginRow(Identifiable* object, const char* glyph, ImGuiTreeNodeFlags flags, RowState& row);
    void handleRowClicks(const RenderContext& context, Identifiable* object, RowState& row, bool focusFirst);
    void renderStageGroupRow(const RenderContext& context, StageGroup* group);
    void renderStageRow(const RenderContext& context, Stage* stage);
    void renderLayerRow(const RenderContext& context, Layer* layer);
    void renderItemRow(const RenderContext& context, Item* item);
    void renderItemRows(const RenderContext& context, Layer* layer);
    void renderMember(const RenderContext& context, Identifiable* member);
    void handleStageDragDrop(Identifiable* object, RowState& row);
    void handleLayerDragDrop(Layer* layer, RowState& row);
    void handleItemDragDrop(Item* item, RowState& row);
    void renderNewStagePopup();
    void renderNewLayerPopup(Stage* stage);
    bool scrollRequested(const Identifiable* object) const;
    void scrollToIfRequested(Identifiable* object);
};

} // namespace Tulm::Studio::IntegrationUI
