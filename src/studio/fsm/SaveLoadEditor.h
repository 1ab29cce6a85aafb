#pragma once

#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace Tulm::VisualFSM {

class FSM;
class FSMProject;

// The state-machine editor's document: the project it edits and the machine the canvas shows, with the window's
// drawing around them. A load replaces the project only once the new one has read; the editor's undo history and
// the boxes opened for the old project go first, so nothing keeps pointing into it. One per process. Main thread
// only.
class SaveLoadEditor {
public:
    static SaveLoadEditor& instance();

    // The "Visual FSM" window; false when it was not open when the frame began, or has no project to show.
    bool renderWindow();
    void renderMenuBar();
    // Follows the project's current machine; a new one is placed and fitted on its next canvas frame.
    void syncCurrent();
    // A state-machine document, or null for a project without one (marked as such). False when it did not
    // read; the project is then as it was.
    bool load(const nlohmann::json& document);
    // An empty project the user can work in.
    void loadEmpty();

    FSM* shown = nullptr;
    std::unique_ptr<FSMProject> project;

private:
    SaveLoadEditor();
    ~SaveLoadEditor();
    void replace(std::unique_ptr<FSMProject> next);
    void renderPanes();
};

} // namespace Tulm::VisualFSM
