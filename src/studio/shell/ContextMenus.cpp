/*
 * Opens and draws the editor's two right-click popups with Dear ImGui, once per UI frame. The
 * frame function first decides whether a popup opens: a stage or group left in the global context
 * under a request key opens the hierarchy menu, otherwise a right-button release over the bare
 * scene opens the scene menu. It then runs both menu renderers, which return at once while their
 * popup is closed. The hierarchy menu looks its target up again in each frame, and the scene menu
 * picks its sections from the type bits of the current selection. Entries hand the selected
 * objects to the editing actions or push an undoable command.
 */
#include "studio/shell/ContextMenus.h"

#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "studio/core/ActionSupport.h"
#include "studio/editing/AnnotationAction.h"
#include "studio/editing/CameraAction.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/GlobalContext.h"
#include "studio/editing/POIAction.h"
#include "studio/core/POICategoryTable.h"
#include "studio/shell/SceneBackdrop.h"
#include "studio/editing/ShapeAction.h"
#include "studio/editing/StageAction.h"
#include "studio/editing/StageStylePresets.h"
#include "studio/editing/StageViewAction.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/core/TypeTables.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPlanObjectTransformMultiple.h"
#include "studio/commands/CommandText.h"
#include "studio/commands/ItemActionMoveSelectedTo.h"
#include "studio/commands/RotatePanel.h"
#include "studio/document/AnnotationItem.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/ScratchText.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"
#include "studio/document/TypeFactoryRegistry.h"

#include <imgui.h>

#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

