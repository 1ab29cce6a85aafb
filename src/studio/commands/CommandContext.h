#pragma once

#include "studio/commands/CommandManager.h"
#include "studio/commands/CommandPool.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace Tulm::Studio::IntegrationUI {

// The process-wide home of the command pool and the managers: the map editor's default one and the named ones
// (the state-machine editor's "VisualFSM"), all over the one pool, each with its own history. Main thread only.
class CommandContext {
public:
    static constexpr int32_t kHistoryLimit = 32;

    static CommandContext& Instance();

    CommandContext();
    // Gives back every live command of every manager before the pool goes.
    ~CommandContext();
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    // The manager registered under the name, made on first use.
    CommandManager* get(const std::string& name);

    CommandPool pool;
    CommandManager manager;

private:
    std::unordered_map<std::string, std::unique_ptr<CommandManager>> managers;
};

} // namespace Tulm::Studio::IntegrationUI
