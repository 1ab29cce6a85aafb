#pragma once

#include "studio/commands/CommandBase.h"

#include <memory>
#include <string>
#include <vector>

namespace Tulm::Studio {

// The one history entry of an undo group: it adopts every command committed inside the group's merge session and
// runs them as one. Its children carry the owned bit while it holds them and go back to the pool with it. Its
// strings and list live outside the slot. Main thread only.
class CommandBatch : public CommandBase {
public:
    // Either text may be null.
    CommandBatch(const char* name, const char* icon);
    ~CommandBatch() override;

    // Its own label, else the first child's, else empty.
    const char* name() const override;
    const char* icon() const override;
    bool redo() override;
    bool undo() override;
    // Adopts any command, another batch too.
    bool merge(CommandBase* other) override;
    bool isMergeable() const override { return true; }
    void release(CommandPool* pool) override;

    const std::vector<CommandBase*>& children() const { return *adopted; }

private:
    struct Texts {
        std::string name;
        std::string icon;
    };
    std::unique_ptr<Texts> texts;
    std::unique_ptr<std::vector<CommandBase*>> adopted;
};

} // namespace Tulm::Studio
