/*
 * Draws the state-machine editor's window and swaps the project behind it. Each frame renderWindow
 * first lets syncCurrent settle which machine is shown, then draws the panes and the menu bar from
 * that one pointer. load and loadEmpty both end in replace, the place here where the old project
 * is let go. New, Open, Undo and Redo in the menus go through the shortcut manager, while the
 * other rows call their functions directly. The canvas, the splitter position and the open flag
 * are kept in the shared EditorWindow, so they outlive a change of project.
 */
#include "studio/fsm/SaveLoadEditor.h"

#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"
#include "Tulm/VisualFSM/Labels.h"
#include "Tulm/VisualFSM/PropertyPanels.h"
#include "Tulm/VisualFSM/ViewOperations.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"
#include "studio/core/FileBrowser.h"
#include "studio/core/ShortcutManager.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/fsm/FSMEditing.h"
#include "studio/fsm/FSMHierarchy.h"
#include "studio/fsm/FSMPopups.h"
#include "studio/fsm/FileAction.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tulm::VisualFSM {

namespace {

using Studio::ShortcutManager;

constexpr float kSplitterWidth = 4.0f;

// The shortcut text of an entry of the editor's shortcuts, for a menu row; null when it has none.
const char* shortcutLabel(const char* text) {
    ShortcutManager& shortcuts = ShortcutManager::get(EditorWindow::kShortcutManager);
    const int32_t index = shortcuts.indexOf(text);
    // A negative index means no entry has this text, and label is asked only for an entry that was
    // found.
    return index < 0 ? nullptr : shortcuts.label(index);
}

// Finds the entry by the same text that the menu row passes to shortcutLabel, so a click and a key
// press run one action.
void invokeShortcut(const char* text) {
    ShortcutManager& shortcuts = ShortcutManager::get(EditorWindow::kShortcutManager);
    shortcuts.invoke(shortcuts.indexOf(text));
}

// Lists the controls for the Help menu, the action on the left and its key in a column at 160.
void renderControlReference() {
    const struct {
        const char* action;
        const char* key;
        // True when the key is a text to look up in the shortcut manager, as with "MOD+Z"; false
        // when it is printed as written, as with "Drag pin to another pin".
        bool shortcut;
    } rows[] = {
        {"Add State", "Z", false},
        {"Add Transition", "Drag pin to another pin", false},
        {"Reconnect Transition", "Drag pin to another pin", false},
        {"Delete Selection(s)", "X", false},
        {nullptr, nullptr, false},
        {"Focus on Screen", "S", true},
        {"Focus on Selection", "F", true},
        {"Reset View", "R", true},
        {nullptr, nullptr, false},
        {"Pan", "Drag   with MMB", false},
        {"Zoom", "Scroll with MMB", false},
        {nullptr, nullptr, false},
        {"Undo", "MOD+Z", true},
        {"Redo", "MOD+Y", true},
    };
    for (const auto& row : rows) {
        // A row without an action stands for a separator line.
        if (!row.action) {
            ImGui::Separator();
            continue;
        }
        ImGui::TextUnformatted(translate(row.action));
        ImGui::SameLine(160.0f);
        const char* key = row.shortcut ? shortcutLabel(row.key) : row.key;
        // A shortcut the manager has no entry for falls back to the text in the table, since null
        // cannot be drawn.
        ImGui::TextUnformatted(key ? key : row.key);
    }
}

} // namespace

SaveLoadEditor& SaveLoadEditor::instance() {
    static SaveLoadEditor editor;
    return editor;
}

// Constructor and destructor are defined here because the header only forward-declares FSMProject,
// and the unique_ptr needs the full type to delete it.
SaveLoadEditor::SaveLoadEditor() = default;
SaveLoadEditor::~SaveLoadEditor() = default;

bool SaveLoadEditor::load(const nlohmann::json& document) {
    std::unique_ptr<FSMProject> next;
    // The document is read into a local project, so a failed read returns before the current
    // project, the history or the canvas has been touched.
    if (!LoadFSMProject(next, document)) {
        return false;
    }
    replace(std::move(next));
    return true;
}

void SaveLoadEditor::loadEmpty() {
    replace(std::make_unique<FSMProject>());
}

void SaveLoadEditor::replace(std::unique_ptr<FSMProject> next) {
    // Commands and open boxes hold plain pointers into the project: they go before it does.
    closeProjectPopups();
    commandManager().clear();
    NodeEditor& canvas = EditorWindow::instance().canvas;
    canvas.clearNodeSelection();
    canvas.clearLinkSelection();
    canvas.setShownFSM(nullptr);
    // Must be null before the assignment below destroys the old project and its machines. It also
    // makes the next syncCurrent take the new project's machine as a new one, even if it lands at
    // the same address.
    shown = nullptr;
    project = std::move(next);
}

