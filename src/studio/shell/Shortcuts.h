#pragma once

namespace Tulm::Studio::IntegrationUI {

// Registers the editor's 62 keyboard shortcuts on the main shortcut manager, once at start-up. Each chord text is
// also the action's name, which the menus and bars fire. Main thread only.
void InitializeShortcuts();
// The main manager's per-frame update, only once the version check and the sign-in have passed.
void UpdateShortcuts(bool gatePassed);

} // namespace Tulm::Studio::IntegrationUI
