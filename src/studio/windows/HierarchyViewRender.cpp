/*
 * Draws the project as rows of stage groups, stages, layers and items, and turns clicks, buttons
 * and drops on them into changes. Without a filter, control descends from the root's members
 * through renderMember into the row methods; with one, a flat list of matching items is drawn
 * instead. Each row method starts with beginRow, whose rectangle and hover state serve the
 * buttons, clicks and drops that follow. Popups are requested by flags while the rows are drawn
 * and opened once the scrolling child window has ended.
 */
#include "studio/windows/HierarchyView.h"

#include "studio/core/ActionSupport.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/LayerAction.h"
#include "studio/editing/StageAction.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandStageGroupable.h"
#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Selection.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Tulm::Studio::IntegrationUI {

namespace {

constexpr const char* kAddGlyph = Icons::Add;
constexpr const char* kDeleteGlyph = Icons::Delete;
constexpr const char* kVisibleGlyph = Icons::Visible;
constexpr const char* kHiddenGlyph = Icons::Hidden;
constexpr const char* kColourGlyph = Icons::Colour;
constexpr const char* kBrokenGlyph = Icons::Warning;
constexpr const char* kCancelGlyph = Icons::Cancel;
constexpr const char* kConfirmGlyph = Icons::Confirm;
constexpr const char* kLayerGlyph = Icons::Layer;

GlobalContext& global() {
    return *GlobalContext::Instance();
}

// Reads and clears the flag in one step, so that one request is acted on once. A key that was
// never set counts as false and is not added to the table.
bool takeFlag(const char* key) {
    auto it = global().flags.find(key);
    if (it == global().flags.end() || !it->second) {
        return false;
    }
    it->second = false;
    return true;
}

// Leaves the object under a shared key for whoever reads that key; a later request under the same
// key replaces it.
void request(const char* key, Identifiable* object) {
    global().namedObjects[key] = object;
}

// Hands the pointer to a static check instead of calling a method on the object, so it can be
// asked before a pointer kept from earlier is dereferenced.
bool alive(const Statable* object) {
    return Statable::checkAlive(object);
}

ImVec2 displayCentre() {
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    return ImVec2(size.x * 0.5f, size.y * 0.5f);
}

// Puts the next items at the right end of the row's line, `width` wide in all.
void placeRight(const HierarchyView::RowState& row, float width) {
    ImGui::SameLine();
    // With a row ending at x = 300 and a width of 60, the next item starts at x = 240, level with
    // the row's top.
    ImGui::SetCursorScreenPos(ImVec2(row.max.x - width, row.min.y));
}

// The side of a square button. It equals the height of a framed row, so a button fills its row and
// the room for several is a multiple of this.
float toolButton() {
    return ImGui::GetFrameHeight();
}

// A transparent glyph button of tool-button size that names itself in a tooltip (a text-table key, framed as the
// tool bar's are); `hovered` learns when the pointer is over it, so that the row under it does not take the click.
bool glyphButton(const char* glyph, const char* id, const char* tooltip, bool& hovered, bool onRelease = false) {
    char label[64];
    // ImGui hashes only the part from ### on, so a button whose glyph changes, such as the
    // visibility one, keeps its id.
    std::snprintf(label, sizeof label, "%s###%s", glyph, id);
    const ImVec2 size(toolButton(), toolButton());
    const bool pressed = onRelease ? Tulm::Widgets::ButtonOnRelease(label, size) : ImGui::Button(label, size);
    const bool over = ImGui::IsItemHovered();
    // Added to what the flag already holds, so that one flag can gather all the buttons of a row.
    hovered = hovered || over;
    // No tooltip appears while the left button is held or something is being dragged.
    if (over && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::GetDragDropPayload()) {
        ImGui::BeginTooltip();
        Tulm::Widgets::FramedText(TranslatedText(tooltip));
        ImGui::EndTooltip();
    }
    return pressed;
}

// Draws a one-pixel vertical line, one window padding left of the block. The alpha passed in is
// ignored: the current node's line is opaque, the others have a quarter of that.
void drawGuideLine(const ImVec2& blockMin, float bottom, const ImVec4& color, bool current) {
    ImVec4 c = color;
    c.w = current ? 1.0f : 0.25f;
    const float x = blockMin.x - ImGui::GetStyle().WindowPadding.x;
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(x, blockMin.y), ImVec2(x + 1.0f, bottom),
                                              ImGui::ColorConvertFloat4ToU32(c));
}

// Gives the registered expansions their turn around a node's contents: phase 0 comes before them
// and phase 1 after. A null object stands for the whole tree.
void hook(Identifiable* object, int32_t phase, void* view) {
    ExpansionRegistry::instance().renderHierarchy(view, object, phase);
}

// Shows where a drop would land, across the full window width: a line at `lineY` for before or
// after, a faint fill of the row for into. Position 0 without the Into flag draws nothing.
void drawIndicator(const HierarchyDropState& drop, int32_t flags, const ImVec2& min, const ImVec2& max) {
    const ImVec4 nav = ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float left = ImGui::GetWindowPos().x;
    const float right = left + ImGui::GetWindowWidth();
    if (drop.position != 0) {
        draw->AddRectFilled(ImVec2(left, drop.lineY), ImVec2(right, drop.lineY + 1.0f),
                            ImGui::ColorConvertFloat4ToU32(nav));
    } else if (flags & HierarchyDrop::Into) {
        draw->AddRectFilled(ImVec2(left, min.y), ImVec2(right, max.y),
                            ImGui::ColorConvertFloat4ToU32(ImVec4(nav.x, nav.y, nav.z, 0.25f)));
    }
}

