#include "studio/interchange/UnsavedWork.h"

#include "studio/interchange/FileAction.h"
#include "studio/core/GlobalContext.h"
#include "studio/interchange/PopupUnsavedWork.h"
#include "studio/interchange/Saver.h"
#include "studio/document/Project.h"

#include <cstdint>
#include <utility>

namespace Tulm::Studio::IntegrationUI::UnsavedWork {

namespace {

struct Baseline {
    const Project* project = nullptr;
    uint32_t checksum = 0;
    int32_t changes = 0;
    // Set when the baseline was just taken: the project's first update still applies what making or reading it
    // left pending, which is not the user's work.
    bool settling = false;
};

Baseline& baseline() {
    static Baseline instance;
    return instance;
}

bool saveCurrent() {
    Project* project = GlobalContext::Instance()->project;
    if (!project) {
        return true;
    }
    if (project->filePath.empty()) {
        // The question cannot wait for a path: ask for one, and keep the project until it is saved.
        FileAction::SaveAsProject();
        return false;
    }
    if (!Saver::Save(project)) {
        return false;
    }
    baseline() = {project, project->fileChecksum, project->changeCounter(), true};
    return true;
}

} // namespace

void Observe() {
    const Project* project = GlobalContext::Instance()->project;
    Baseline& seen = baseline();
    if (!project) {
        seen = {};
    } else if (project != seen.project || project->fileChecksum != seen.checksum) {
        seen = {project, project->fileChecksum, project->changeCounter(), true};
    }
}

void Settle() {
    const Project* project = GlobalContext::Instance()->project;
    Baseline& seen = baseline();
    if (seen.settling && project && project == seen.project) {
        seen.changes = project->changeCounter();
    }
    seen.settling = false;
}

bool HasChanges() {
    Observe();
    const Project* project = GlobalContext::Instance()->project;
    return project && project->changeCounter() != baseline().changes;
}

void Guard(const char* action, std::function<void()> proceed) {
    AskUnsavedWork(HasChanges(), action, saveCurrent, std::move(proceed));
}

} // namespace Tulm::Studio::IntegrationUI::UnsavedWork
