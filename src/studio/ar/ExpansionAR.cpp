/*
 * Connects the AR features to the editor through the hooks of ExpansionBase. The constructor
 * registers type names and the stage template; initialize adds what needs the context, the scene
 * or the window registrar, and guards those parts so that a later call can supply what an earlier
 * one lacked. From then on the project hooks add AR appendices and keep the download list, the
 * render hooks draw menus, tool bar and panels for the tool held in
 * GlobalContext::interactionMode, and the remaining hooks answer by layer, item and asset type,
 * where false leaves the question to the caller.
 */
#include "studio/ar/ExpansionAR.h"

#include "studio/ar/ARDocuments.h"
#include "studio/ar/ARSceneMenu.h"
#include "studio/ar/ARTypeEditors.h"
#include "studio/ar/ARWidgets.h"
#include "studio/ar/AppendixARCustomRange.h"
#include "studio/ar/AppendixARModel.h"
#include "studio/ar/AppendixARProject.h"
#include "studio/ar/AppendixARStage.h"
#include "studio/ar/AudioARItem.h"
#include "studio/ar/CourseActions.h"
#include "studio/ar/DownloadListSaver.h"
#include "studio/ar/LinkInteractionVisitorAR.h"
#include "studio/ar/PanelStampingModeInteractionHandler.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/ar/PathFindingModeInteractionHandler.h"
#include "studio/ar/PopupPOIAtlasGenerator.h"
#include "studio/ar/VideoARItem.h"
#include "studio/core/GlobalContext.h"
#include "studio/core/ShortcutManager.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/core/TypeTables.h"
#include "studio/document/Asset.h"
#include "studio/document/ItemNode.h"
#include "studio/document/ItemType.h"
#include "studio/document/Layer.h"
#include "studio/document/Project.h"
#include "studio/document/Provider.h"
#include "studio/document/SerializerRegistry.h"
#include "studio/editing/ItemAction.h"
#include "studio/editing/LinkInteractionHandler.h"
#include "studio/editing/ToolAction.h"
#include "studio/editing/ToolRules.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/interchange/UnsavedWork.h"
#include "studio/widgets/ButtonBar.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Carto/InfoPanel.h"
#include "Tulm/Core/Logger.h"
#include "Tulm/Scene/Scene.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"

#include <imgui.h>
#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

namespace {

// The category of layer type 5 (Route), which a Tour layer shares in the views' layer filters.
constexpr uint8_t kRouteCategory = 32;

} // namespace

// Uses neither the context nor the scene, so the type names and the template are registered before
// initialize has run.
ExpansionAR::ExpansionAR() {
    registerItemTypeNames();
    registerLayerTypeNames();
    StageTemplateRegistry::add(kStageTourTemplate, arDocumentText(ARDocument::StageTour));
}

void ExpansionAR::registerItemTypeNames() {
    RegisterItemType(ItemType::Video, "Video", Icons::Video);
    RegisterItemType(ItemType::Audio, "Audio", Icons::Audio);
    RegisterItemType(ItemType::Course, "Course", Icons::Course);
    RegisterItemType(ItemType::InfoPanel, "InfoPanel", Icons::InfoPanel);
}

void ExpansionAR::registerLayerTypeNames() {
    RegisterLayerType(LayerType::Tour, "Tour", Icons::Tour);
}

std::string ExpansionAR::stateMachineWindowLabel() {
    std::string label = Icons::StateMachine;
    label += "  ";
    label += TranslatedText("VisualFSM Editor");
    // ImGui derives the window's id only from the part that starts at ###, so the window keeps its
    // place and docking when the language changes the visible title.
    label += "###window.fsm";
    return label;
}