// Whether the payload the last accepting call took is dropped this frame. The library sets it in that call, so it is
// read only after it: read before, it still holds the previous frame's answer, which is never a delivery.
bool delivered() {
    return ImGui::GetCurrentContext()->DragDropPayload.Delivery;
}

// Accepts `type` before delivery so that the indicator shows while hovering; true while such a payload hovers.
bool acceptDrop(const char* type, HierarchyDropState& drop) {
    const ImGuiPayload* payload = ImGui::AcceptDragDropPayload(type, ImGuiDragDropFlags_AcceptBeforeDelivery |
                                                                         ImGuiDragDropFlags_AcceptNoDrawDefaultRect |
                                                                         ImGuiDragDropFlags_AcceptNoPreviewTooltip);
    // The payload must be exactly one pointer, as beginDragSource writes it; another size is
    // refused before its bytes are read as an address.
    if (!payload || payload->DataSize != sizeof(void*)) {
        return false;
    }
    drop.payloadType = type;
    drop.source = *static_cast<Identifiable* const*>(payload->Data);
    drop.target = nullptr;
    return true;
}

// The item's place in the list, or -1; its order number is tried first.
int indexOf(const std::vector<Item*>& items, const Item* item) {
    const int hint = item->orderNumber;
    // The order number is only a hint and is checked against the list. If an item says 5 but
    // stands at 3, slot 5 holds something else and the search below returns 3.
    if (hint >= 0 && hint < static_cast<int>(items.size()) && items[hint] == item) {
        return hint;
    }
    const auto at = std::find(items.begin(), items.end(), item);
    return at == items.end() ? -1 : static_cast<int>(at - items.begin());
}

// Makes the last submitted item draggable. ImGui copies the payload bytes, so the address of the
// local parameter is enough: what travels is the object's pointer, not the object.
void beginDragSource(const char* type, Identifiable* object) {
    if (ImGui::BeginDragDropSource(ImGuiDragDropFlags_SourceNoPreviewTooltip |
                                   ImGuiDragDropFlags_SourceNoHoldToOpenOthers)) {
        ImGui::SetDragDropPayload(type, &object, sizeof object);
        ImGui::EndDragDropSource();
    }
}

} // namespace

void RenderHierarchyWindow() {
    static HierarchyView view;
    // The filtered list holds bare pointers into the project it was built from, so a change of
    // project rebuilds it before anything is drawn.
    if (view.project != global().project) {
        view.project = global().project;
        view.rebuildFiltered();
    }
    view.render();
}

// Draws a frame in which no shape is being drawn, so clicks select and rows can be dragged.
void HierarchyView::render() {
    render(false);
}

// Clears the list first, so a missing project or an inactive filter leaves it empty. The result is
// kept between frames, which is why render checks each entry again before drawing it.
void HierarchyView::rebuildFiltered() {
    filteredRows.clear();
    if (!project || !filter.IsActive()) {
        return;
    }
    for (Stage* stage : project->stages) {
        for (Layer* layer : stage->layers) {
            for (Item* item : layer->items) {
                // Only item names are tested; a stage or layer whose own name matches adds
                // nothing.
                if (alive(item) && filter.PassFilter(item->displayName())) {
                    filteredRows.push_back(item);
                }
            }
        }
    }
    // Groups the matches by type and keeps project order within a type: types 3, 1, 3 for items a,
    // b, c give b, a, c. The unchecked asItem() holds because only items were added above.
    std::stable_sort(filteredRows.begin(), filteredRows.end(), [](const Identifiable* a, const Identifiable* b) {
        return a->asItem()->itemType < b->asItem()->itemType;
    });
}

