/*
 * Runs its adopted commands as one, oldest first for redo and newest first for undo, and releases
 * them together with itself.
 */
#include "studio/commands/CommandBatch.h"

#include "studio/commands/CommandPool.h"

namespace Tulm::Studio {

CommandBatch::CommandBatch(const char* name, const char* icon)
    : texts(std::make_unique<Texts>(Texts{name ? name : "", icon ? icon : ""})),
      adopted(std::make_unique<std::vector<CommandBase*>>()) {}

CommandBatch::~CommandBatch() = default;

const char* CommandBatch::name() const {
    if (!texts->name.empty()) {
        return texts->name.c_str();
    }
    return adopted->empty() ? "" : adopted->front()->name();
}

const char* CommandBatch::icon() const {
    if (!texts->icon.empty()) {
        return texts->icon.c_str();
    }
    return adopted->empty() ? "" : adopted->front()->icon();
}

bool CommandBatch::redo() {
    const std::vector<CommandBase*>& order = *adopted;
    // Each call returns how many children it ran: with five children, a first run of 3 continues
    // at index 3. A return of zero would loop forever.
    for (size_t i = 0; i < order.size();) {
        i += order[i]->redoRun(order.data() + i, order.size() - i);
    }
    return true;
}

bool CommandBatch::undo() {
    // undoRun takes a contiguous array, so the reversed order has to be a copy.
    const std::vector<CommandBase*> order(adopted->rbegin(), adopted->rend());
    for (size_t i = 0; i < order.size();) {
        i += order[i]->undoRun(order.data() + i, order.size() - i);
    }
    return true;
}

bool CommandBatch::merge(CommandBase* other) {
    if (!other || other == this) {
        return false;
    }
    other->flags |= OwnedByBatch;
    adopted->push_back(other);
    return true;
}

void CommandBatch::release(CommandPool* pool) {
    if (flags & OwnedByBatch) {
        return;
    }
    for (CommandBase* child : *adopted) {
        // The bit must go first: the base's release, like this one, does nothing while it is set.
        child->flags &= ~OwnedByBatch;
        child->release(pool);
    }
    adopted->clear();
    pool->release(this);
}

} // namespace Tulm::Studio
