#pragma once

#include "studio/commands/CommandBase.h"

namespace Tulm::Studio::IntegrationUI {

class Identifiable;

// "Config - Remove": an AR configuration or POI style marked removed from its type editor; undo brings it back.
// Nothing that names it is changed: a removed configuration is simply no longer followed. Main thread only.
class CommandConfigARRemove : public CommandBase {
public:
    explicit CommandConfigARRemove(Identifiable* config) : config(config) {}

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    Identifiable* config = nullptr;
};

} // namespace Tulm::Studio::IntegrationUI