void SaveLoadEditor::syncCurrent() {
    if (!project) {
        return;
    }
    FSM* fsm = project->currentFSM("");
    // Only a machine that is already shown returns early. With no current machine the rest runs on
    // every call, which leaves the canvas without a selection.
    if (fsm && fsm == shown) {
        return;
    }
    shown = fsm;
    if (fsm) {
        fsm->editorFlags |= Component::PlaceNodes;
    }
    NodeEditor& canvas = EditorWindow::instance().canvas;
    canvas.clearNodeSelection();
    canvas.clearLinkSelection();
    canvas.paintBackground(1);
}

// Returns early without a window when there is no project, or when the project has no document and
// the box is drawn in its place.
bool SaveLoadEditor::renderWindow() {
    EditorWindow& window = EditorWindow::instance();
    if (!project) {
        return false;
    }
    if (project->noDocument) {
        FileAction::NewVLPROJ(*this);
        return false;
    }
    syncCurrent();
    // Five colours and two style variables are pushed from here and popped by those counts after
    // the window has ended. Another push here needs the matching count raised there.
    ImGui::PushStyleColor(ImGuiCol_CheckMark, ImU32(0xff2fef4a));
    ImGui::PushStyleColor(ImGuiCol_SliderGrab, ImU32(0xff00a551));
    ImGui::PushStyleColor(ImGuiCol_SliderGrabActive, ImU32(0xff00b15a));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImU32(0xff00a551));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImU32(0xff00b15a));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::SetNextWindowSize(ImVec2(1280, 720), ImGuiCond_FirstUseEver);
    if (window.bringToFront) {
        // The request is used up at once, so the window takes the focus for one frame and does not
        // hold on to it. ImGui needs the focus call before the window begins.
        window.bringToFront = false;
        ImGui::SetNextWindowFocus();
    }
    // Read before the window begins, because its close button clears window.open through the
    // pointer. A close during this frame therefore still answers true, and the next call answers
    // false unless the window was opened again.
    const bool wasOpen = window.open;
    // ImGui takes the window's identity from the part after "###", so the title in front can
    // change without losing the saved position and size.
    const char* label = "Visual FSM###window.fsm";
    const bool begun = window.beginWindow ? window.beginWindow(label, &window.open, ImGuiWindowFlags_MenuBar)
                                          : ImGui::Begin(label, &window.open, ImGuiWindowFlags_MenuBar);
    if (begun) {
        // The editor's shortcuts act only while it has the keyboard's focus.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) {
            ShortcutManager::get(EditorWindow::kShortcutManager).update();
        }
        renderPanes();
        // The menu bar is drawn after the panes although it sits above them; the MenuBar flag
        // keeps its place free. An entry that acts at once does so when the panes are already
        // drawn.
        renderMenuBar();
    }
    // Ending stands outside the check on begun, because ImGui wants End after each Begin, also
    // when that answered false for a collapsed window.
    if (window.endWindow) {
        window.endWindow();
    } else {
        ImGui::End();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(5);
    return wasOpen;
}

// The properties pane on the left, the canvas on the right, and the splitter between them.
void SaveLoadEditor::renderPanes() {
    EditorWindow& window = EditorWindow::instance();
    const ImVec2 available = ImGui::GetContentRegionAvail();
    // The width shared by both panes, without the splitter. It is at least 1 because the drag
    // below divides by it. With 1280 available and a split of 0.25, it is 1276 and the left pane
    // gets 319.
    const float width = std::max(available.x - kSplitterWidth, 1.0f);
    const float left = std::clamp(window.split, 0.05f, 0.95f) * width;

    ImGui::BeginChild("###window.fsm.properties", ImVec2(left, 0), false, ImGuiWindowFlags_NoScrollbar);
    // The header names the pane; the strip below it names what the pane shows.
    const bool open = BeginFramedSection(window.sections, keyedLabel("Properties", "window.fsm.properties"),
                                         shown ? propertiesTitle(shown) : "");
    if (open && shown) {
        shown->renderProperties();
    }
    EndFramedSection(window.sections);
    ImGui::EndChild();

    ImGui::SameLine(0, 0);
    // ImGui refuses an invisible button of zero size, hence the height of at least 1.
    ImGui::InvisibleButton("###window.fsm.split", ImVec2(kSplitterWidth, std::max(available.y, 1.0f)));
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
    }
    if (ImGui::IsItemActive() && ImGui::GetIO().MouseDelta.x != 0.0f) {
        // Mouse movement is in pixels and the split is a fraction, so it is divided by the shared
        // width: 319 pixels of 1276 move the split by 0.25. The clamp leaves each pane at least a
        // twentieth.
        window.split = std::clamp(window.split + ImGui::GetIO().MouseDelta.x / width, 0.05f, 0.95f);
        ImGui::MarkIniSettingsDirty();
    }
    ImGui::SameLine(0, 0);

    ImGui::BeginChild("###window.fsm.editor", ImVec2(0, 0), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    NodeEditor& canvas = window.canvas;
    if (shown) {
        shown->renderNode();
    } else {
        // An empty canvas, so that the grid shows.
        canvas.setShownFSM(nullptr);
        canvas.begin();
        canvas.end();
    }
    renderHierarchy(*project);
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0.0f && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
        // Each wheel step changes the zoom by a tenth of its present value: from 1.0, one step up
        // gives 1.1, and one step down from there gives 0.99, not 1.0.
        const float zoom = std::clamp(canvas.zoom() * (1.0f + 0.1f * io.MouseWheel), EditorWindow::kMinZoomByWheel,
                                      EditorWindow::kMaxZoomByWheel);
        canvas.setZoom(zoom, io.MousePos);
    }
    ImGui::EndChild();
}