namespace Tulm::Studio::IntegrationUI {

namespace {

// ImGui finds a popup by this string hashed with the ID stack, so the opening call and the drawing
// call need the same text at the same stack level. Both happen inside ContextMenus::render,
// outside any PushID.
constexpr const char* kHierarchyPopup = "##context.menu.hierarchy";
constexpr const char* kScenePopup = "##context.menu.scene";
// Item kinds as Stage::AcceptingLayers takes them. They are plain numbers, not the type bits that
// sceneSections compares, so the two must not be mixed.
constexpr int32_t kItemTypePOI = 6;
constexpr int32_t kItemTypeGeometry = 5;

uint32_t typeBit(const char* name) {
    return TypeFactoryRegistry::instance().typeBitByName(name);
}

// The mask is built at the first call and then kept, so the four types have to be registered
// before a menu or sceneSections first asks for it.
uint32_t plannableMask() {
    static const uint32_t mask =
        typeBit("GeometryItem") | typeBit("POIItem") | typeBit("GraphNodeItem") | typeBit("GraphEdgeItem");
    return mask;
}

// An object of the current project that is still alive; stored pointers are tested without being called first.
Identifiable* liveObject(void* stored) {
    Project* project = GlobalContext::Instance()->project;
    // A cast from void* adjusts no address, so the pointer must have been stored as an
    // Identifiable*, not as a pointer to a derived class.
    auto* object = static_cast<Identifiable*>(stored);
    // The order of the tests matters: evaluation stops at the first failure, so checkAlive only
    // gets a pointer that the project still has registered.
    if (!project || !object || !project->isRegistered(object) || !Statable::checkAlive(object)) {
        return nullptr;
    }
    return object;
}

// ImGui takes the entry's ID from the part after ###, so two objects with the same name stay
// separate entries and a rename does not change the ID. An object named Hall with id 42 gives the
// glyph, two spaces and "Hall###42". The text sits in a ScratchText buffer and is passed straight
// to ImGui, not kept.
const char* objectLabel(const char* glyph, const Identifiable& object) {
    char* label = ScratchText::next();
    std::snprintf(label, ScratchText::Capacity, "%s  %s###%d", glyph, object.displayName(), object.id);
    return label;
}

// Draws the entries for one stage. The caller passes a stage that liveObject has just confirmed,
// and each chosen entry acts on it at once, inside the UI frame.
void stageSection(Stage& stage) {
    Project* project = GlobalContext::Instance()->project;
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Select, "Select..", "stage.select"))) {
        if (ImGui::MenuItem(TranslatedLabel(Icons::Plannable, "Plannable", "stage.select.plannable"))) {
            StageAction::SelectPlannable(&stage);
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Style, "Style", "stage.style"))) {
        if (ImGui::BeginMenu(TranslatedLabel(Icons::StylePreset, "Preset", "stage.style.preset"))) {
            if (ImGui::MenuItem(TranslatedLabel(Icons::StylePreset, "Default", "stage.style.preset.default"))) {
                StageStyle::applyDefault(&stage);
            }
            for (const char* preset : {"WarmGray", "CoolGray", "LightGray", "LightBlue", "LightPink", "LightBeige",
                                       "LightGreen", "DarkGray", "DarkBlue", "Custom1", "Custom2", "Custom3"}) {
                // The translation key is put together from the preset's name: "LightBlue" gives
                // "stage.style.preset.LightBlue". A name added to the list therefore needs a key
                // of that form for its translation.
                char* key = ScratchText::next();
                std::snprintf(key, ScratchText::Capacity, "stage.style.preset.%s", preset);
                if (ImGui::MenuItem(TranslatedLabel(Icons::StylePreset, preset, key))) {
                    // The view makes the comparisons below go by characters; comparing the const
                    // char* itself would compare addresses.
                    const std::string_view name(preset);
                    // Two presets have functions of their own, and the remaining names reach
                    // applyPreset unchanged, so a name added to the list must be one that
                    // applyPreset knows.
                    if (name == "WarmGray") {
                        StageStyle::applyWarmGray(&stage);
                    } else if (name == "CoolGray") {
                        StageStyle::applyCoolGray(&stage);
                    } else {
                        StageStyle::applyPreset(&stage, name);
                    }
                }
            }
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(TranslatedLabel(Icons::Randomize, "Randomize", "stage.style.randomize"))) {
            if (ImGui::MenuItem(TranslatedLabel(Icons::Randomize, "Pastel", "stage.style.randomize.pastel"))) {
                StageStyle::randomizePastel(&stage);
            }
            if (ImGui::MenuItem(TranslatedLabel(Icons::Randomize, "Normal", "stage.style.randomize.normal"))) {
                StageStyle::randomizeNormal(&stage);
            }
            if (ImGui::MenuItem(TranslatedLabel(Icons::Randomize, "Neon", "stage.style.randomize.neon"))) {
                StageStyle::randomizeNeon(&stage);
            }
            if (ImGui::MenuItem(TranslatedLabel(Icons::Randomize, "Colorize", "stage.style.randomize.colorize"))) {
                StageStyle::randomizeColorize(&stage);
            }
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    ImGui::Separator();
    // False without a project. BeginMenu returns false for a disabled entry, so the loop below,
    // which reads project->stages, is not reached with a null project.
    const bool several = project && project->stages.size() > 1;
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Merge, "Merge Into..", "stage.merge.into"), several)) {
        for (Stage* other : project->stages) {
            // The stage cannot be merged with itself, and a removed stage can still stand in the
            // list, so both are passed over. MenuItem comes last in the condition because calling
            // it is what draws the entry.
            if (other != &stage && other && !other->isRemoved() && ImGui::MenuItem(objectLabel(Icons::Merge, *other))) {
                StageAction::MergeStage(other, &stage);
            }
        }
        ImGui::EndMenu();
    }
}

void groupSection(StageGroup& group) {
    if (ImGui::MenuItem(TranslatedLabel(Icons::Ungroup, "Ungroup", "stage.group.ungroup"))) {
        StageAction::Ungroup(&group, false);
    }
}

