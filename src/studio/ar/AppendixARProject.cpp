/*
 * Holds a project's AR settings and passes its state machines between the kept JSON and the
 * process-wide editor. `loadStateMachines` fills the editor and records the appendix along with a
 * snapshot; `writeStateMachines` compares the editor with that snapshot to choose what to write.
 * The record is shared by all appendices, so at most one counts as edited at a time.
 */
#include "studio/ar/AppendixARProject.h"

#include "studio/ar/ARTypeFactories.h"
#include "studio/ar/PathFinderContext.h"
#include "studio/core/Notification.h"
#include "studio/document/Project.h"
#include "studio/fsm/EditorWindow.h"
#include "studio/schema/DocumentHolder.h"
#include "studio/schema/DocumentTemplateRegistry.h"
#include "studio/widgets/TranslatedLabel.h"

#include "Tulm/Core/Logger.h"

#include <nlohmann/json.hpp>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Whose machines the editor holds, and how the editor wrote them when it took them: a save compares against it.
struct EditedMachines {
    // Null while the editor holds no appendix's machines; compared by address, never dereferenced.
    const AppendixARProject* appendix = nullptr;
    nlohmann::ordered_json written;
};

EditedMachines& edited() {
    static EditedMachines record;
    return record;
}

} // namespace

AppendixARProject::AppendixARProject()
    : pathFinder(std::make_unique<PathFinderContext>()),
      misc(DocumentHolder::fromTemplate(DocumentTemplateRegistry::find(typeid(AppendixARProjectMisc)))),
      fsm(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

AppendixARProject::~AppendixARProject() {
    // Without this, a later appendix made at the same address would pass for the edited one.
    if (edited().appendix == this) {
        edited().appendix = nullptr;
    }
}

TypeFactoryBase* AppendixARProject::typeFactory() const {
    return &AppendixARProjectTypeFactory::instance();
}

void AppendixARProject::update() {
    if (pathFinder) {
        pathFinder->update(project());
    }
}

bool AppendixARProject::isEditingStateMachines() const {
    return edited().appendix == this;
}

void AppendixARProject::loadStateMachines(Project* project) {
    Tulm::VisualFSM::EditorWindow& editor = Tulm::VisualFSM::EditorWindow::instance();
    auto* appendix =
        project ? static_cast<AppendixARProject*>(project->findAppendix(typeid(AppendixARProject))) : nullptr;
    EditedMachines& record = edited();
    // Cleared before the early returns, so a missing appendix or a failed load leaves no owner
    // recorded and saves use the kept value.
    record.appendix = nullptr;
    record.written = nullptr;
    if (!appendix || !appendix->fsm) {
        editor.loadFSMProject(nullptr);
        return;
    }
    if (!editor.loadFSMProject(*appendix->fsm)) {
        // The editor must not go on showing another project's machines; the file's stay for the next save.
        editor.loadFSMProject(nullptr);
        Tulm::Logger::warn("AppendixARProject::loadStateMachines() -> the state machines do not read : {}",
                           "kept as they are");
        Notification::post(Notification::WARNING, TranslatedText("State Machines Not Read"),
                           TranslatedText("The project's state machines are kept as they are in the file."));
        return;
    }
    record.appendix = appendix;
    // The snapshot is the editor's own output, not the file's JSON, so a mere difference in how
    // the editor writes the same machines does not count as an edit.
    editor.saveFSMProject(record.written);
}

void AppendixARProject::writeStateMachines(nlohmann::ordered_json& out) const {
    out = nullptr;
    EditedMachines& record = edited();
    if (record.appendix == this) {
        nlohmann::ordered_json now;
        // A failed save or an unchanged result falls through to the kept value. The snapshot is
        // not renewed by a save, so later saves still compare with the state at load.
        if (Tulm::VisualFSM::EditorWindow::instance().saveFSMProject(now) && now != record.written) {
            out = std::move(now);
            return;
        }
    }
    out = fsm ? nlohmann::ordered_json(*fsm) : nlohmann::ordered_json::object();
}

} // namespace Tulm::Studio::IntegrationUI