void ExpansionAR::initialize() {
    GlobalContext* global = GlobalContext::Instance();
    Tulm::Node* root = global->mainScene ? global->mainScene->getRoot() : nullptr;
    // pathFindingMode stands for both modes, since they are made together. Without a context or a
    // scene root this part is skipped and a later call can still make them.
    if (global->context && root && !pathFindingMode) {
        // Engine objects: the context owns them for the run.
        pathFindingMode = new PathFindingModeInteractionHandler(global->context);
        pathFindingMode->setParent(root);
        panelStampingMode = new PanelStampingModeInteractionHandler(global->context);
        panelStampingMode->setParent(root);
    }
    if (global->linkHandler) {
        global->linkHandler->registerVisitor<LinkInteractionVisitorAR>();
    }
    // The flag keeps a repeated call from entering the keys twice, which could make one press
    // toggle a tool on and off again.
    if (!shortcutsRegistered) {
        shortcutsRegistered = true;
        ShortcutManager& shortcuts = ShortcutManager::main();
        shortcuts.registerShortcut(
            "I", [](const ShortcutTuple&) { ToggleTool(kPathFindingTool); }, ShortcutManager::PRESSED);
        shortcuts.registerShortcut(
            "K", [](const ShortcutTuple&) { ToggleTool(kPanelStampingTool); }, ShortcutManager::PRESSED);
    }
    // While no registrar is set the flag stays false, so the window can still be registered by a
    // later call.
    if (windowRegistrar && !windowRegistered) {
        windowRegistered = true;
        Tulm::VisualFSM::EditorWindow& editor = Tulm::VisualFSM::EditorWindow::instance();
        // beginWindow and endWindow are handed over here once, so they must be set before the call
        // that registers the window.
        editor.beginWindow = beginWindow;
        editor.endWindow = endWindow;
        windowRegistrar(
            stateMachineWindowLabel(), [] { Tulm::VisualFSM::EditorWindow::instance().update(); },
            [](bool* open) {
                Tulm::VisualFSM::EditorWindow& window = Tulm::VisualFSM::EditorWindow::instance();
                // Null only asks for the state; a pointer sets it first, and the new state is
                // returned.
                if (open) {
                    window.open = *open;
                }
                return window.open;
            });
    }
    // A project loaded before the expansion was told of it has its machines handed over now.
    if (!Tulm::VisualFSM::EditorWindow::instance().hasProject()) {
        AppendixARProject::loadStateMachines(global->project);
    }
    if (global->context) {
        Tulm::Carto::InfoPanel::loadStyles(global->context);
    }
}

void ExpansionAR::render() {
    ARTypeEditors::renderAll();
}

void ExpansionAR::renderToolMenu() {
    // ImGui expects EndMenu only after a BeginMenu that returned true, hence the return for a
    // closed menu.
    if (!ImGui::BeginMenu(MakeIconLabel("AR", "menu.tools.AR", nullptr, -1))) {
        return;
    }
    if (ImGui::MenuItem(MakeIconLabel("Generate POI Atlas", "menu.tools.ar.generate.poi.atlas", nullptr, -1))) {
        PopupPOIAtlasGenerator::open();
    }
    ImGui::EndMenu();
}

void ExpansionAR::renderToolBar() {
    static ButtonBar bar("bar.tool.ar");
    const GlobalContext* global = GlobalContext::Instance();
    // The buttons are square and fill the bar less one vertical padding: a height of 40 with a
    // padding of 8 gives a side of 32.
    const float side = global->toolBarHeight - ImGui::GetStyle().WindowPadding.y;
    bar.buttonSize[0] = side;
    bar.buttonSize[1] = side;
    // The bar is static and outlives the frame, so the buttons are emptied and built anew;
    // otherwise two more would pile up each frame. Rebuilding also picks up the current tool and
    // its availability.
    bar.buttons.clear();
    bar.hits.clear();
    bar.addButton(Icons::InfoPanel, global->interactionMode == kPanelStampingTool, IsToolAvailable(kPanelStampingTool));
    bar.buttons.back().sameLine = true;
    bar.addButton(Icons::PathFindingMode, global->interactionMode == kPathFindingTool,
                  IsToolAvailable(kPathFindingTool));
    bar.render();
    // A click runs the key's entry, so it toggles the tool exactly as the key does.
    bar.renderTooltip(0, TranslatedText("Panel Stamp Mode"), "K");
    // The index is the button's place in the addButton calls above, 0 for panel stamping and 1 for
    // path finding. If that order changes, the texts and keys here must change with it.
    bar.renderTooltip(1, TranslatedText("Path Finding Mode"), "I");
}