// The rotate panel's state is one shared instance, which flip also reads for its pivot mode. The
// pushed ID keeps the entries here apart from equal labels in other sections.
void plannableSection(Selection& selection) {
    ImGui::PushID("plannable");
    RotatePanelState& panel = RotatePanelState::instance();
    // Set ahead of the panel, so that in a frame where the Rotate sub-menu is closed, and the
    // panel is not drawn, finishFrame still finds the slider released.
    panel.sliderReleased = true;
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Rotate, "Rotate", "plannable.rotate"))) {
        RenderRotatePanel(panel, selection);
        ImGui::EndMenu();
    }
    // Runs whether or not the sub-menu is open, which lets a rotation end even when the menu
    // closes over it.
    panel.finishFrame();
    ImGui::PopID();
}

// The identity with one axis mirrored.
mat4 mirror(int axis) {
    mat4 matrix;
    // The entry lies on the diagonal, so it does not matter which index is the row. With axis 2, a
    // point at z = 3 goes to z = -3 while x and y stay.
    matrix[axis][axis] = -1.0;
    return matrix;
}

// Mirrors the selection as an undoable step, about the pivot last chosen in the rotate panel. The
// group is a local object that lasts until the function returns, so the command is pushed and
// carried out while the group is open.
void flip(Selection& selection, const char* name, const mat4& matrix) {
    CommandManager& manager = MapCommands();
    CommandGroup group(manager, commandText(name), Icons::Flip);
    manager.push<CommandPlanObjectTransformMultiple>(selection, matrix, RotatePanelState::instance().pivotMode)
        ->redo();
}

// Draws one entry per layer and calls `pick` for the one clicked. A null `glyph` gives each layer
// the icon of its own type, and a null `skip` leaves out no layer. `pick` is called before this
// function returns, which is why callers can capture their locals by reference.
void layerEntries(const std::vector<Layer*>& layers, const Layer* skip, const char* glyph,
                  const std::function<void(Layer*)>& pick) {
    for (Layer* layer : layers) {
        if (layer && layer != skip && ImGui::MenuItem(objectLabel(glyph ? glyph : GetLayerTypeIcon(layer->layerType),
                                                                  *layer))) {
            pick(layer);
        }
    }
}

