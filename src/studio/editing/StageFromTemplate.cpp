/*
 * Builds a stage from a registered template text and puts it into the project's tree. The text is
 * parsed, a provider in append mode creates the stage object, and deserialising fills it. Only a
 * fully read stage goes on to the commands, which add it to the root group and, if another group
 * is current, move it there.
 */
#include "studio/core/ActionSupport.h"
#include "studio/interchange/LoaderProject.h"
#include "studio/editing/StageAction.h"
#include "studio/core/StageTemplateRegistry.h"
#include "studio/commands/CommandStageGroupable.h"
#include "studio/document/Project.h"
#include "studio/document/Stage.h"
#include "studio/document/StageGroup.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace Tulm::Studio::IntegrationUI::StageAction {

Stage* CreateStageFromTemplate(const std::string& name, Project* project) {
    const std::string_view* text = StageTemplateRegistry::find(name);
    if (!text || !project || !project->root) {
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
    // No command has been issued yet, so a failed read has nothing to undo through history: the
    // stage is marked removed and taken by hand out of its group's list, if it has one, and the
    // project's list.
    if (!loader.Deserialize(stage, loader.document())) {
        stage->setRemoved(true);
        if (StageGroup* group = stage->group()) {
            group->members.erase(std::remove(group->members.begin(), group->members.end(), stage),
                                 group->members.end());
        }
        auto& stages = project->stages;
        stages.erase(std::remove(stages.begin(), stages.end(), stage), stages.end());
        return nullptr;
    }
    // The stage joins the tree through the add command, so that one undo takes it out again.
    LoaderProject::settleStage(project, stage, groupsBefore);
    StageGroup* root = project->root;
    StageGroup* current = LoaderProject::currentStageGroup(project);
    CommandManager& manager = MapCommands();
    // When the root is the current group, the single add is already one history entry and needs no
    // command group.
    if (current == root) {
        IssueCommand<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(true, stage, root);
        return stage;
    }
    CommandGroup entry(manager, nullptr, nullptr);
    IssueCommand<CommandStageGroupableAddOrRemove<CommandFacing::Add>>(true, stage, root);
    // The last argument is the current group's member count, so the stage is appended: with two
    // members there it goes to position 2.
    manager.push<CommandStageGroupableMove>(stage, current, uint64_t(root->members.size()),
                                            uint64_t(current->members.size()))
        ->redo();
    return stage;
}

} // namespace Tulm::Studio::IntegrationUI::StageAction
