#pragma once

namespace Tulm::Studio::IntegrationUI {

// Where a multi-step document change (an import) marks the start and end of one entry in the undo history. The
// command manager implements it; the default does nothing, so the change applies at once with no history entry.
// Every begin is followed by exactly one end, on failure too. Main thread only.
class UndoGroup {
public:
    virtual ~UndoGroup() = default;

    virtual void begin(const char* label) {}
    virtual void end() {}

    // The one that does nothing.
    static UndoGroup& none();
};

// Opens a group for its lifetime: whatever way the scope is left, the group is closed.
class UndoGroupScope {
public:
    UndoGroupScope(UndoGroup* group, const char* label) : group(group ? group : &UndoGroup::none()) {
        this->group->begin(label);
    }
    ~UndoGroupScope() { group->end(); }
    UndoGroupScope(const UndoGroupScope&) = delete;
    UndoGroupScope& operator=(const UndoGroupScope&) = delete;

private:
    UndoGroup* group;
};

} // namespace Tulm::Studio::IntegrationUI
