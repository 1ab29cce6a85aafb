#pragma once

#include "Tulm/VisualFSM/FramedSection.h"
#include "Tulm/VisualFSM/NodeEditor.h"
#include "Tulm/VisualFSM/Uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>

namespace Tulm::VisualFSM {

class CommandRecorder;
class SaveLoadEditor;

// The state-machine editor window, once per process: what opens it, draws it once a frame and hands it the state
// machines of the AR project appendix reach it here. Its canvas, its ten shortcuts (on the "VisualFSM" shortcut
// manager) and its command recorder come into being the first time it is drawn open; its own command manager is
// flushed only then too, so that what a closed window queued waits. Main thread only.
class EditorWindow {
public:
    using SaveHook = std::function<void(EditorWindow&)>;

    static constexpr const char* kShortcutManager = "VisualFSM";
    static constexpr float kMinZoomByWheel = 0.25f;
    static constexpr float kMaxZoomByWheel = 2.0f;

    static EditorWindow& instance();

    // Once a frame; false while the window is closed.
    bool update();
    void initialize();
    // The "fsm" value of the AR project appendix: null or [] give a project without a document, {} an empty
    // one to work in (the "fsm" a project never saved holds); anything else is read.
    bool loadFSMProject(const nlohmann::json& value);
    // Writes the editor's project in version 4.
    bool saveFSMProject(nlohmann::ordered_json& value);
    // Whether the editor holds a project (with or without a document).
    bool hasProject() const;
    // The FSM picker on the editor's project; false, drawing nothing, without one.
    bool findFSM(const char* labelId, Uuid& uuid);
    // The canvas's look in the editor: grid, rounding, link width and the colours.
    static NodeEditor::Style canvasStyle();
    // Keeps the split of the window's two panes in the UI layout file; install before the file is read.
    static void installSettingsHandler();

    bool initialized = false;
    bool open = false;
    // Set when the window opens: it comes up in front of the docked windows, not behind them.
    bool bringToFront = false;
    // Run by File > Save and MOD+S; the studio saves the machines with the project, so none is installed.
    SaveHook saveHook;
    // How the window is begun and ended: the UI library's own, unless the editor puts in its window frame (its dock
    // layer, which also takes the window registry's placement requests).
    std::function<bool(const char* label, bool* open, int flags)> beginWindow;
    std::function<void()> endWindow;
    SaveLoadEditor* editor;
    NodeEditor canvas;
    FramedSectionStack sections;
    // The properties pane's share of the window's width.
    float split = 0.25f;

private:
    EditorWindow();
    ~EditorWindow();
    void registerShortcuts();

    bool openLastFrame = false;

    std::unique_ptr<CommandRecorder> recorder;
};

} // namespace Tulm::VisualFSM