bool ExpansionAR::renderToolPanel() {
    const GlobalContext* global = GlobalContext::Instance();
    if (global->interactionMode == kPanelStampingTool) {
        PanelStampingModeInteractionHandler::renderPanel();
        // The selection's panel follows: a panel just stamped is edited there.
        return false;
    }
    if (global->interactionMode != kPathFindingTool) {
        return false;
    }
    // There may be no path finder context even while the tool is active; the panel is then
    // declined as if another tool were in use.
    PathFinderContext* pathFinder = PathFindingModeInteractionHandler::currentContext();
    if (!pathFinder) {
        return false;
    }
    pathFinder->renderPanel();
    // Unlike the stamping tool above, this one claims the panel for itself.
    return true;
}

void ExpansionAR::onObjectCreated(Project*, Identifiable* object) {
    if (!object) {
        return;
    }
    if (object->isStage()) {
        // appendix() is called for its effect and its result is dropped: it attaches the appendix,
        // where findAppendix and hasAppendix only look. The same holds for the branches below.
        object->appendix(typeid(AppendixARStage));
    } else if (object->isModelItem()) {
        object->appendix(typeid(AppendixARModel));
    } else if (object->isGraphNodeItem() || object->isPOIItem()) {
        object->appendix(typeid(AppendixARCustomRange));
    }
}

bool ExpansionAR::removeObject(void*, Identifiable* object) {
    return CourseAction::RemoveCourse(object);
}

void ExpansionAR::addDefaultAppendix(Project* project) {
    // A project that already has AR settings is left alone, so this may run on every load without
    // overwriting what the user configured.
    if (!project || project->hasAppendix(typeid(AppendixARProject))) {
        return;
    }
    // The appendix has to exist before the text is read, because the reader fills an object it is
    // given and does not make one.
    Appendix* appendix = project->appendix(typeid(AppendixARProject));
    DeserializerBase* reader = findProjectReader(typeid(AppendixARProject));
    nlohmann::json document;
    const std::string_view text = arDocumentText(ARDocument::ProjectAppendix);
    // The final false turns exceptions off: malformed text gives a discarded value, which the test
    // below catches together with a missing appendix or reader.
    document = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!appendix || !reader || document.is_discarded()) {
        Tulm::Logger::warn("ExpansionAR::onProjectLoaded() -> the default AR settings cannot be read");
        return;
    }
    // As an import: the configurations get uuids of their own, and the document's references follow them.
    Provider provider;
    provider.setProject(project, Provider::Append);
    reader->deserialize(mostDerived(appendix), &document, &provider, nullptr);
}

void ExpansionAR::onProjectLoaded(Project* project) {
    // The defaults go in before the machines are loaded, so a project that came without AR
    // settings has its appendix by then.
    addDefaultAppendix(project);
    // Only now that the project is the one the editor shows: a file that failed to read must not have replaced
    // the open project's machines.
    AppendixARProject::loadStateMachines(project);
    // Recovered work is not what its file holds: the list beside the file waits for the save.
    if (!UnsavedWork::ChangedUntilSaved(project) && !DownloadListSaver::Exists(project)) {
        // Loading only fills in a missing list. One that exists is kept as it is, even if out of
        // date, until the next save.
        DownloadListSaver::Save(project);
    }
}

void ExpansionAR::onProjectSaved(Project* project) {
    // The result can be dropped, as Save reports its own failures. This has to run after the
    // project file is written, since the list records that file's checksum.
    DownloadListSaver::Save(project);
}

