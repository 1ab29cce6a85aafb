/*
 * Runs the state-machine editor window frame by frame. The first `update` while open builds the
 * command recorder and registers the settings handler and shortcuts; each later one flushes queued
 * commands, makes the canvas and recorder current, and lets the editor draw. Shortcuts and the
 * recorder feed the same command manager, so their edits share one undo history. Loading and
 * saving pass JSON to and from the editor's project, which may be absent.
 */
#include "studio/fsm/EditorWindow.h"

#include "Tulm/Core/Logger.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/FSMProjectFile.h"
#include "Tulm/VisualFSM/ViewOperations.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"
#include "studio/core/ShortcutManager.h"
#include "studio/fsm/CommandRecorder.h"
#include "studio/fsm/FSMEditing.h"
#include "studio/fsm/FileAction.h"
#include "studio/fsm/SaveLoadEditor.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Tulm::VisualFSM {

namespace {

constexpr const char* kSettingsType = "VisualFSM";

// With ImGui's default packing a colour reads alpha, blue, green, red from the high byte down:
// 0xff2fef4a is red 0x4a, green 0xef, blue 0x2f, an opaque green. The outline's zero alpha makes
// it invisible.
void applyCanvasStyle(NodeEditor::Style& style) {
    style.gridSpacing = 64.0f;
    style.nodeCornerRounding = 4.0f;
    style.linkThickness = 2.0f;
    style.linkLineSegmentsPerLength = 1.0f;
    ImU32* c = style.colors;
    c[NodeEditor::NodeBackground] = 0xff373737;
    c[NodeEditor::NodeBackgroundHovered] = 0xff464646;
    c[NodeEditor::NodeBackgroundSelected] = 0xff464646;
    c[NodeEditor::NodeOutline] = 0x00000000;
    c[NodeEditor::TitleBar] = 0xff646464;
    c[NodeEditor::TitleBarHovered] = 0xff787878;
    c[NodeEditor::TitleBarSelected] = 0xff787878;
    c[NodeEditor::Link] = 0xff2fef4a;
    c[NodeEditor::LinkHovered] = 0xffffffff;
    c[NodeEditor::LinkSelected] = 0xffffffff;
    c[NodeEditor::Pin] = 0xff2fef4a;
    c[NodeEditor::PinHovered] = 0xffffffff;
    c[NodeEditor::GridBackground] = 0xff141414;
}

// ImGui hands the returned pointer to `settingsLine` as `entry`; null makes it skip the section's
// lines.
void* settingsOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
    return std::strcmp(name, "Panes") == 0 ? &EditorWindow::instance() : nullptr;
}

void settingsLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
    float split = 0.0f;
    // %n stores how many characters were consumed and does not count in sscanf's result.
    // "Split=0.300" sets `n` to 11, where the line ends; "Split=0.3x" stops at the "x" and is
    // rejected.
    int n = 0;
    // Anything else, or a split no pane could keep, leaves the default.
    if (std::sscanf(line, "Split=%f%n", &split, &n) == 1 && line[n] == 0 && split >= 0.05f && split <= 0.95f) {
        static_cast<EditorWindow*>(entry)->split = split;
    }
}

void settingsWrite(ImGuiContext*, ImGuiSettingsHandler* handler, ImGuiTextBuffer* out) {
    out->appendf("[%s][Panes]\nSplit=%.3f\n\n", handler->TypeName, double(EditorWindow::instance().split));
}

} // namespace

EditorWindow& EditorWindow::instance() {
    static EditorWindow window;
    return window;
}

EditorWindow::EditorWindow() : editor(&SaveLoadEditor::instance()) {}

// Another recorder may have been installed since, and that one must stay. The body runs before the
// members are destroyed, so the global pointer is cleared while the recorder still exists.
EditorWindow::~EditorWindow() {
    if (EditRecorder::current() == recorder.get()) {
        EditRecorder::install(nullptr);
    }
}

NodeEditor::Style EditorWindow::canvasStyle() {
    NodeEditor::Style style;
    applyCanvasStyle(style);
    return style;
}