// Draws the search row, then the tree in a scrolling child window, then the popups. The order
// matters: the popup flags raised by buttons are taken further down in the same call, so a popup
// opens in the frame of its click.
void HierarchyView::render(bool drawing) {
    // beginRow appends to this list, so it is emptied before the first row; otherwise drawnRow
    // could return a rectangle from an earlier frame.
    drawnRows.clear();
    const ImGuiStyle& style = ImGui::GetStyle();
    // Keeps room for the one button to the right and the gap before it: with a 20-pixel button and
    // a spacing of 8, the input gives up 28 pixels.
    if (SearchBox(filter, toolButton() + style.ItemSpacing.x)) {
        rebuildFiltered();
    }
    ImGui::SameLine();
    Tulm::Widgets::PushTransparentButtonStyle();
    // No row lies under this button, so its hover result is not needed.
    bool unused = false;
    if (glyphButton(kAddGlyph, "button.stage.new", "New Stage", unused)) {
        global().flags["popup.stage.new"] = true;
    }
    Tulm::Widgets::PopStyleColors3();

    // Vertical spacing is zero so that rows touch, which renderItemRows also relies on for its row
    // height. The two style variables and six colours pushed here are popped after the child
    // window, and the counts must match.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, style.FramePadding);
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(1, 1, 1, 0.025f));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(1, 1, 1, 0.05f));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(1, 1, 1, 0.075f));
    // Button backgrounds are transparent in all states, so the row's own highlight shows through
    // behind the glyphs.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0, 0, 0, 0));
    ImGui::BeginChild("##scroll", ImVec2(0, 0), false, 0);
    if (project && alive(project->root)) {
        RenderContext context{project, &project->selection(), drawing};
        if (filter.IsActive()) {
            // The flat list holds only items, and a click while drawing can change only the
            // current stage or layer, so the whole list is disabled then.
            ImGui::BeginDisabled(drawing);
            hook(nullptr, 0, this);
            for (Identifiable* object : filteredRows) {
                // The list dates from the last rebuild, so an item may have been removed since.
                if (alive(object) && object->asItem()) {
                    renderItemRow(context, object->asItem());
                }
            }
            hook(nullptr, 1, this);
            ImGui::EndDisabled();
        } else {
            hook(nullptr, 0, this);
            // Walks a copy, so that a change to the member list made while its rows are drawn
            // cannot upset the loop.
            for (StageGroupable* member : std::vector<StageGroupable*>(project->root->members)) {
                renderMember(context, member);
            }
            hook(nullptr, 1, this);
        }
    }
    // ImGui requires EndChild whatever BeginChild returned, so that result is not tested.
    ImGui::EndChild();
    ImGui::PopStyleColor(6);
    ImGui::PopStyleVar(2);

    if (takeFlag("popup.stage.new")) {
        // Popup ids are hashed with the current id stack, so the popup is opened here, at the
        // level where it is drawn, and not inside a row's PushID. The text before ### in the
        // modal's title does not count, so both ids match.
        ImGui::OpenPopup("###popup.stage.new");
    }
    renderNewStagePopup();
    // The entry stays in the table after the click, so each frame finds the same stage for as long
    // as the popup is open.
    auto stored = global().namedObjects.find("popup.layer.new:stage");
    Identifiable* target = stored == global().namedObjects.end() ? nullptr : static_cast<Identifiable*>(stored->second);
    if (takeFlag("popup.layer.new")) {
        ImGui::OpenPopup("###popup.layer.new");
    }
    // If the stage is removed while its popup is open, the popup is no longer drawn and nothing is
    // created on the dead stage.
    if (alive(target) && target->asStage()) {
        renderNewLayerPopup(target->asStage());
    }
    // Cleared only after the tree is drawn, because the layer rows read it; a collapse request
    // therefore lasts one frame.
    global().flags["view.hierarchy.collapse"] = false;
}

// Picks the row method by the member's type. renderStageGroupRow calls back here for its own
// members, so groups may nest to any depth; a member that is neither a group nor a stage draws
// nothing.
void HierarchyView::renderMember(const RenderContext& context, Identifiable* member) {
    if (!alive(member)) {
        return;
    }
    if (StageGroup* group = member->asStageGroup()) {
        renderStageGroupRow(context, group);
    } else if (Stage* stage = member->asStage()) {
        renderStageRow(context, stage);
    }
}

// Draws the tree node that every kind of row is built on and fills `row` from it. The caller sets
// `row.current` beforehand, since it decides the highlight, and draws the children itself when the
// result is true.
bool HierarchyView::beginRow(Identifiable* object, const char* glyph, ImGuiTreeNodeFlags flags, RowState& row) {
    // NoTreePushOnOpen means that no TreePop is owed and callers indent the children themselves.
    // AllowItemOverlap lets the buttons placed over the full-width node receive the pointer.
    flags |= ImGuiTreeNodeFlags_SpanFullWidth | ImGuiTreeNodeFlags_FramePadding | ImGuiTreeNodeFlags_OpenOnArrow |
             ImGuiTreeNodeFlags_NoTreePushOnOpen | ImGuiTreeNodeFlags_AllowItemOverlap;
    if (row.current) {
        flags |= ImGuiTreeNodeFlags_Selected;
    }
    // A disabled row is forced shut, so its children are not drawn either.
    if (Tulm::Widgets::IsDisabled()) {
        ImGui::SetNextItemOpen(false);
    }
    // The object's address serves as the node's id, so rows with equal names stay distinct. The
    // name goes through "%s", so a percent sign in it is plain text.
    row.open = ImGui::TreeNodeEx(object, flags, "%s  %s", glyph, object->displayName());
    // These queries describe the last submitted item, so they must come before anything else is
    // drawn on the row.
    row.hovered = ImGui::IsItemHovered();
    row.toggledOpen = ImGui::IsItemToggledOpen();
    row.min = ImGui::GetItemRectMin();
    row.max = ImGui::GetItemRectMax();
    drawnRows.push_back({object, row.min, row.max});
    scrollToIfRequested(object);
    return row.open;
}

// True for the first selected object, if its Reveal bit is set and the selection reports a change.
// Without the test for a change, a bit left set would scroll the list back every frame. The
// project must not be null, which render ensures before drawing rows.
bool HierarchyView::scrollRequested(const Identifiable* object) const {
    const Selection& selection = project->selection();
    return (selection.stageChanged() || selection.layerChanged() || selection.selectionChanged()) &&
           selection.first() == object && (object->state & Statable::Reveal);
}

void HierarchyView::scrollToIfRequested(Identifiable* object) {
    if (scrollRequested(object)) {
        // A ratio of 0.5 puts the row just drawn in the middle of the visible area.
        ImGui::SetScrollHereY(0.5f);
    }
}

// Handles clicks for stage and layer rows. Callers clear `row.hovered` first when the pointer is
// over one of the row's buttons, so that a button press does not also select the row.
void HierarchyView::handleRowClicks(const RenderContext& context, Identifiable* object, RowState& row,
                                    bool focusFirst) {
    if (!row.hovered) {
        return;
    }
    // Acts on the press. A press that opened or closed the node with its arrow is left out, so
    // unfolding a row does not select it.
    if (!row.toggledOpen && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        if (context.drawing) {
            if (Stage* stage = object->asStage()) {
                context.selection->setCurrentStage(stage);
            } else if (Layer* layer = object->asLayer()) {
                context.selection->setCurrentLayer(layer);
            }
        } else {
            // `row.current` still holds the state from before this click, so a row that was
            // already current is selected without being focused again.
            if (focusFirst && !row.current) {
                FocusItem(object, false);
            }
            context.selection->SelectOnly(object);
        }
    }
    // The second press of a double click also counts as a click, so the row is selected again
    // before the focus request is left.
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        request("focus", object);
    }
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        request("item.context.request", object);
    }
}

