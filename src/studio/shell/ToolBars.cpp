// The tool bar under the menu bar and the layer toggles of the status bar.
#include "studio/core/GlobalContext.h"

#include "studio/widgets/ButtonBar.h"
#include "studio/core/ExpansionRegistry.h"
#include "studio/core/Preference.h"
#include "studio/core/ShortcutManager.h"
#include "studio/editing/ToolRules.h"
#include "studio/editing/ViewAction.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/core/TypeTables.h"

#include "Tulm/UI/Icons.h"

#include <imgui.h>

#include <memory>

namespace Tulm::Studio {

using IntegrationUI::TranslatedText;

namespace {

// A layout or tool button: its icon, the layout mode or tool it selects, its caption and its chord.
struct BarButton {
    const char* icon;
    int32_t value;
    const char* caption;
    // Must match the registered chord text exactly, since it is the key under which the shortcut
    // is looked up.
    const char* chord;
};

// The values skip modes 3 and 4, which have no button. Mode and chord repeat the pairs registered
// with the shortcuts.
constexpr BarButton kLayouts[] = {
    {Icons::LayoutPerspective, 0, "1-View Layout (Persp)", "MOD+1"},
    {Icons::LayoutTop, 1, "1-View Layout (Top)", "MOD+2"},
    {Icons::LayoutTwo, 2, "2-View Layout (Persp/Top)", "MOD+3"},
    {Icons::LayoutThree, 5, "3-View Layout (Persp/Top/Front)", "MOD+4"},
    {Icons::LayoutFour, 6, "4-View Layout (Persp/Top/Front/Right)", "MOD+5"},
};

// The order here is the order on the bar and differs from the tool numbers. The first seven form
// one run and the last three stand apart, so moving an entry across that border also means
// changing the 7 in RenderToolBar.
constexpr BarButton kTools[] = {
    {Icons::NavigationMode, 0, "Navigation Mode", "A"},
    {Icons::Link, 9, "Link Mode", "C"},
    {Icons::ShapeDrawingMode, 1, "Shape Drawing Mode", "P"},
    {Icons::RectangleDrawingMode, 2, "Rectangle Drawing Mode", "M"},
    {Icons::EllipseDrawingMode, 3, "Ellipse Drawing Mode", "O"},
    {Icons::ShapeStampingMode, 4, "Shape Stamping Mode", "U"},
    {Icons::ShapeEditingMode, 6, "Shape Editing Mode", "V"},
    {Icons::POIStampingMode, 7, "POI Stamping Mode", "T"},
    {Icons::GraphDrawingMode, 5, "Graph Drawing Mode", "N"},
    {Icons::LabelingMode, 8, "Object Labeling Mode", "L"},
};

struct ToggleButton {
    const char* icon;
    const char* caption;
    const char* chord;
};

// RenderToolBar fills its `selected` array in this same order and addresses the entries by index,
// so the two have to be reordered together.
constexpr ToggleButton kToggles[] = {
    {Icons::LayerLock, "Layer-Locked Selection Toggle", "\\"},
    {Icons::StageLock, "Stage-Locked Rendering Toggle", "`"},
    {Icons::AutoFocus, "Auto-Focusing Toggle", ";"},
    {Icons::MeasuringHelper, "Measuring Helper Toggle", "'"},
    {Icons::Tilemap, "Tilemap Toggle", "/"},
};

constexpr const char* kLayerCaptions[] = {"Toggle Object Layers",      "Toggle Reference Layers",
                                          "Toggle Shape Layers",       "Toggle Symbol Layers",
                                          "Toggle Route Layers",       "Toggle Street View Layers",
                                          "Toggle Labeling Layers"};
// Entry k belongs to layer group k + 1, the number the chord toggles.
constexpr const char* kLayerChords[] = {"1", "2", "3", "4", "5", "6", "7"};

// Pushes two style variables, which the caller has to take off again with PopStyleVar(2).
void pushBarStyle() {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
}

void spacer() {
    ImGui::SameLine();
    ImGui::TextUnformatted("    ");
    ImGui::SameLine();
}

// The bars are static and keep their contents between frames, so each group starts by emptying
// them. Button indices then begin at 0 again, which the tooltip loops rely on.
void startGroup(ButtonBar& bar) {
    bar.buttons.clear();
    bar.hits.clear();
}

void setSize(ButtonBar& bar, float height) {
    // The vertical padding is subtracted once: a bar 40 high with a padding of 8 gets buttons of
    // 32 by 32.
    const float side = height - ImGui::GetStyle().WindowPadding.y;
    bar.buttonSize[0] = side;
    bar.buttonSize[1] = side;
}

// The display text of a chord as the shortcut hints print it; the chord itself when nothing is registered.
const char* chordText(const char* chord) {
    ShortcutManager& shortcuts = ShortcutManager::main();
    const char* label = shortcuts.label(shortcuts.indexOf(chord));
    return label ? label : chord;
}

} // namespace

std::array<float, 2> GlobalContext::GetToolButtonSize() const {
    // The same formula as in setSize; the two must agree for the reported size to match the drawn
    // buttons.
    const float side = toolBarHeight - ImGui::GetStyle().WindowPadding.y;
    return {side, side};
}

void GlobalContext::RenderToolBar() {
    pushBarStyle();
    // One bar object serves the layout, tool and toggle groups in turn. A group's tooltips have to
    // be handled before the next group empties it.
    static ButtonBar bar("bar.tool");
    setSize(bar, toolBarHeight);

    startGroup(bar);
    const int32_t layoutMode = GetInt("screen.layout.mode", 0);
    for (const BarButton& button : kLayouts) {
        bar.addButton(button.icon, layoutMode == button.value, true);
        // Compares addresses to find the last entry, which ends the row; the others keep their
        // successor on the same line.
        bar.buttons.back().sameLine = &button != &kLayouts[std::size(kLayouts) - 1];
    }
    bar.render();
    for (size_t i = 0; i < std::size(kLayouts); ++i) {
        // Each tooltip may fire nothing; the mode is read again after a click changed it.
        if (bar.renderTooltipText(i, TranslatedText(kLayouts[i].caption), chordText(kLayouts[i].chord))) {
            // Layout buttons set the mode directly on a click. The tool and toggle buttons below
            // hand their chord to renderTooltip instead and handle no result here.
            SetLayoutMode(kLayouts[i].value);
        }
    }
    spacer();

    startGroup(bar);
    const auto addTool = [&](size_t k, bool sameLine) {
        const BarButton& tool = kTools[k];
        // A tool appears selected when its number equals the current interaction mode; the last
        // argument says whether it can be used at present.
        bar.addButton(tool.icon, interactionMode == tool.value, IntegrationUI::IsToolAvailable(tool.value));
        bar.buttons.back().sameLine = sameLine;
    };
    for (size_t k = 0; k < 7; ++k) {
        // Index 6 ends the run, so it is the only one of the seven without a successor on its
        // line.
        addTool(k, k + 1 < 7);
    }
    bar.render();
    // The list is not emptied between these renders, so indices 0 to 9 still match kTools in the
    // tooltip loop that follows.
    for (size_t k = 7; k < std::size(kTools); ++k) {
        spacer();
        addTool(k, false);
        bar.render();
    }
    for (size_t k = 0; k < std::size(kTools); ++k) {
        bar.renderTooltip(k, TranslatedText(kTools[k].caption), kTools[k].chord);
    }
    spacer();
    ExpansionRegistry::instance().renderToolBar();

    startGroup(bar);
    // The first entry is inverted: its button is shown selected while the flag "layer.lock" is
    // off. The other flags are taken as they are.
    const bool selected[] = {!GetFlag("layer.lock", false), GetFlag("stage.lock", false),
                             GetFlag("auto.focus", false), GetFlag("helper.measure", false),
                             IntegrationUI::ViewAction::IsTilemapShown()};
    for (size_t k = 0; k < 3; ++k) {
        bar.addButton(kToggles[k].icon, selected[k], true);
        bar.buttons.back().sameLine = true;
    }
    spacer();
    bar.addButton(kToggles[3].icon, selected[3], true);
    bar.render();
    spacer();
    bar.addButton(kToggles[4].icon, selected[4], true);
    bar.render();
    for (size_t k = 0; k < std::size(kToggles); ++k) {
        // Comes after all five buttons were added, so that k addresses both the button and its
        // table entry.
        bar.renderTooltip(k, TranslatedText(kToggles[k].caption), kToggles[k].chord);
    }
    ImGui::PopStyleVar(2);
}

void GlobalContext::RenderStatusBar() {
    pushBarStyle();
    static ButtonBar bar("bar.status");
    setSize(bar, statusBarHeight);
    startGroup(bar);
    // Returns how many colours were pushed; that number is needed for the pop after rendering.
    const int colours = bar.pushDimmedStyle();
    for (int type = 1; type <= 7; ++type) {
        // Without a preference object, or with no entry for the group, the button is shown
        // unselected.
        const bool* visible = preference ? preference->layerGroupVisible(type) : nullptr;
        bar.addButton(IntegrationUI::GetLayerTypeIcon(type), visible && *visible, true);
        bar.buttons.back().sameLine = type < 7;
    }
    // Called after the last button is added and before rendering, as the position depends on the
    // width of the whole row.
    bar.alignRight(0.0f);
    bar.render();
    ImGui::PopStyleColor(colours);
    // The bar outlives the frame, so the flag would otherwise carry over into the next one.
    bar.dimUnselected = false;
    for (size_t k = 0; k < std::size(kLayerCaptions); ++k) {
        bar.renderTooltip(k, TranslatedText(kLayerCaptions[k]), kLayerChords[k]);
    }
    ImGui::PopStyleVar(2);
    ExpansionRegistry::instance().renderStatusBar();
}

void GlobalContext::InstallBars() {
    // The three callbacks capture this object as a raw pointer and are stored in its own members,
    // so it must stay at its address while they can run.
    menuBarContent = [this] { RenderMenuBar(); };
    toolBarContent = [this] { RenderToolBar(); };
    statusBarContent = [this] { RenderStatusBar(); };
}

} // namespace Tulm::Studio
