#pragma once

#include <functional>

namespace Tulm::Studio::IntegrationUI {

class Project;

// Whether the current project changed since it was last loaded or saved, and the question before New, Open and
// Quit. The one rule: the project has changed when the bytes a save would write now differ from the bytes of its
// last save, or from what a save would have written once its load settled (its first update applied what making
// or reading it left pending); for a project of many items read from its file, from the bytes the open read, so
// that the frame that first shows it does not wait for the bytes a save would write (and while nothing touched it
// since, it has not changed). The question asks that rule each time. The window title's leading "*" follows a
// cheap signal instead (the project's change counter and the user's clicks and keys), which is confirmed through
// the same rule when it moves, at a pace that keeps the comparison a small part of the time. Main thread only.
namespace UnsavedWork {
// Follows the current project; the editor calls it once a frame.
void Observe();
// Right after the project's update in the frame: takes the baseline of a project that just became current, and
// confirms the title's mark when the signal moved.
void Settle();
// The comparison, made now.
bool HasChanges();
// The title's mark as last confirmed.
bool Marked();
// A save of the project wrote the bytes whose CRC-32 is its file checksum: they are the baseline now.
void Saved(const Project* project);
// The current project counts as changed, whatever its bytes, until it is saved (a recovered project).
void MarkChanged();
// Whether the project is the current one and MarkChanged holds for it: it has work its file lacks until saved.
bool ChangedUntilSaved(const Project* project);
// Runs `proceed` at once without changes; otherwise asks "Save", "Discard" or "Cancel" for the action.
void Guard(const char* action, std::function<void()> proceed);
} // namespace UnsavedWork

} // namespace Tulm::Studio::IntegrationUI
