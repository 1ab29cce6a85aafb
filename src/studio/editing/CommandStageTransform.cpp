/*
 * Multiplies the transforms of a stage's items by a matrix, working from a list captured on the
 * first redo. Later redos and undos use that same list, so items added to the stage afterwards are
 * not touched.
 */
#include "studio/editing/CommandStageTransform.h"

#include "studio/document/Item.h"
#include "studio/document/Layer.h"
#include "studio/document/Stage.h"

namespace Tulm::Studio::IntegrationUI {

bool CommandStageTransform::redo() {
    if (!stage) {
        return true;
    }
    if (!captured) {
        captured = true;
        for (Layer* layer : stage->layers) {
            if (!layer) {
                continue;
            }
            for (Item* item : layer->items) {
                if (item && !item->isGraphEdgeItem()) {
                    before.emplace_back(item, item->getTransform());
                }
            }
        }
    }
    for (const auto& [item, transform] : before) {
        // The product starts from the captured transform, not the present one, so repeated redos
        // do not add up.
        item->setTransform(matrix * transform);
    }
    return true;
}

bool CommandStageTransform::undo() {
    for (const auto& [item, transform] : before) {
        item->setTransform(transform);
    }
    return true;
}

} // namespace Tulm::Studio::IntegrationUI