// Draws a group as a panel with a tinted header and, when open, its members indented below.
// Members go through renderMember, so this method can run again inside itself for nested groups.
void HierarchyView::renderStageGroupRow(const RenderContext& context, StageGroup* group) {
    RowState row;
    const Stage* currentStage = context.selection->currentStage();
    // Only the group that the current stage itself names is marked; a group further out is not.
    row.current = currentStage && currentStage->group() == group;
    const ImVec4 nav = ImGui::GetStyleColorVec4(ImGuiCol_NavHighlight);
    Tulm::Widgets::GroupPanel::begin(ImVec2(0, 0));
    ImGui::PushID(group);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(nav.x, nav.y, nav.z, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Header, ImVec4(nav.x, nav.y, nav.z, 0.075f));
    ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(nav.x, nav.y, nav.z, 0.1f));
    ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(nav.x, nav.y, nav.z, 0.125f));
    // Taken before the header, so that the guide line starts at the header's top and not at the
    // first member.
    const float top = ImGui::GetCursorScreenPos().y;
    beginRow(group, GetItemTypeIcon(12), 0, row);
    // The tint ends with the header; the members drawn later in this method must not inherit it.
    ImGui::PopStyleColor(4);
    if (!group->members.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1, 1, 1, 0.5f), " (%d)", static_cast<int>(group->members.size()));
    }
    if (!context.drawing) {
        handleStageDragDrop(group, row);
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    placeRight(row, 2.0f * toolButton());
    bool overButton = false;
    ImGui::BeginDisabled(context.drawing);
    // The group's delete button has no effect yet: whether it removes the group with its members is open.
    glyphButton(kDeleteGlyph, "button.delete", "Delete", overButton);
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool visible = group->isVisible();
    if (glyphButton(visible ? kVisibleGlyph : kHiddenGlyph, "button.visible", visible ? "Hide" : "Show", overButton)) {
        group->setVisible(!visible);
        // The state is read back after the change and not assumed. A group that is now hidden
        // clears the whole selection, whatever was selected.
        if (!group->isVisible()) {
            context.selection->Clear();
        }
    }
    ImGui::PopStyleVar();
    // The node spans the full width beneath the buttons, so without this a click on a button would
    // also act on the row.
    if (overButton) {
        row.hovered = false;
    }
    // A group cannot become the current stage or layer, so unlike in handleRowClicks a click while
    // drawing does nothing here.
    if (row.hovered && !row.toggledOpen && !context.drawing && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        context.selection->SelectOnly(group);
    }
    if (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        request("focus", group);
    }
    if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        request("item.context.request", group);
    }
    if (row.open) {
        const ImVec2 blockMin = ImGui::GetCursorScreenPos();
        ImGui::Indent(16.0f);
        for (StageGroupable* member : std::vector<StageGroupable*>(group->members)) {
            renderMember(context, member);
        }
        ImGui::Unindent(16.0f);
        drawGuideLine(ImVec2(blockMin.x, top), ImGui::GetCursorScreenPos().y, nav, row.current);
    }
    ImGui::PopID();
    // The current group's panel gets the weaker black, 0.2 against 0.4, so it looks lighter than
    // the others.
    Tulm::Widgets::GroupPanel::end(row.current ? ImVec4(0, 0, 0, 0.2f) : ImVec4(0, 0, 0, 0.4f),
                                   ImDrawFlags_RoundCornersAll, ImGui::GetStyle().FrameRounding);
}

