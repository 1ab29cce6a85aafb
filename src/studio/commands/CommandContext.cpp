/*
 * Keeps one command pool and the managers that share it, making named managers on demand.
 */
#include "studio/commands/CommandContext.h"

namespace Tulm::Studio::IntegrationUI {

CommandContext& CommandContext::Instance() {
    static CommandContext context;
    return context;
}

// The comma expression grows the pool before the manager receives its address; this works because
// `pool` is declared ahead of `manager`.
CommandContext::CommandContext() : manager((pool.grow(), &pool), kHistoryLimit) { managers.reserve(16); }

CommandContext::~CommandContext() {
    managers.clear();
    manager.clear();
}

CommandManager* CommandContext::get(const std::string& name) {
    auto found = managers.find(name);
    if (found == managers.end()) {
        found = managers.emplace(name, std::make_unique<CommandManager>(&pool, kHistoryLimit)).first;
    }
    return found->second.get();
}

} // namespace Tulm::Studio::IntegrationUI
