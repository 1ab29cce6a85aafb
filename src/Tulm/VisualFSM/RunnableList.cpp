/*
 * Appends runnables wired to the list's registry; the returned reference lasts until `items`
 * reallocates.
 */
#include "Tulm/VisualFSM/RunnableList.h"

namespace Tulm::VisualFSM {

Runnable& RunnableList::append() {
    Runnable& runnable = items.emplace_back();
    runnable.flagRegistry = flagRegistry;
    return runnable;
}

} // namespace Tulm::VisualFSM
