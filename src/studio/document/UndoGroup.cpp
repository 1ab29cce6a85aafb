/*
 * Supplies the shared do-nothing group that UndoGroupScope uses for null.
 */
#include "studio/document/UndoGroup.h"

namespace Tulm::Studio::IntegrationUI {

UndoGroup& UndoGroup::none() {
    static UndoGroup group;
    return group;
}

} // namespace Tulm::Studio::IntegrationUI