void geometrySection(Selection& selection) {
    ShapeOperationContext context;
    context.targetLayer = selection.currentLayer();
    // A copy made before the entries are drawn: an action that changes the selection leaves the
    // list it was handed as it was.
    const std::vector<Identifiable*> selected = selection.list();
    if (ImGui::BeginMenu(TranslatedLabel(Icons::BooleanOperation, "Boolean Operation", "bool.op"))) {
        if (ImGui::MenuItem(TranslatedLabel(Icons::Union, "Union", "bool.op.union"))) {
            ShapeAction::Union(context, selected, false);
        }
        if (ImGui::MenuItem(TranslatedLabel(Icons::Intersection, "Intersection", "bool.op.intersection"))) {
            ShapeAction::Intersection(context, selected, false);
        }
        if (ImGui::MenuItem(TranslatedLabel(Icons::Difference, "Difference", "bool.op.difference"))) {
            ShapeAction::Difference(context, selected, false);
        }
        if (ImGui::MenuItem(
                TranslatedLabel(Icons::SymmetricDifference, "Symmetric Difference", "bool.op.symmetric.difference"))) {
            ShapeAction::SymmetricDifference(context, selected, false);
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(TranslatedLabel(Icons::AlignLeft, "Align", "align"))) {
        // One alignment: axis 0 is x and axis 2 is z, while side -1, 0 and 1 stand for the low
        // end, the middle and the high end of that axis. Top is axis 2 with side -1, the lowest z,
        // because north is -z.
        struct Side {
            const char* text;
            const char* key;
            int axis;
            int side;
        };
        // The plan's up is -z (north).
        constexpr Side kSides[] = {{"Left", "align.left", 0, -1},  {"Center", "align.center", 0, 0},
                                   {"Right", "align.right", 0, 1}, {"Top", "align.top", 2, -1},
                                   {"Middle", "align.middle", 2, 0}, {"Bottom", "align.bottom", 2, 1}};
        for (const Side& side : kSides) {
            if (ImGui::MenuItem(TranslatedLabel(Icons::AlignLeft, side.text, side.key))) {
                ShapeAction::Align(context, selected, side.axis, side.side);
            }
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Division, "Division Operation", "division.op"))) {
        if (ImGui::MenuItem(TranslatedLabel(Icons::Division, "Divide Horizontally", "division.op.horizontal"))) {
            // The two counts multiply to the number of parts: 2 and 1 or 1 and 2 give halves in
            // one direction or the other, and 2 and 2 give the quarters.
            ShapeAction::Divide(context, selected, 2, 1);
        }
        if (ImGui::MenuItem(TranslatedLabel(Icons::Division, "Divide Vertically", "division.op.vertical"))) {
            ShapeAction::Divide(context, selected, 1, 2);
        }
        if (ImGui::MenuItem(TranslatedLabel(Icons::Division, "Divide Into Quarters", "division.op.quarters"))) {
            ShapeAction::Divide(context, selected, 2, 2);
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::Buffer, "Buffer Operation", "buffer.op"))) {
        // Unlike its neighbours this entry passes no list of objects, only the context with its
        // target layer.
        ShapeAction::OpenBufferBox(context);
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::Cascade, "Cascade", "cascade"))) {
        ShapeAction::Cascade(context, selected);
    }
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Flip, "Flip", "flip"))) {
        if (ImGui::MenuItem(TranslatedLabel(Icons::Flip, "Flip Vertically", "flip.vertical"))) {
            // The plan lies in x and z, so a vertical flip mirrors axis 2 and a horizontal one
            // mirrors axis 0. Axis 1 is the height and is not flipped here.
            flip(selection, "Shape - Flip Vertically", mirror(2));
        }
        if (ImGui::MenuItem(TranslatedLabel(Icons::Flip, "Flip Horizontally", "flip.horizontal"))) {
            flip(selection, "Shape - Flip Horizontally", mirror(0));
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::Originate, "Originate", "originate"))) {
        ShapeAction::Originate(context, selected);
    }
    Stage* stage = selection.currentStage();
    // Without a current stage the list is empty, which disables the sub-menu that would offer it
    // instead of needing a null test there.
    const std::vector<Layer*> poiLayers = stage ? stage->AcceptingLayers(kItemTypePOI) : std::vector<Layer*>{};
    if (ImGui::BeginMenu(TranslatedLabel(Icons::POI, "POI", "poi"))) {
        if (ImGui::BeginMenu(TranslatedLabel(Icons::Layer, "Generate And Link To..", "poi.generate.and.link.to"),
                             !poiLayers.empty())) {
            layerEntries(poiLayers, nullptr, nullptr,
                         [&](Layer* layer) { ShapeAction::GenerateLinkedPOIs(selected, layer); });
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    const std::vector<Layer*> shapeLayers =
        stage ? stage->AcceptingLayers(kItemTypeGeometry) : std::vector<Layer*>{};
    if (ImGui::BeginMenu(TranslatedLabel(Icons::MoveTo, "Move To..", "move.to"), !shapeLayers.empty())) {
        // The current layer is left out, so it is not offered as a destination.
        layerEntries(shapeLayers, selection.currentLayer(), nullptr,
                     [&](Layer* layer) { ItemAction::MoveSelectedTo(selection, layer); });
        ImGui::EndMenu();
    }
}

// Reduces table records to the code and label that the category entries need, in the same order.
// Each record is read without a null test, so the lists passed in must hold no null pointers.
std::vector<POIAction::CategoryEntry> categoryEntries(const std::vector<POICategory*>& records) {
    std::vector<POIAction::CategoryEntry> entries;
    entries.reserve(records.size());
    for (const POICategory* record : records) {
        entries.push_back({record->code, record->label});
    }
    return entries;
}

void poiSection(Selection& selection) {
    const std::vector<Identifiable*> selected = selection.list();
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Category, "Set Category As..", "category"))) {
        POICategoryTable& table = POICategoryTable::instance();
        // The flags stay: the category selector takes fresh copies of its own when it sees them.
        if (table.flags & POICategoryTable::AllFlags) {
            // Has to come before the bookmarks and recents are read below, or the menu would show
            // outdated lists. Because the flags are left set, it can run again in each frame this
            // sub-menu is open until someone else clears them.
            table.rebuildLists();
        }
        if (ImGui::BeginMenu(TranslatedLabel(Icons::Bookmarked, "Bookmark", "category.bookmark"))) {
            POIAction::RenderCategoryItems(categoryEntries(table.bookmarks), selected);
            ImGui::EndMenu();
        }
        if (ImGui::BeginMenu(TranslatedLabel(Icons::History, "Recent", "category.recent"), !table.recents.empty())) {
            POIAction::RenderCategoryItems(categoryEntries(table.recents), selected);
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    if (ImGui::BeginMenu(TranslatedLabel(Icons::Link, "Link Automatically To..", "link.automatically.to"))) {
        Stage* stage = selection.currentStage();
        // Here the choice is among layers that accept geometry, since the selected POIs look for
        // shapes to link with; the geometry section does the reverse and offers the layers that
        // accept POIs.
        const std::vector<Layer*> layers = stage ? stage->AcceptingLayers(kItemTypeGeometry) : std::vector<Layer*>{};
        if (ImGui::BeginMenu(TranslatedLabel(Icons::Layer, "Generate And Link To..", "poi.generate.and.link.to"),
                             !layers.empty())) {
            layerEntries(layers, nullptr, Icons::Layer,
                         [&](Layer* layer) { POIAction::LinkAutomatically(selected, layer); });
            ImGui::EndMenu();
        }
        ImGui::EndMenu();
    }
    if (ImGui::MenuItem(TranslatedLabel(Icons::Unlink, "Unlink", "unlink"))) {
        POIAction::Unlink(selected);
    }
}

void annotationSection(Selection& selection) {
    Identifiable* first = selection.first();
    // Only the first selected object is used. If there is none or the cast fails, the entry is
    // disabled and MenuItem returns false, so the import is not called with null.
    AnnotationItem* annotation = first ? dynamic_cast<AnnotationItem*>(first) : nullptr;
    if (ImGui::MenuItem(TranslatedLabel(Icons::ImportTemplate, "Import as Template", "annotation.import"), nullptr,
                        false, annotation != nullptr)) {
        AnnotationAction::ImportAsTemplate(annotation);
    }
}

void renderHierarchyMenu() {
    if (!ImGui::BeginPopup(kHierarchyPopup)) {
        return;
    }
    // The target is checked again in each frame, because it can be removed while the popup is
    // open. The popup then stays open with just the entries of the expansions.
    if (Identifiable* target = liveObject(GlobalContext::Instance()->GetObject("item.context.target"))) {
        if (Stage* stage = target->asStage()) {
            stageSection(*stage);
        } else if (StageGroup* group = target->asStageGroup()) {
            groupSection(*group);
        }
    }
    ExpansionRegistry::instance().renderContextMenuHierarchy();
    ImGui::EndPopup();
}

void renderSceneMenu() {
    if (!ImGui::BeginPopup(kScenePopup)) {
        return;
    }
    if (Project* project = GlobalContext::Instance()->project) {
        Selection& selection = project->selection();
        // Read anew in each frame, so the sections follow a selection that changes under the open
        // menu. A selection of POIs alone shows both the plannable and the POI section, in that
        // order.
        const uint32_t sections = ContextMenus::sceneSections(selection.typeBits());
        if (sections & ContextMenus::Plannable) {
            plannableSection(selection);
            ImGui::Separator();
        }
        if (sections & ContextMenus::Geometry) {
            geometrySection(selection);
            ImGui::Separator();
        }
        if (sections & ContextMenus::POI) {
            poiSection(selection);
            ImGui::Separator();
        }
        if (sections & ContextMenus::Annotation) {
            annotationSection(selection);
            ImGui::Separator();
        }
    }
    // These two parts need no project and no selection. Since the camera entries come last, the
    // separator after each section above always has something below it.
    ExpansionRegistry::instance().renderContextMenuScene();
    CameraContextMenuRenderer::render();
    ImGui::EndPopup();
}

} // namespace