void SaveLoadEditor::renderMenuBar() {
    EditorWindow& window = EditorWindow::instance();
    // Answers how many style variables it pushed, and that same number is popped at the end,
    // whether or not the menu bar opened.
    const int pushed = Widgets::PushCompactSpacing(ImGui::GetFrameHeight());
    if (ImGui::BeginMenuBar()) {
        if (Widgets::BeginMenu(keyedLabel("File", "menu.file"))) {
            if (Widgets::MenuItem(keyedLabel("New", "menu.file.new"), shortcutLabel("MOD+N"), false, true)) {
                invokeShortcut("MOD+N");
            }
            if (Widgets::MenuItem(keyedLabel("Open", "menu.file.open"), shortcutLabel("MOD+O"), false, true)) {
                invokeShortcut("MOD+O");
            }
            // The row is enabled only while the window has a save hook, and the call below relies
            // on that.
            if (Widgets::MenuItem(keyedLabel("Save", "menu.file.save"), shortcutLabel("MOD+S"), false,
                                  bool(window.saveHook))) {
                window.saveHook(window);
            }
            ImGui::Separator();
            if (Widgets::MenuItem(keyedLabel("Import", "menu.file.import"), nullptr, false, true)) {
                FileAction::Import(*this);
            }
            if (Widgets::BeginMenu(keyedLabel("Export", "menu.file.export"))) {
                if (Widgets::MenuItem(keyedLabel("JSON", "menu.file.export.json"), nullptr, false, true)) {
                    FileAction::Export(*this, 3);
                }
                Widgets::EndMenu();
            }
            ImGui::Separator();
            if (Widgets::MenuItem(keyedLabel("Close", "menu.file.close"), nullptr, false, true)) {
                // Only the flag is cleared: the project, its history and the shown machine stay,
                // so the window can come back as it was.
                window.open = false;
            }
            Widgets::EndMenu();
        }
        Studio::CommandManager& commands = commandManager();
        if (Widgets::BeginMenu(keyedLabel("Edit", "menu.edit"))) {
            if (Widgets::MenuItem(keyedLabel("Undo", "menu.edit.undo"), shortcutLabel("MOD+Z"), false,
                                  commands.canUndo())) {
                invokeShortcut("MOD+Z");
            }
            if (Widgets::MenuItem(keyedLabel("Redo", "menu.edit.redo"), shortcutLabel("MOD+Y"), false,
                                  commands.canRedo())) {
                invokeShortcut("MOD+Y");
            }
            Widgets::EndMenu();
        }
        if (Widgets::BeginMenu(keyedLabel("View", "menu.view"))) {
            // The View rows use the shortcut text only for their label and call the functions
            // themselves. Being enabled only with a machine shown is what allows the dereference
            // below.
            if (Widgets::MenuItem(translate("Focus on Screen"), shortcutLabel("S"), false, shown != nullptr)) {
                focusOnScreen(window.canvas, *shown);
            }
            if (Widgets::MenuItem(translate("Focus on Selection"), shortcutLabel("F"), false,
                                  project && !project->selection.empty())) {
                focusOnSelection(window.canvas, *project);
            }
            if (Widgets::MenuItem(translate("Reset View"), shortcutLabel("R"), false, shown != nullptr)) {
                resetView(window.canvas);
            }
            Widgets::EndMenu();
        }
        if (Widgets::BeginMenu(keyedLabel("Help", "menu.help"))) {
            if (Widgets::BeginMenu(keyedLabel("Control", "menu.help.control"))) {
                renderControlReference();
                Widgets::EndMenu();
            }
            Widgets::EndMenu();
        }
        ImGui::EndMenuBar();
    }
    ImGui::PopStyleVar(pushed);
}

} // namespace Tulm::VisualFSM