// Draws a stage's header and buttons and, when open, its layers in an inner panel. The disabled
// state, the outer panel and the id are opened before the row and must all be closed on the way
// out, whether the row is open or not.
void HierarchyView::renderStageRow(const RenderContext& context, Stage* stage) {
    RowState row;
    const int32_t typeFilter = context.selection->typeFilter;
    // A type filter of -1 or 0 disables no stage. With any other value every stage but the current
    // one is disabled, and the current one too unless it offers the filter.
    row.disabledByTypeFilter =
        typeFilter != -1 && typeFilter != 0 &&
        (stage != context.selection->currentStage() || !context.selection->StageOffersFilter(stage));
    ImGui::BeginDisabled(row.disabledByTypeFilter);
    Tulm::Widgets::GroupPanel::begin(ImVec2(0, 0));
    ImGui::PushID(stage);
    row.current = stage == context.selection->currentStage();
    // After a stage change, stages marked Reveal open and the rest close; in other frames ImGui
    // keeps what the user left open. It has to precede beginRow, as it applies to the next node.
    if (context.selection->stageChanged() && !Tulm::Widgets::IsDisabled()) {
        ImGui::SetNextItemOpen((stage->state & Statable::Reveal) != 0);
    }
    const float top = ImGui::GetCursorScreenPos().y;
    beginRow(stage, GetItemTypeIcon(0), 0, row);
    if (!context.drawing) {
        handleStageDragDrop(stage, row);
    }
    // The last remaining stage gets no delete button, and the strip shrinks to fit: with 20-pixel
    // buttons it starts 60 pixels from the right end, or 40 without it.
    const bool deletable = context.project->stages.size() > 1;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    placeRight(row, (deletable ? 3.0f : 2.0f) * toolButton());
    bool overButton = false;
    // Delete and New Layer are switched off while a shape is drawn; the visibility button after
    // EndDisabled stays usable.
    ImGui::BeginDisabled(context.drawing);
    if (deletable && glyphButton(kDeleteGlyph, "button.delete", "Delete", overButton)) {
        StageAction::RemoveStageGroupable(stage, false);
    }
    if (deletable) {
        ImGui::SameLine();
    }
    if (glyphButton(kAddGlyph, "button.layer.new", "New Layer", overButton)) {
        // Both entries are needed: the flag opens the popup, and the named object tells render
        // which stage receives the layer.
        global().flags["popup.layer.new"] = true;
        request("popup.layer.new:stage", stage);
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool visible = stage->isVisible();
    if (glyphButton(visible ? kVisibleGlyph : kHiddenGlyph, "button.visible", visible ? "Hide" : "Show", overButton)) {
        if (ImGui::GetIO().KeyShift) {
            // This stage takes the new state, every other stage the opposite.
            for (Stage* other : context.project->stages) {
                // Shift-clicking a hidden stage shows it and hides all the others; on a visible
                // stage it hides that one and shows the others.
                other->setVisible(other == stage ? !visible : visible);
            }
        } else {
            stage->setVisible(!visible);
        }
        if (!stage->isVisible()) {
            context.selection->Clear();
        }
    }
    ImGui::PopStyleVar();
    if (overButton) {
        row.hovered = false;
    }
    if (!row.disabledByTypeFilter) {
        handleRowClicks(context, stage, row, true);
    }
    if (row.open) {
        hook(stage, 0, this);
        Tulm::Widgets::GroupPanel::begin(ImVec2(0, 0));
        const ImVec2 blockMin = ImGui::GetCursorScreenPos();
        ImGui::Indent(16.0f);
        // A copy again, for the same reason as in render; renderLayerRow skips layers that are no
        // longer alive.
        for (Layer* layer : std::vector<Layer*>(stage->layers)) {
            renderLayerRow(context, layer);
        }
        ImGui::Unindent(16.0f);
        Tulm::Widgets::GroupPanel::end(row.current ? ImVec4(1, 1, 1, 0.01f) : ImVec4(0, 0, 0, 0), 0, 0.0f);
        drawGuideLine(ImVec2(blockMin.x, top), ImGui::GetCursorScreenPos().y, ImGui::GetStyleColorVec4(ImGuiCol_Text),
                      row.current);
        hook(stage, 1, this);
    }
    ImGui::PopID();
    Tulm::Widgets::GroupPanel::end(row.current ? ImVec4(0, 0, 0, 0.2f) : ImVec4(0, 0, 0, 0.4f),
                                   ImDrawFlags_RoundCornersAll, ImGui::GetStyle().FrameRounding);
    ImGui::EndDisabled();
}

// Draws a layer's header and buttons and, when open, its items through renderItemRows. It follows
// the pattern of renderStageRow but tints its panel with the layer's own colour.
void HierarchyView::renderLayerRow(const RenderContext& context, Layer* layer) {
    if (!alive(layer)) {
        return;
    }
    RowState row;
    // Here only -1 lets a layer through unasked; any other value, 0 included, is put to
    // PassesTypeFilter.
    row.disabledByTypeFilter = context.selection->typeFilter != -1 && !context.selection->PassesTypeFilter(layer);
    ImGui::BeginDisabled(row.disabledByTypeFilter);
    Tulm::Widgets::GroupPanel::begin(ImVec2(0, 0));
    ImGui::PushID(layer);
    row.current = layer == context.selection->currentLayer();
    if (!Tulm::Widgets::IsDisabled()) {
        // A layer change takes precedence: it opens layers marked Reveal and closes the rest. A
        // collapse request is looked at only in other frames, and closes just the current layer.
        if (context.selection->layerChanged()) {
            ImGui::SetNextItemOpen((layer->state & Statable::Reveal) != 0);
        } else if (row.current && GetFlag("view.hierarchy.collapse", false)) {
            ImGui::SetNextItemOpen(false);
        }
    }
    const float top = ImGui::GetCursorScreenPos().y;
    const char* glyph = GetLayerTypeIcon(layer->layerType);
    // A type with no icon, whether null or an empty string, falls back to the general layer glyph.
    beginRow(layer, glyph && *glyph ? glyph : kLayerGlyph, 0, row);
    // Comes right after beginRow because drag source, drop target and rectangle all refer to the
    // last item. After the count text or a button, that item would no longer be the row.
    if (!context.drawing) {
        handleLayerDragDrop(layer, row);
    }
    if (!layer->items.empty()) {
        ImGui::SameLine();
        ImGui::TextColored(ImVec4(1, 1, 1, 0.5f), " (%d)", static_cast<int>(layer->items.size()));
    }
    // An immutable layer has no delete button at all, so the strip holds two buttons instead of
    // three.
    const bool deletable = !(layer->state & Statable::Immutable);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    placeRight(row, (deletable ? 3.0f : 2.0f) * toolButton());
    bool overButton = false;
    if (deletable) {
        ImGui::BeginDisabled(context.drawing);
        if (glyphButton(kDeleteGlyph, "button.delete", "Delete", overButton)) {
            LayerAction::RemoveLayer(layer->stage, layer, false);
        }
        ImGui::EndDisabled();
        ImGui::SameLine();
    }
    // The colour button's glyph is drawn in the layer's colour, so it also serves as a swatch.
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(layer->color.x, layer->color.y, layer->color.z, 1.0f));
    const bool pickColour = glyphButton(kColourGlyph, "button.color", "Layer Color", overButton, true);
    ImGui::PopStyleColor();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing,
                        ImVec2(ImGui::GetStyle().ItemSpacing.x, ImGui::GetStyle().ItemSpacing.x));
    // The picker gets a pointer to the first of the colour's three floats and edits the layer's
    // colour in place, so x, y and z must lie next to each other.
    Tulm::Widgets::ColorPickerPopupById3(ImGui::GetID(reinterpret_cast<const void*>(static_cast<intptr_t>(layer->id))),
                                         pickColour, &layer->color.x,
                                         ImGuiColorEditFlags_NoOptions | ImGuiColorEditFlags_NoTooltip |
                                             ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoSidePreview);
    ImGui::PopStyleVar();
    ImGui::SameLine();
    const bool visible = layer->isNodeVisible();
    if (glyphButton(visible ? kVisibleGlyph : kHiddenGlyph, "button.visible", visible ? "Hide" : "Show", overButton)) {
        layer->setNodeVisible(!visible);
        // Hiding a layer takes only its own items out of the selection; hiding a stage or group
        // clears everything. The items are copied into a list of base pointers because RemoveMany
        // takes an array of those.
        if (!layer->isNodeVisible()) {
            std::vector<Identifiable*> items(layer->items.begin(), layer->items.end());
            context.selection->RemoveMany(items.data(), items.size());
        }
    }
    ImGui::PopStyleVar();
    if (overButton) {
        row.hovered = false;
    }
    if (!row.disabledByTypeFilter) {
        handleRowClicks(context, layer, row, true);
    }
    if (row.open) {
        ImGui::BeginDisabled(context.drawing);
        hook(layer, 0, this);
        renderItemRows(context, layer);
        hook(layer, 1, this);
        ImGui::EndDisabled();
    }
    // Lightens the layer's colour for the panel and caps each channel at 1: 0.5 becomes 0.65,
    // while 0.9 would reach 1.05 and is held at 1.
    const float3 light = min(layer->color + 0.15f, float3(1.0f));
    Tulm::Widgets::GroupPanel::end(row.current ? ImVec4(light.x, light.y, light.z, 0.15f) : ImVec4(0, 0, 0, 0), 0,
                                   0.0f);
    ImGui::PopID();
    if (row.open) {
        const ImVec2 blockMin = ImGui::GetItemRectMin();
        drawGuideLine(ImVec2(blockMin.x, top), ImGui::GetCursorScreenPos().y, ImGui::GetStyleColorVec4(ImGuiCol_Text),
                      row.current);
    }
    ImGui::EndDisabled();
}