// Plannable needs one matching bit, the other sections need the bits to equal a single kind.
// Geometry alone gives Plannable | Geometry, 0x3; geometry mixed with POIs gives 0x1; annotations
// alone give 0x8, as they are not in the plannable mask.
uint32_t ContextMenus::sceneSections(uint32_t bits) {
    uint32_t sections = (bits & plannableMask()) ? uint32_t{Plannable} : 0u;
    // Nothing selected ends here. Going on would let an empty selection equal the bit of any type
    // name that the registry answered with 0.
    if (bits == 0) {
        return sections;
    }
    if (bits == typeBit("GeometryItem")) {
        sections |= Geometry;
    }
    if (bits == typeBit("POIItem")) {
        sections |= POI;
    }
    if (bits == typeBit("AnnotationItem")) {
        sections |= Annotation;
    }
    return sections;
}

void ContextMenus::render() {
    GlobalContext* global = GlobalContext::Instance();
    // The press of the right button already closes an open popup: a click that did so opens nothing.
    static bool pressedOverPopup = false;
    // With these two flags the empty string is no popup name: the call asks for any popup at any
    // level, including those of other windows. It is read before this frame opens one.
    const bool popupOpen = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        // Kept for the release, which usually comes in a later frame. If a menu is open at the
        // press, this becomes true; at the release popupOpen is already false, but the flag still
        // stops the scene menu. The next press with no popup open resets it.
        pressedOverPopup = popupOpen;
    }
    if (void* requested = global->GetObject("item.context.request")) {
        // Clearing the request makes it open the menu once, not in each frame. The pointer moves
        // to the target key, where the hierarchy menu reads it for as long as it is open.
        global->SetObject("item.context.request", nullptr);
        global->SetObject("item.context.target", requested);
        Identifiable* object = liveObject(requested);
        // The requested pointer may be stale or of another kind; then no popup opens, and the
        // request is used up all the same.
        if (object && (object->asStage() || object->asStageGroup())) {
            ImGui::OpenPopup(kHierarchyPopup);
        }
    } else {
        const SceneRect scene = GetSceneRect();
        // The final false turns off clipping to the current ImGui window, so the whole scene
        // rectangle counts.
        if (ImGui::IsMouseHoveringRect(ImVec2(scene.x, scene.y), ImVec2(scene.x + scene.width, scene.y + scene.height),
                                       false)) {
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Middle)) {
                CameraAction::ResetParameter("yaw");
                CameraAction::ResetParameter("pitch");
            }
            // The rectangle test alone would also accept clicks on editor windows that lie over
            // the scene, so the pointer must be over no window at all.
            if (!ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) && !popupOpen && !pressedOverPopup &&
                ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
                ImGui::OpenPopup(kScenePopup);
            }
        }
    }
    // Returns how many style variables it pushed. The same number is popped after both menus, so
    // the compact spacing reaches them and does not leak into what is drawn next.
    const int pushed = Tulm::Widgets::PushCompactSpacing(ImGui::GetFrameHeight());
    renderHierarchyMenu();
    renderSceneMenu();
    ImGui::PopStyleVar(pushed);
}

} // namespace Tulm::Studio::IntegrationUI
