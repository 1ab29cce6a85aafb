#pragma once

#include <functional>

namespace Tulm::Studio::IntegrationUI {

// Whether the current project changed since it was last loaded or saved, and the question before New, Open and
// Quit. A project counts as saved at the change count it had when it first became current or when its file
// checksum last changed (a load or a save wrote it). Main thread only.
namespace UnsavedWork {
// Follows the current project; the editor calls it once a frame.
void Observe();
// Right after the project's update in the frame whose `Observe` took a new baseline: what that update applied
// (pending work of making, reading or saving the project) joins the baseline.
void Settle();
bool HasChanges();
// Runs `proceed` at once without changes; otherwise asks "Save", "Discard" or "Cancel" for the action.
void Guard(const char* action, std::function<void()> proceed);
} // namespace UnsavedWork

} // namespace Tulm::Studio::IntegrationUI
