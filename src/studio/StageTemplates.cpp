/*
 * Turns a registered template's text into a new stage: the text is found and parsed, a stage
 * object is resolved from it and filled, and the result is placed among the project's groups. A
 * failure in any of the steps before placement gives null.
 */
#include "studio/StageTemplates.h"

#include "studio/LoaderProject.h"
#include "studio/StageTemplateRegistry.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

Stage* StageTemplates::CreateStageFromTemplate(const std::string& name, Project* project) {
    const std::string_view* text = StageTemplateRegistry::find(name);
    if (!text || !project) {
        return nullptr;
    }
    LoaderProject loader;
    if (!LoaderProject::parseJsonFromMemory(loader.document(), text->data(), text->size())) {
        return nullptr;
    }
    // Append: every object gets a fresh uuid, so several stages from one template never collide.
    const std::vector<StageGroup*> groupsBefore = project->stageGroups;
    Provider& provider = loader.provider();
    provider.setProject(project, Provider::Append);
    Identifiable* made = provider.resolve(typeid(Stage), loader.document());
    Stage* stage = made ? made->asStage() : nullptr;
    if (!stage) {
        return nullptr;
    }
    if (!loader.Deserialize(stage, loader.document())) {
        // The stage object has already been made when reading fails, so it is marked removed and
        // taken out of its group; otherwise the group would go on listing a half-read stage.
        stage->setRemoved(true);
        if (StageGroup* group = stage->group()) {
            group->members.erase(std::remove(group->members.begin(), group->members.end(), stage),
                                 group->members.end());
        }
        return nullptr;
    }
    // The group list was copied before anything was resolved, so it shows which groups the project
    // had before this template was read.
    LoaderProject::placeStage(project, stage, groupsBefore);
    return stage;
}

} // namespace Tulm::Studio::IntegrationUI