// Draws only the items in view, so a layer with thousands of them costs about as much as one
// screenful.
void HierarchyView::renderItemRows(const RenderContext& context, Layer* layer) {
    const std::vector<Item*>& items = layer->items;
    ImGuiListClipper clipper;
    // The clipper works out positions from this one height, so every row must have it. With
    // 20-pixel rows, a list scrolled by 4000 pixels starts near item 200.
    clipper.Begin(static_cast<int>(items.size()), ImGui::GetFrameHeightWithSpacing());
    // The row to scroll to is laid out wherever it is; the clipper keeps the last pressed (focused) row itself.
    Identifiable* first = context.selection->first();
    // The cheap tests come first, so the list is searched only when this layer holds the row to
    // reveal.
    if (alive(first) && first->asItem() && first->asItem()->layer() == layer && scrollRequested(first)) {
        const int index = indexOf(items, first->asItem());
        if (index >= 0) {
            // The end index is exclusive, and the range must be given before the first Step.
            // Without it, an item out of view would never reach the scroll call in beginRow.
            clipper.ForceDisplayRangeByIndices(index, index + 1);
        }
    }
    while (clipper.Step()) {
        // A click or drop may change the list while its rows are drawn: the rows in view are taken first.
        const int end = std::min(clipper.DisplayEnd, static_cast<int>(items.size()));
        const int start = std::min(clipper.DisplayStart, end);
        const std::vector<Item*> shown(items.begin() + start, items.begin() + end);
        for (Item* item : shown) {
            if (alive(item)) {
                renderItemRow(context, item);
            } else {
                // A removed item keeps its row's place, so that the rows below stay where the clipper put them.
                ImGui::Dummy(ImVec2(0.0f, ImGui::GetFrameHeight()));
            }
        }
    }
}

// Draws one item, both inside its layer and in the filtered list. It reads the mouse itself
// instead of calling handleRowClicks, because items select on release and can be toggled.
void HierarchyView::renderItemRow(const RenderContext& context, Item* item) {
    if (!alive(item)) {
        return;
    }
    RowState row;
    // For items, current means selected, so several rows can be highlighted at once.
    row.current = (item->state & Statable::Selected) != 0;
    ImGui::PushID(item);
    beginRow(item, GetItemTypeIcon(item->itemType), ImGuiTreeNodeFlags_Leaf, row);
    if (!context.drawing) {
        handleItemDragDrop(item, row);
    }
    // Selecting waits for the release and is skipped once the pointer has moved past the drag
    // threshold, so dragging an item does not change the selection.
    if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !ImGui::IsMouseDragPastThreshold(0) &&
        !context.drawing) {
        if (!row.current) {
            FocusItem(item, false);
        }
        if (ImGui::GetIO().KeyShift) {
            context.selection->Toggle(item);
        } else {
            context.selection->SelectOnly(item);
        }
        // Without its Reveal bit the item fails scrollRequested, so the list does not jump under
        // the pointer that has just clicked it.
        item->state &= ~Statable::Reveal;
    }
    if (row.hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        request("focus", item);
    }
    if (row.hovered && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        request("item.context.request", item);
    }
    const bool assetBacked = item->asItemAssetable() != nullptr;
    // The broken mark is for asset-backed items and POI items; the visibility button further down
    // is for asset-backed ones only.
    if (assetBacked || item->itemType == ItemType::POI) {
        ImGui::PushID(static_cast<int>(item->id));
        if (item->isBroken()) {
            ImGui::SameLine();
            ImGui::TextColored(ImVec4(1, 1, 0, 1), "%s", kBrokenGlyph);
        }
        if (assetBacked) {
            placeRight(row, toolButton());
            bool unused = false;
            const bool visible = item->isVisible();
            if (glyphButton(visible ? kVisibleGlyph : kHiddenGlyph, "button.visible", visible ? "Hide" : "Show",
                            unused)) {
                item->setVisible(!visible);
                // An item that is now hidden leaves the selection, and the other selected items
                // stay in it.
                if (!item->isVisible()) {
                    context.selection->Remove(item);
                }
            }
        }
        ImGui::PopID();
    }
    ImGui::PopID();
}

