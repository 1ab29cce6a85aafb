/*
 * Edits item transforms as translation, angles and scale, and applies the results as undoable
 * commands. The single editor splits the item's matrix anew in each frame and pushes a command
 * whenever a field changes, with a merge session around the edit. The multiple editor keeps typed
 * values between frames in TransformEditorMultiple, whose sync() must have built the records for
 * the current selection before they are used. Both build the new matrix with TransformParts and
 * push it through applyTransform.
 */
#include "studio/panels/TransformEditor.h"

#include "studio/core/GlobalContext.h"
#include "studio/widgets/NumberText.h"
#include "studio/widgets/TranslatedLabel.h"
#include "studio/commands/CommandContext.h"
#include "studio/commands/CommandItemTransform.h"
#include "studio/commands/CommandManager.h"
#include "studio/commands/ControlCommands.h"
#include "studio/document/Identifiable.h"
#include "studio/document/Item.h"
#include "studio/document/Project.h"

#include "Tulm/UI/Widgets.h"

#include <imgui.h>

namespace Tulm::Studio::IntegrationUI {

namespace {

// Separate bits, so the results of the three fields can be joined with |=: a field activated and
// edited in one frame gives 3.
enum EditBits : int { Activated = 1, Edited = 2, Finished = 4 };

CommandManager& managerOr(CommandManager* manager) {
    return manager ? *manager : CommandContext::Instance().manager;
}

// ImGui answers for the last widget drawn, so this must be called directly after the field it asks
// about.
int itemBits() {
    int bits = 0;
    if (ImGui::IsItemActivated()) {
        bits |= Activated;
    }
    if (ImGui::IsItemEdited()) {
        bits |= Edited;
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        bits |= Finished;
    }
    return bits;
}

void applyTransform(CommandManager& manager, Item* item, const mat4& from, const mat4& to) {
    // redo() carries out the command just pushed, so the first application takes the same path as
    // a later redo.
    manager.push<CommandItemTransform>(item, from, to)->redo();
}

} // namespace

bool RenderTransformEditor(Item* item, CommandManager* manager) {
    if (!item) {
        return false;
    }
    CommandManager& commands = managerOr(manager);
    // Taken before the fields are drawn, so the command gets the state before this frame's edit as
    // its "from".
    const mat4 old = item->getTransform();
    TransformParts parts;
    TransformParts::fromMatrix(parts, old);

    CNumericScope numbers;
    int bits = 0;
    Tulm::Widgets::DragDouble3(TranslatedLabel("Translation"), parts.translation, "%.3f", 0, 0.1f, 0.0f, 0.0f);
    bits |= itemBits();

    Tulm::Widgets::DragDouble3(TranslatedLabel("Rotation"), parts.euler, "%.3f", 0, 0.0f, 0.0f, 0.0f);
    // Typed, not dragged: applied once, when its editing ends.
    if (ImGui::IsItemActivated()) {
        bits |= Activated;
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        // Both bits together (6) apply the rotation and close the session in the same frame.
        bits |= Edited | Finished;
    }

    Tulm::Widgets::DragDouble3(TranslatedLabel("Scaling"), parts.scale, "%.3f", 0, 0.01f, 0.0f, 0.0f);
    bits |= itemBits();

    // The order matters: the session opens before the first command of an edit and closes after
    // the last, so one drag's commands fall into one session.
    if (bits & Activated) {
        commands.execute<CommandOpenMergeSession>();
    }
    if (bits & Edited) {
        // The rotation always passes through the angles, also when only translation or scale changed.
        parts.updateQuaternion();
        applyTransform(commands, item, old, TransformParts::toMatrix(parts));
    }
    if (bits & Finished) {
        commands.execute<CommandCloseMergeSession>();
    }
    return bits & Edited;
}

void TransformEditorMultiple::reset() {
    common = TransformParts{};
    entered = 0;
    records.clear();
}

void TransformEditorMultiple::sync(bool force) {
    sync(GlobalContext::Instance()->project, force);
}

void TransformEditorMultiple::sync(const Project* current, bool force) {
    const uint32_t hash = current ? current->selection().hash() : 0;
    // An unchanged project and selection hash keep the values typed so far; `force` rebuilds
    // regardless.
    if (!force && current == project && hash == selectionHash) {
        return;
    }
    project = current;
    selectionHash = hash;
    // Also clears the entered bits, so values typed for the old selection are not applied to the
    // new one.
    reset();
    if (!current) {
        return;
    }
    for (Identifiable* object : current->selection().list()) {
        // Selected objects that are not items get no record, so the editor leaves them alone.
        if (Item* item = object ? object->asItem() : nullptr) {
            auto record = std::make_unique<Record>();
            record->item = item;
            records.push_back(std::move(record));
        }
    }
}

namespace {

struct Field {
    const char* key;
    int part; // 0 translation, 1 angles, 2 scale
    int axis;
};

constexpr Field kFields[9] = {
    {"Translation (X)", 0, 0}, {"Translation (Y)", 0, 1}, {"Translation (Z)", 0, 2},
    {"Rotation (X)", 1, 0},    {"Rotation (Y)", 1, 1},    {"Rotation (Z)", 1, 2},
    {"Scaling (X)", 2, 0},     {"Scaling (Y)", 2, 1},     {"Scaling (Z)", 2, 2},
};

double& fieldOf(TransformParts& parts, const Field& field) {
    double* values = field.part == 0 ? parts.translation : field.part == 1 ? parts.euler : parts.scale;
    return values[field.axis];
}

} // namespace

bool RenderTransformEditorMultiple(TransformEditorMultiple& state, CommandManager* manager) {
    CNumericScope numbers;
    bool apply = false;
    for (int i = 0; i < 9; ++i) {
        // Bit i belongs to kFields[i]: "Rotation (Y)" is entry 4 and so bit 16. The table's order
        // must therefore agree with kRotationBits.
        const uint32_t bit = 1u << i;
        // The "*" format has no number in it, so a field shows a star until a value has been
        // entered.
        ImGui::InputDouble(TranslatedLabel(kFields[i].key), &fieldOf(state.common, kFields[i]), 0.0, 0.0,
                           (state.entered & bit) ? "%.6f" : "*", 0);
        if (ImGui::IsItemDeactivatedAfterEdit()) {
            state.entered |= bit;
            apply = true;
        }
    }
    if (!apply) {
        return false;
    }
    for (auto& record : state.records) {
        record->current = TransformParts{};
        TransformParts::fromMatrix(record->current, record->item->getTransform());
        record->next = record->current;
        for (int i = 0; i < 9; ++i) {
            // Entered fields replace the item's own values and the rest stay: with only
            // "Translation (Y)" entered as 5, an item at (1, 2, 3) moves to (1, 5, 3). Fields
            // entered earlier are applied again.
            if (state.entered & (1u << i)) {
                fieldOf(record->next, kFields[i]) = fieldOf(state.common, kFields[i]);
            }
        }
        // Without an entered angle, the rotation read from the item's matrix is kept and not
        // rebuilt from its angles.
        if (state.entered & TransformEditorMultiple::kRotationBits) {
            record->next.updateQuaternion();
        }
    }
    CommandManager& commands = managerOr(manager);
    // Lives until the function returns, so the commands of all records are pushed while the group
    // is open.
    CommandGroup group(commands, nullptr, nullptr);
    for (auto& record : state.records) {
        applyTransform(commands, record->item, TransformParts::toMatrix(record->current),
                       TransformParts::toMatrix(record->next));
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
