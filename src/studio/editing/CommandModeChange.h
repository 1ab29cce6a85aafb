#pragma once

#include "studio/commands/CommandBase.h"

#include <cstdint>

namespace Tulm::Studio::IntegrationUI {

// Switches the editor's tool mode; recorded with the cancel of a drawing in progress, so that one undo brings back
// both the drawing and its tool. A negative mode is left alone. Main thread only.
class CommandModeChange : public CommandBase {
public:
    // `mode` is the tool-mode setting, read for the old mode.
    CommandModeChange(const int32_t& mode, int32_t newMode) : oldMode(mode), newMode(newMode) {}
    ~CommandModeChange() override = default;

    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    bool isMergeable() const override { return true; }

    int32_t oldMode;
    int32_t newMode;
};

} // namespace Tulm::Studio::IntegrationUI