void HierarchyView::handleStageDragDrop(Identifiable* object, RowState& row) {
    // Goes through the concrete type to reach the shared base, because an Identifiable offers only
    // the conversions to group and stage.
    StageGroupable* self = object->isStageGroup() ? static_cast<StageGroupable*>(object->asStageGroup())
                                                  : static_cast<StageGroupable*>(object->asStage());
    beginDragSource(object->isStageGroup() ? HierarchyDrop::kStageGroupPayload : HierarchyDrop::kStagePayload, object);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    if (!ImGui::BeginDragDropTarget()) {
        return;
    }
    HierarchyDropState& drop = row.drop;
    // A drag carries one payload type, so at most one of the two calls succeeds. Either kind may
    // hover either row; StageFlags decides what is allowed.
    if (acceptDrop(HierarchyDrop::kStagePayload, drop) || acceptDrop(HierarchyDrop::kStageGroupPayload, drop)) {
        Identifiable* source = drop.source;
        StageGroupable* dragged = source && source->isStageGroup()
                                      ? static_cast<StageGroupable*>(source->asStageGroup())
                                  : source ? static_cast<StageGroupable*>(source->asStage())
                                           : nullptr;
        const int32_t flags = alive(dragged) ? HierarchyDrop::StageFlags(dragged, self) : 0;
        // Flags of 0 skip both the indicator and the drop, so a refused row gives no sign that it
        // could take the payload.
        if (flags) {
            drop.position = HierarchyDrop::PositionFor(min.y, max.y, ImGui::GetMousePos().y, flags, &drop.lineY);
            drawIndicator(drop, flags, min, max);
            if (delivered()) {
                drop.target = object;
                HierarchyDrop::DropStage(dragged, self, drop.position);
            }
        }
    }
    ImGui::EndDragDropTarget();
}

// A layer row takes two kinds of payload: another layer, which is placed before or after it, and
// an item, which moves into it.
void HierarchyView::handleLayerDragDrop(Layer* layer, RowState& row) {
    beginDragSource(HierarchyDrop::kLayerPayload, layer);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    if (!ImGui::BeginDragDropTarget()) {
        return;
    }
    HierarchyDropState& drop = row.drop;
    if (acceptDrop(HierarchyDrop::kLayerPayload, drop)) {
        drop.position =
            HierarchyDrop::PositionFor(min.y, max.y, ImGui::GetMousePos().y, HierarchyDrop::BeforeAfter, &drop.lineY);
        drawIndicator(drop, HierarchyDrop::BeforeAfter, min, max);
        // The payload is a bare pointer taken when the drag began, so the source may have been
        // removed since; it is checked before its type is asked for.
        if (delivered() && alive(drop.source) && drop.source->asLayer()) {
            drop.target = layer;
            HierarchyDrop::DropLayer(drop.source->asLayer(), layer, drop.position);
        }
    } else if (acceptDrop(HierarchyDrop::kItemPayload, drop)) {
        // For an item the position only drives the indicator; DropItemOnLayer is not told it, so
        // dropping above or below the centre has the same effect.
        drop.position =
            HierarchyDrop::PositionFor(min.y, max.y, ImGui::GetMousePos().y, HierarchyDrop::BeforeAfter, &drop.lineY);
        drawIndicator(drop, HierarchyDrop::BeforeAfter, min, max);
        if (delivered() && alive(drop.source) && drop.source->asItem()) {
            drop.target = layer;
            HierarchyDrop::DropItemOnLayer(drop.source->asItem(), layer);
        }
    }
    ImGui::EndDragDropTarget();
}

// Items take only other items, before or after themselves. The indicator shows during the hover,
// while the drop itself waits for delivery and a source that is still alive.
void HierarchyView::handleItemDragDrop(Item* item, RowState& row) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    if (ImGui::BeginDragDropTarget()) {
        HierarchyDropState& drop = row.drop;
        if (acceptDrop(HierarchyDrop::kItemPayload, drop)) {
            drop.position = HierarchyDrop::PositionFor(min.y, max.y, ImGui::GetMousePos().y, HierarchyDrop::BeforeAfter,
                                                       &drop.lineY);
            drawIndicator(drop, HierarchyDrop::BeforeAfter, min, max);
            if (delivered() && alive(drop.source) && drop.source->asItem()) {
                drop.target = item;
                HierarchyDrop::DropItemOnItem(drop.source->asItem(), item, drop.position);
            }
        }
        ImGui::EndDragDropTarget();
    }
    // The row's node is still the last item here, since a drop target submits none, so the drag
    // attaches to the row.
    beginDragSource(HierarchyDrop::kItemPayload, item);
}

