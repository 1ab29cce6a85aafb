/*
 * Applies one matrix to a list of plan objects. The constructor filters the input and fixes a
 * pivot for each entry; redo, undo and applyMore then go through applyMatrix with these stored
 * pivots. Both merge and applyMore keep matrix equal to the product of the steps so far, but merge
 * moves nothing itself.
 */
#include "studio/commands/CommandPlanObjectTransformMultiple.h"

#include "studio/commands/CommandText.h"
#include "studio/document/Item.h"
#include "studio/document/PlanOwner.h"
#include "studio/document/Selection.h"

#include <algorithm>

namespace Tulm::Studio::IntegrationUI {

namespace {

// With input of one class everything stays; in a mixed input, graph edges and labels with a set
// anchor are dropped.
bool keeps(const Tulm::Plan::Object& object, bool sameClass) {
    if (sameClass) {
        return true;
    }
    if (object.kind() == Tulm::Plan::Object::KIND_GRAPH_EDGE) {
        return false;
    }
    const Tulm::Plan::Label* label = object.asLabel();
    return !(label && label->anchor.isSet());
}

} // namespace

CommandPlanObjectTransformMultiple::CommandPlanObjectTransformMultiple(const Selection& selection,
                                                                       const mat4& matrix, int pivotMode)
    : CommandPlanObjectTransformMultiple(
          std::vector<Identifiable*>(selection.selected().begin(), selection.selected().end()), matrix, pivotMode) {}

CommandPlanObjectTransformMultiple::CommandPlanObjectTransformMultiple(const std::vector<Identifiable*>& objects,
                                                                       const mat4& matrix, int pivotMode)
    : matrix(matrix), pivotMode(pivotMode), list(std::make_unique<std::vector<Entry>>()) {
    // This has to finish before the filtering below, because keeps needs the final answer. It also
    // counts objects that the filter drops later.
    for (const Identifiable* object : objects) {
        if (object->typeInfo() != objects.front()->typeInfo()) {
            sameClass = false;
        }
    }
    for (Identifiable* object : objects) {
        Item* item = object->asItemPlannable() ? object->asItem() : nullptr;
        Tulm::Plan::Object* plan = item ? item->getPlanObject() : nullptr;
        if (plan && keeps(*plan, sameClass)) {
            list->push_back(Entry{plan, plan->position()});
        }
    }
    // Each entry already holds its own position, which is the pivot for IndividualCentroid. An
    // empty list must stop here too: the code below divides by its size or reads its front.
    if (list->empty() || pivotMode == IndividualCentroid) {
        return;
    }
    double3 pivot(0.0);
    if (pivotMode == GroupCentroid) {
        for (const Entry& entry : *list) {
            pivot += entry.pivot;
        }
        pivot /= double(list->size());
    } else {
        // Boxes spanning 0 to 2 and 6 to 10 on one axis give (0 + 10) * 0.5 = 5, whereas the mean
        // of their centres would be 4.5.
        const Tulm::Plan::Bounds first = list->front().object->bounds();
        double3 lo = first.center - first.halfExtents;
        double3 hi = first.center + first.halfExtents;
        for (const Entry& entry : *list) {
            const Tulm::Plan::Bounds box = entry.object->bounds();
            lo = min(lo, box.center - box.halfExtents);
            hi = max(hi, box.center + box.halfExtents);
        }
        pivot = (lo + hi) * 0.5;
    }
    for (Entry& entry : *list) {
        entry.pivot = pivot;
    }
}

CommandPlanObjectTransformMultiple::~CommandPlanObjectTransformMultiple() = default;

const char* CommandPlanObjectTransformMultiple::name() const { return commandText("Object - Transform (Multiple)"); }

const char* CommandPlanObjectTransformMultiple::icon() const { return CommandIcon::Translate; }

void CommandPlanObjectTransformMultiple::applyMatrix(const mat4& m) const {
    for (const Entry& entry : *list) {
        // Read from right to left: move the pivot to the origin, apply the matrix, move back. A
        // half turn about a pivot at x = 5 takes x = 7 to 2, then -2, then 3.
        entry.object->transform(mat4::translation(entry.pivot) * m * mat4::translation(-entry.pivot));
    }
}

bool CommandPlanObjectTransformMultiple::redo() {
    applyMatrix(matrix);
    return true;
}

bool CommandPlanObjectTransformMultiple::undo() {
    // Cancels redo because the pivots are the same stored ones; this needs an invertible matrix.
    applyMatrix(inverse(matrix));
    return true;
}

bool CommandPlanObjectTransformMultiple::merge(CommandBase* other) {
    auto* newer = dynamic_cast<CommandPlanObjectTransformMultiple*>(other);
    // Merging with itself would square the matrix.
    if (!newer || newer == this) {
        return false;
    }
    const auto same = [](const Entry& a, const Entry& b) { return a.object == b.object && a.pivot == b.pivot; };
    if (!std::equal(list->begin(), list->end(), newer->list->begin(), newer->list->end(), same)) {
        return false;
    }
    // The older matrix stands on the right so that it acts first. One product is enough only
    // because both commands have the same objects, in the same order, with exactly equal pivots.
    matrix = newer->matrix * matrix;
    return true;
}

void CommandPlanObjectTransformMultiple::applyMore(const mat4& further) {
    applyMatrix(further);
    matrix = further * matrix;
}

} // namespace Tulm::Studio::IntegrationUI