void ExpansionAR::renderContextMenuScene() {
    ARSceneMenu::render(GlobalContext::Instance()->project);
}

bool ExpansionAR::renderEditable(Identifiable* object, void*) {
    Layer* layer = object ? object->asLayer() : nullptr;
    if (!layer) {
        return false;
    }
    // The layer's address keeps the widget ids of different layers apart. No return may come
    // between this and PopID, or the id stack would be left unbalanced.
    ImGui::PushID(layer);
    if (layer->layerType == LayerType::Shape && TranslatedCollapsingHeader("Usage", true)) {
        bool semantic = (layer->usage & 1) != 0;
        if (ImGui::Checkbox(TranslatedLabel("Semantic Area"), &semantic)) {
            // Only the lowest bit belongs to this checkbox and the others are kept: a usage of 6
            // becomes 7 when ticked and 6 again when cleared.
            layer->usage = semantic ? (layer->usage | 1) : (layer->usage & ~1);
        }
    }
    ImGui::PopID();
    // A layer of whatever type counts as handled, even when no section was drawn for it.
    return true;
}

bool ExpansionAR::layerAcceptsItemType(int32_t itemType, const Layer* layer) {
    if (!layer) {
        return false;
    }
    // A Tour layer is settled here and takes courses alone; the three types below belong to Object
    // layers, and other layers take none of them.
    if (layer->layerType == LayerType::Tour) {
        return itemType == ItemType::Course;
    }
    return layer->layerType == LayerType::Object &&
           (itemType == ItemType::Video || itemType == ItemType::Audio || itemType == ItemType::InfoPanel);
}

// These are the two asset types createItemForAsset can turn into items, so the two methods have to
// be changed together.
bool ExpansionAR::layerAcceptsAssetType(int32_t assetType, const Layer* layer) {
    return layer && layer->layerType == LayerType::Object && (assetType == Asset::Audio || assetType == Asset::Video);
}

bool ExpansionAR::setLayerType(Layer* layer) {
    // A layer whose node does not exist yet is also answered with false, and its category is not
    // set.
    if (!layer || layer->layerType != LayerType::Tour || !layer->getNode()) {
        return false;
    }
    layer->getNode()->setVisibilityCategory(kRouteCategory);
    return true;
}

bool ExpansionAR::toolItemType(int32_t tool, int32_t& itemType) {
    // For other tools itemType is left as the caller had it.
    if (tool != kPanelStampingTool) {
        return false;
    }
    itemType = kPanelItemType;
    return true;
}

bool ExpansionAR::createItemForAsset(Asset* asset, Layer* layer, Identifiable*& item, const std::string& itemName) {
    if (!asset || (asset->assetType != Asset::Audio && asset->assetType != Asset::Video)) {
        return false;
    }
    const bool audio = asset->assetType == Asset::Audio;
    // An empty item name falls back to the name of the asset.
    const std::string& name = itemName.empty() ? asset->name : itemName;
    Item* made = audio ? ItemAction::CreateItem(layer, typeid(AudioARItem), ItemType::Audio, name, true)
                       : ItemAction::CreateItem(layer, typeid(VideoARItem), ItemType::Video, name, true);
    ItemAssetable* shown = made ? made->asItemAssetable() : nullptr;
    if (!shown) {
        // The layer does not take the type: nothing was made, and nothing is touched.
        return false;
    }
    // CreateItem is not told of the asset, so the link is made here, and only when the item does
    // not already point to it.
    if (shown->asset.target() != asset) {
        shown->asset.set(asset);
    }
    // Every pending bit is raised before update(), because the asset was assigned after the item
    // was made.
    shown->pendingFlags = 0xFFFFFFFFu;
    shown->update();
    // The caller's pointer is written only on success; each earlier return leaves it unchanged.
    item = shown;
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