void EditorWindow::installSettingsHandler() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context) {
        return;
    }
    const ImGuiID type = ImHashStr(kSettingsType);
    // A handler with this type hash already in the context ends the call, so repeated calls
    // register it once per context.
    for (const ImGuiSettingsHandler& handler : context->SettingsHandlers) {
        if (handler.TypeHash == type) {
            return;
        }
    }
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsType;
    handler.TypeHash = type;
    handler.ReadOpenFn = settingsOpen;
    handler.ReadLineFn = settingsLine;
    handler.WriteAllFn = settingsWrite;
    context->SettingsHandlers.push_back(handler);
}

// Must run between ImGui's frame start and end. Reopening after a closed frame asks for the window
// to come to the front, while the one-time setup is not repeated.
bool EditorWindow::update() {
    if (!open) {
        openLastFrame = false;
        return false;
    }
    if (!openLastFrame) {
        openLastFrame = true;
        bringToFront = true;
    }
    if (!initialized) {
        initialized = true;
        initialize();
    }
    // Queued edits run before drawing, so this frame shows their result; what the drawing queues
    // waits for the next flush.
    commandManager().flush();
    // The UI context may differ from one frame to the next (a torn-off host): the canvas reads this one's keys.
    canvas.makeCurrent();
    canvas.setPanModifier(&ImGui::GetIO().KeyAlt);
    // `initialize` has created the recorder by now. Installing it each frame restores it if
    // another was put in its place.
    EditRecorder::install(recorder.get());
    return editor->renderWindow();
}

void EditorWindow::initialize() {
    canvas.style = canvasStyle();
    recorder = std::make_unique<CommandRecorder>(commandManager());
    installSettingsHandler();
    registerShortcuts();
}

void EditorWindow::registerShortcuts() {
    using Studio::ShortcutManager;
    ShortcutManager& shortcuts = ShortcutManager::get(kShortcutManager);
    // Wraps a plain action in the callback type the manager expects, dropping the shortcut
    // argument. The actions capture `this`, so the window must outlive their registration.
    auto add = [&](const char* text, std::function<void()> action) {
        shortcuts.registerShortcut(text, [action = std::move(action)](const Studio::ShortcutTuple&) { action(); },
                                   ShortcutManager::PRESSED);
    };
    add("MOD+N", [this] { FileAction::New(*editor); });
    add("MOD+S", [this] {
        if (saveHook) {
            saveHook(*this);
        }
    });
    add("MOD+O", [this] { FileAction::Open(*editor); });
    add("MOD+Z", [] { commandManager().execute<Studio::CommandUndo>(); });
    add("MOD+Y", [] { commandManager().execute<Studio::CommandRedo>(); });
    add("Z", [this] {
        // The project and its current machine are looked up at each key press, as either may have
        // changed or gone since registration.
        if (editor->project && editor->project->current) {
            addStateAtCursor(commandManager(), editor->project->current, "(new state)");
        }
    });
    add("X", [this] {
        if (editor->project) {
            deleteSelection(commandManager(), editor->project.get());
        }
    });
    add("S", [this] {
        if (editor->project && editor->project->current) {
            focusOnScreen(canvas, *editor->project->current);
        }
    });
    add("F", [this] {
        if (editor->project) {
            focusOnSelection(canvas, *editor->project);
        }
    });
    add("R", [this] {
        if (editor->project) {
            resetView(canvas);
        }
    });
}

// Null and [] both mean no project and {} means an empty one; these cases report success without
// asking the editor. Anything else is parsed by the editor, whose result is returned.
bool EditorWindow::loadFSMProject(const nlohmann::json& value) {
    if (value.is_null() || (value.is_array() && value.empty())) {
        editor->load(nullptr);
        return true;
    }
    if (value.is_object() && value.empty()) {
        editor->loadEmpty();
        return true;
    }
    return editor->load(value);
}

bool EditorWindow::hasProject() const {
    return editor && editor->project;
}

bool EditorWindow::saveFSMProject(nlohmann::ordered_json& value) {
    if (!editor->project) {
        Logger::warn("VisualFSM::EditorWindow::saveFSMProject() -> no state-machine project : {}", "nothing written");
        return false;
    }
    return SaveFSMProject(*editor->project, value, 4);
}

// Without a project nothing is drawn, `uuid` stays as it was and the result is false.
bool EditorWindow::findFSM(const char* labelId, Uuid& uuid) {
    return editor->project ? editor->project->renderFSMPicker(labelId, uuid) : false;
}

} // namespace Tulm::VisualFSM
