/*
 * Draws the editor's confirm boxes and carries out what the new-machine and import boxes ask for.
 * A box gathers choices while it is drawn, and on closing passes itself and the result to its
 * callback, which reads the choices from it; the two callbacks here act only on a confirming
 * result. The machines they make are created in the project right away, then recorded in one undo
 * group. Boxes for a project hold plain pointers into it, so they have to go when that project is
 * replaced.
 */
#include "studio/fsm/FSMPopups.h"

#include "Tulm/Core/ScratchText.h"
#include "Tulm/UI/Icons.h"
#include "Tulm/UI/Widgets.h"
#include "Tulm/VisualFSM/FSM.h"
#include "Tulm/VisualFSM/FSMProject.h"
#include "Tulm/VisualFSM/Labels.h"
#include "studio/commands/CommandManager.h"
#include "studio/fsm/CommandFSMAddOrRemove.h"
#include "studio/fsm/CommandFSMSetCurrent.h"
#include "studio/fsm/FSMEditing.h"
#include "studio/widgets/ConfirmBoxManager.h"

#include <imgui.h>

#include <cfloat>
#include <cstdio>

namespace Tulm::VisualFSM {

using Studio::CommandFacing;
using Studio::ConfirmBoxManager;

namespace {

// The two-line bodies: each line framed, indented a little.
void renderLines(const char* first, const char* second) {
    ImGui::Indent(4.0f);
    Widgets::FramedText(translate(first));
    Widgets::FramedText(translate(second));
    ImGui::Unindent(4.0f);
}

bool isPreset(const FSM* fsm) {
    // The name alone does not make a preset: a machine of that name with an id of 0 or more is
    // still listed for import.
    return fsm->id < 0 && fsm->name == FSMProject::kPresetName;
}

} // namespace

PopupNewFSM::PopupNewFSM(int32_t id, uint32_t flags, FSMProject* project, Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), project(project), callback(std::move(callback)) {}

void PopupNewFSM::open(FSMProject* project, Callback callback) {
    // The manager supplies the id and flags that the constructor takes ahead of these arguments.
    ConfirmBoxManager::instance().open<PopupNewFSM>(project, std::move(callback));
}

void PopupNewFSM::onRender() {
    ImGui::PushItemWidth(-FLT_MIN);
    ImGui::TextUnformatted(translate("Name"));
    Widgets::InputText("###input.name", &name);
    ImGui::TextUnformatted(translate("Import"));
    ImGui::PopItemWidth();
    // The picker works on a uuid while the box keeps a pointer, so the choice is converted on the
    // way in and looked up again when the picker returns true. A nil uuid means that nothing is
    // copied.
    Uuid chosen = importSource ? importSource->uuid : Uuid{};
    if (project->renderFSMPicker("menu.import", chosen)) {
        importSource = chosen.isNil() ? nullptr : project->findFSM(chosen);
    }
}

void PopupNewFSM::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

const char* PopupNewFSM::title() {
    return translate("Create New FSM");
}

const char* PopupNewFSM::icon() {
    return Icons::NewMachine;
}

void PopupNewFSM::keepStateOf(ConfirmBoxDelegatorBase& earlier) {
    // The cast relies on the earlier box being of this class, which holds as long as each class
    // keeps its own box id.
    auto& box = static_cast<PopupNewFSM&>(earlier);
    name = box.name;
    // The source points into the earlier box's project, so it carries over only when both boxes
    // serve the same one; the typed name carries over regardless.
    if (box.project == project) {
        importSource = box.importSource;
    }
}

PopupNewFSMProject::PopupNewFSMProject(int32_t id, uint32_t flags, FSMProject* project, Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), project(project), callback(std::move(callback)) {}

void PopupNewFSMProject::onRender() {
    renderLines("Creating a new FSM Project will overwrite the current project.", "Overwrite current FSM project?");
}

void PopupNewFSMProject::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

const char* PopupNewFSMProject::title() {
    return translate("Create New FSM Project");
}

const char* PopupNewFSMProject::icon() {
    return Icons::NewMachine;
}

PopupLoadVLPROJ::PopupLoadVLPROJ(int32_t id, uint32_t flags, Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), callback(std::move(callback)) {}

void PopupLoadVLPROJ::onRender() {
    renderLines("No VLPROJ file has been loaded.", "Please exit and load an VLPROJ file.");
}

void PopupLoadVLPROJ::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

const char* PopupLoadVLPROJ::title() {
    return translate("No VLPROJ Loaded");
}

const char* PopupLoadVLPROJ::icon() {
    return Icons::NewMachine;
}

PopupImportFSM::PopupImportFSM(int32_t id, uint32_t flags, FSMProject* target, std::unique_ptr<FSMProject> scratch,
                               Callback callback)
    : ConfirmBoxDelegatorBase(id, flags), target(target), scratch(std::move(scratch)), callback(std::move(callback)) {
    // Goes through `this->` because the parameter of the same name has been moved from and is null
    // by now. The entries point into the scratch project and are good only as long as the box owns
    // it.
    for (const auto& [uuid, fsm] : this->scratch->FSMs) {
        if (fsm && !isPreset(fsm)) {
            entries.push_back(Entry{fsm, true});
        }
    }
}

// Defined here, where FSMProject is a complete type, as the unique_ptr needs in order to delete
// it.
PopupImportFSM::~PopupImportFSM() = default;

void PopupImportFSM::onRender() {
    const ImGuiStyle& style = ImGui::GetStyle();
    // Room for eight rows and the seven gaps between them: rows of 20 with gaps of 4 give 160 + 28
    // = 188. A longer list scrolls.
    const float height = ImGui::GetFrameHeight() * 8 + style.ItemSpacing.y * 7;
    if (ImGui::BeginChild("##scroll", ImVec2(-FLT_MIN, height), false, ImGuiWindowFlags_NoBackground)) {
        for (size_t i = 0; i < entries.size(); ++i) {
            // The checkbox labels all end in the same ID, so the row index is what keeps them
            // apart.
            ImGui::PushID(int(i));
            char* label = ScratchText::next();
            std::snprintf(label, ScratchText::Capacity, "%s###%s", entries[i].fsm->name.c_str(), "checkbox");
            // Taken before the checkbox can flip the flag, so that the push and the pop of the
            // colour agree within the frame.
            const bool dim = !entries[i].import;
            if (dim) {
                ImGui::PushStyleColor(ImGuiCol_Text, style.Colors[ImGuiCol_TextDisabled]);
            }
            ImGui::Checkbox(label, &entries[i].import);
            if (dim) {
                ImGui::PopStyleColor();
            }
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
}

void PopupImportFSM::onClose(int result) {
    if (callback) {
        callback(this, result);
    }
}

const char* PopupImportFSM::title() {
    return translate("Import FSM");
}

const char* PopupImportFSM::icon() {
    return Icons::Import;
}

FSM* createNewFSM(Studio::CommandManager& commands, FSMProject* project, const std::string& name, FSM* source) {
    Studio::CommandGroup group(commands, nullptr, nullptr);
    FSM* fsm = project->createFSM(name, Uuid{}, -1);
    fsm->flagRegistry = &project->flags;
    if (source) {
        source->copyTo(fsm);
    }
    // The switch is still to come, so it is executed, with the present machine as the one it
    // leaves; the new machine is already in the project, so its addition is only pushed.
    commands.execute<CommandFSMSetCurrent>(project, project->current, fsm);
    commands.push<CommandFSMAddOrRemove<CommandFacing::Add>>(project, fsm);
    return fsm;
}

void onNewFSMConfirmed(PopupNewFSM* box, int result) {
    if (result != Studio::ConfirmBoxConfirmed) {
        return;
    }
    std::string name = box->name;
    if (name.empty()) {
        name = box->importSource ? box->importSource->name + " (imported)" : "(new FSM)";
    }
    createNewFSM(commandManager(), box->project, name, box->importSource);
}

void onImportConfirmed(PopupImportFSM* box, int result) {
    if (result != Studio::ConfirmBoxConfirmed || !box->target) {
        return;
    }
    FSMProject* target = box->target;
    // Merged directly, ahead of the machines that are copied, and also when no machine is ticked.
    target->flags.addAll(box->scratch->flags.names());
    Studio::CommandManager& commands = commandManager();
    Studio::CommandGroup group(commands, nullptr, nullptr);
    for (const PopupImportFSM::Entry& entry : box->entries) {
        if (!entry.import) {
            continue;
        }
        FSM* fsm = target->createFSM(entry.fsm->name, Uuid{}, -1);
        // Points the machine at the target's flags, since the scratch project goes away with the
        // box.
        fsm->flagRegistry = &target->flags;
        entry.fsm->copyTo(fsm);
        // Unlike createNewFSM, an import leaves the current machine as it is.
        commands.push<CommandFSMAddOrRemove<CommandFacing::Add>>(target, fsm);
    }
}

void closeProjectPopups() {
    // PopupLoadVLPROJ is left out because it holds no project.
    ConfirmBoxManager& boxes = ConfirmBoxManager::instance();
    boxes.dismiss(ConfirmBoxManager::idOf<PopupNewFSM>());
    boxes.dismiss(ConfirmBoxManager::idOf<PopupNewFSMProject>());
    boxes.dismiss(ConfirmBoxManager::idOf<PopupImportFSM>());
}

} // namespace Tulm::VisualFSM