namespace {

// The frame of both popups: centred, wide spacing, the modal titled with the add glyph, its id pushed and the
// "Name" field. False (nothing to close) while the popup is not open; otherwise `endNamePopup` follows.
bool beginNamePopup(const char* text, const char* key, std::string& name) {
    // Set every frame, with the window's own centre as pivot, so the popup stays centred when its
    // automatic size changes.
    ImGui::SetNextWindowPos(displayCentre(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x * 2.0f, spacing.y * 2.0f));
    char title[96];
    // The part from ### on must equal the string render passes to OpenPopup, or the modal never
    // appears. The visible text before it can change freely.
    std::snprintf(title, sizeof title, "%s  %s###%s", kAddGlyph, text, key);
    if (!ImGui::BeginPopupModal(title, nullptr,
                                ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                    ImGuiWindowFlags_AlwaysAutoResize)) {
        // Callers return at once on false and do not call endNamePopup, so the spacing pushed
        // above has to be undone here.
        ImGui::PopStyleVar();
        return false;
    }
    char id[64];
    std::snprintf(id, sizeof id, "##%s", key);
    ImGui::PushID(id);
    // A width of -1 stretches the fields to the right edge. It is undone in popupAnswer, not in
    // endNamePopup, so an open popup must call both.
    ImGui::PushItemWidth(-1.0f);
    ImGui::TextUnformatted("Name");
    Tulm::Widgets::InputText("##input.name", &name);
    return true;
}

// The Cancel and Confirm buttons: -1 for Cancel, +1 for Confirm, 0 for neither. Either closes the popup.
int popupAnswer() {
    // Undoes the item width pushed by beginNamePopup, so this runs exactly once for each frame the
    // popup is open, before endNamePopup.
    ImGui::PopItemWidth();
    char cancel[64];
    char confirm[64];
    std::snprintf(cancel, sizeof cancel, "%s  %s###button.cancel", kCancelGlyph, "Cancel");
    std::snprintf(confirm, sizeof confirm, "%s  %s###button.confirm", kConfirmGlyph, "Confirm");
    int answer = ImGui::Button(cancel, ImVec2(160, 0)) ? -1 : 0;
    ImGui::SameLine();
    if (ImGui::Button(confirm, ImVec2(160, 0))) {
        answer = 1;
    }
    if (answer != 0) {
        // This only marks the popup as closed; the rest of the frame still runs, and the caller
        // must still call endNamePopup.
        ImGui::CloseCurrentPopup();
    }
    return answer;
}

// Undoes in reverse order what beginNamePopup left open: the id, the popup and the spacing. It may
// be called only after beginNamePopup has returned true.
void endNamePopup() {
    ImGui::PopID();
    ImGui::EndPopup();
    ImGui::PopStyleVar();
}

} // namespace

// Asks for a name and a template and creates the stage on Confirm. It is called every frame and
// returns at once while the popup is closed.
void HierarchyView::renderNewStagePopup() {
    if (!beginNamePopup("New Stage", "popup.stage.new", newStageName)) {
        return;
    }
    ImGui::TextUnformatted("Template");
    const std::vector<std::string> names = StageTemplateRegistry::names();
    if (!names.empty()) {
        // The choice is emptied after each answer, so the next opening starts from the first
        // registered template. With no templates registered, the combo is left out and the choice
        // stays as it was.
        if (newStageTemplate.empty()) {
            newStageTemplate = names.front();
        }
        if (Tulm::Widgets::BeginCombo("##combo.type", newStageTemplate.c_str())) {
            for (const std::string& name : names) {
                if (ImGui::Selectable(name.c_str(), name == newStageTemplate)) {
                    newStageTemplate = name;
                }
            }
            Tulm::Widgets::EndCombo();
        }
    }
    const int answer = popupAnswer();
    if (answer > 0) {
        // The template's stage comes in as one undoable step.
        if (Stage* stage = StageAction::CreateStageFromTemplate(newStageTemplate, project)) {
            // An empty name falls back to the template's: with no name typed and a template called
            // "Basic", the stage is called "Basic".
            stage->name = newStageName.empty() ? newStageTemplate : newStageName;
            stage->touch();
        }
    }
    // Cancel and Confirm both reset the fields, unlike the layer popup, which keeps its name after
    // Confirm.
    if (answer != 0) {
        newStageName.clear();
        newStageTemplate.clear();
    }
    endNamePopup();
}

// Asks for a name and adds a shape layer to the given stage, which the caller has already found to
// be alive. Only Cancel clears the name.
void HierarchyView::renderNewLayerPopup(Stage* stage) {
    if (!beginNamePopup("New Layer", "popup.layer.new", newLayerName)) {
        return;
    }
    const int answer = popupAnswer();
    if (answer < 0) {
        newLayerName.clear();
    } else if (answer > 0) {
        // The name stays for the next layer.
        if (Layer* layer = stage->createLayer(newLayerName, UINT64_MAX, true)) {
            layer->setLayerType(LayerType::Shape);
            // Keeps every channel at 0.25 or above, so a new layer is never near black. A rand()
            // of 1073741824 is half the divisor and gives 0.25 + 0.75 * 0.5 = 0.625.
            const auto channel = [] { return 0.25f + 0.75f * static_cast<float>(std::rand()) / 2147483648.0f; };
            layer->color = float3(channel(), channel(), channel());
        }
    }
    endNamePopup();
}

} // namespace Tulm::Studio::IntegrationUI
